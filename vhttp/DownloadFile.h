#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// Where a download's body goes as it arrives, and how it becomes the target
// file; the body is never held whole in memory.
//
// The body streams into a temporary file beside the target, which takes the
// target's name once the body is whole: the name is replaced, so a symbolic
// link found there is replaced too, never followed. When the target's folder
// cannot take a temporary file (a folder the user may not write, a name with
// no room left for a longer one) or the target is no regular file (a device),
// the target is opened in place, never through a symbolic link, while the body
// streams into a temporary file of the system's temporary folder; the target
// is overwritten from it once the body is whole.
//
// Until then the target stays as it was; a download that fails leaves no
// temporary file behind, and no target that it created itself. The body is
// synced to the disk before it takes the target's place. A process that is
// killed leaves its temporary files: removeLeftovers() clears them at a later
// start.
class DownloadFile {
public:
    enum class Result { Written, NotCreated, NotWritten };

    explicit DownloadFile(const QString& path);
    ~DownloadFile();
    DownloadFile(const DownloadFile&) = delete;
    DownloadFile& operator=(const DownloadFile&) = delete;

    // Makes the temporary file (and opens the target when it is written in
    // place); false when the target cannot be created or opened.
    bool open();
    bool isOpen() const { return temporary_ >= 0; }
    // Appends to the body; false once a write has failed.
    bool write(const QByteArray& data);
    // Puts the whole body in place: opens first when nothing was written yet
    // (an empty body).
    Result commit();

    // Removes what downloads of processes that are gone left in `folder`
    // (temporary files beside targets whose names match `targetPattern`, a
    // regular expression) and in the system's temporary folder: only plain
    // files of this user, made before this process began and held by no
    // process, so that no running download loses its file.
    static void removeLeftovers(const QString& folder, const QString& targetPattern);

private:
    bool openBeside(bool replacing, mode_t mode);
    bool openInPlace(bool exists);
    void discard();

    const QString path_;
    QString temporaryPath_;
    int temporary_ = -1;
    // The target when it is written in place.
    int target_ = -1;
    bool createdTarget_ = false;
    bool failed_ = false;
};
