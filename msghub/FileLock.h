#pragma once

#include <QString>

// An exclusive lock shared between processes through a file of the given name
// in the user's private folder (platform/PrivateFolder.h). The system drops it
// when its holder ends, crashed or not, so a lost process cannot keep the
// others out. Each object is one claimant: two objects exclude each other
// even inside one process. A file under the name that is not this user's or
// is open to others is refused with a critical log line; the lock is then
// never taken.
class FileLock {
public:
    // Not open until open() is called.
    FileLock() = default;
    explicit FileLock(const QString& name);
    ~FileLock();
    // Opens (or makes) the lock file of name, letting go of any open before.
    bool open(const QString& name);
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool isValid() const { return fd_ >= 0; }
    QString name() const { return name_; }

    // Waits for the lock at most timeoutMs milliseconds.
    bool lock(int timeoutMs);
    void unlock();

private:
    QString name_;
    int fd_ = -1;
    bool locked_ = false;
};
