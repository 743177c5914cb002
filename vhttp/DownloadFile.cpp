#include "DownloadFile.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// When the library was loaded, early in the process's life: a temporary file
// last changed before then is no file of this process.
const qint64 kLoadedAtMs = QDateTime::currentMSecsSinceEpoch();

// The name a temporary file of the system's temporary folder starts with.
const char kTemporaryStem[] = "corvala-download-";

// Makes a file of its own whose name starts with `stem`: made here, never
// found, and never reached through a symbolic link. -1 with errno set when the
// folder cannot take it.
int makeUnique(const QString& stem, mode_t mode, QString* made) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString candidate =
            stem + QString::number(QRandomGenerator::global()->generate(), 36);
        const int fd = ::open(QFile::encodeName(candidate).constData(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            // Held while the file lives, so that a later start of the program
            // can tell a file of a killed run from one being written.
            ::flock(fd, LOCK_EX | LOCK_NB);
            *made = candidate;
            return fd;
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    return -1;
}

bool writeAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Copies what `from` holds, from its start, to `to`.
bool copyAll(int from, int to) {
    if (::lseek(from, 0, SEEK_SET) != 0) {
        return false;
    }
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(from, chunk.data(), static_cast<size_t>(chunk.size()));
        if (n == 0) {
            return true;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (!writeAll(to, chunk.constData(), n)) {
            return false;
        }
    }
}

// Data and size on the disk before the file gets its name, so that a power
// cut never leaves a short file under the target's name.
bool syncChecked(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) {
            return errno == EINVAL || errno == EROFS;  // a file that cannot be synced
        }
    }
    return true;
}

// Removes `file` when it is a temporary file left by a process that is gone:
// a plain file of this user, last changed before this process began, that no
// process holds.
void removeIfLeft(const QString& file) {
    const QByteArray name = QFile::encodeName(file);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
        qint64(opened.st_mtim.tv_sec) * 1000 + opened.st_mtim.tv_nsec / 1000000 < kLoadedAtMs &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(name.constData(), &named) == 0 &&
        named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
        ::unlink(name.constData());
    }
    ::close(fd);
}

bool closeChecked(int* fd) {
    const int closing = *fd;
    *fd = -1;
    return closing < 0 || ::close(closing) == 0;
}

}  // namespace

DownloadFile::DownloadFile(const QString& path) : path_(path) {}

DownloadFile::~DownloadFile() {
    discard();
}

bool DownloadFile::open() {
    if (isOpen()) {
        return true;
    }
    struct stat found {};
    const bool exists = ::lstat(QFile::encodeName(path_).constData(), &found) == 0;
    const bool regular = exists && S_ISREG(found.st_mode);
    if (!exists || regular || S_ISLNK(found.st_mode)) {
        if (openBeside(regular, found.st_mode & 07777)) {
            return true;
        }
    }
    return openInPlace(exists);
}

bool DownloadFile::openBeside(bool replacing, mode_t mode) {
    // A new file gets the permissions any new file of the user gets; a
    // replaced one keeps its own, and is closed to others until then.
    temporary_ = makeUnique(path_ + QLatin1Char('.'), replacing ? 0600 : 0666, &temporaryPath_);
    if (temporary_ >= 0 && replacing) {
        ::fchmod(temporary_, mode);
    }
    return temporary_ >= 0;
}

bool DownloadFile::openInPlace(bool exists) {
    // Opened now, without truncating it, so that a target that cannot be
    // written fails the download before its body is fetched.
    int flags = O_WRONLY | O_NOFOLLOW | O_CLOEXEC;
    if (!exists) {
        flags |= O_CREAT | O_EXCL;
    }
    // Without waiting: a named pipe with no reader must not hold the thread.
    target_ = ::open(QFile::encodeName(path_).constData(), flags | O_NONBLOCK, 0666);
    if (target_ < 0) {
        return false;
    }
    ::fcntl(target_, F_SETFL, ::fcntl(target_, F_GETFL) & ~O_NONBLOCK);
    createdTarget_ = !exists;
    temporary_ = makeUnique(QDir::tempPath() + QLatin1Char('/') + QLatin1String(kTemporaryStem),
                            0600, &temporaryPath_);
    if (temporary_ < 0) {
        discard();
        return false;
    }
    return true;
}

bool DownloadFile::write(const QByteArray& data) {
    if (!failed_ && !writeAll(temporary_, data.constData(), data.size())) {
        failed_ = true;
    }
    return !failed_;
}

DownloadFile::Result DownloadFile::commit() {
    if (!open()) {
        return Result::NotCreated;
    }
    bool whole = !failed_;
    if (target_ < 0) {
        // Renaming replaces whatever entry has the target's name.
        whole = whole && syncChecked(temporary_);
        whole = closeChecked(&temporary_) && whole &&
                ::rename(QFile::encodeName(temporaryPath_).constData(),
                         QFile::encodeName(path_).constData()) == 0;
        if (whole) {
            temporaryPath_.clear();
        }
    } else {
        struct stat target {};
        whole = whole && ::fstat(target_, &target) == 0 &&
                (!S_ISREG(target.st_mode) || ::ftruncate(target_, 0) == 0) &&
                copyAll(temporary_, target_) && syncChecked(target_);
        whole = closeChecked(&target_) && whole;
        if (whole) {
            createdTarget_ = false;
        }
    }
    discard();
    return whole ? Result::Written : Result::NotWritten;
}

void DownloadFile::discard() {
    closeChecked(&temporary_);
    closeChecked(&target_);
    if (!temporaryPath_.isEmpty()) {
        ::unlink(QFile::encodeName(temporaryPath_).constData());
        temporaryPath_.clear();
    }
    if (createdTarget_) {
        ::unlink(QFile::encodeName(path_).constData());
        createdTarget_ = false;
    }
}

void DownloadFile::removeLeftovers(const QString& folder, const QString& targetPattern) {
    // A temporary file beside its target: the target's name, a dot and the
    // random part makeUnique gives it.
    const QRegularExpression beside(QStringLiteral("^(?:%1)\\.[0-9a-z]{1,7}$").arg(targetPattern));
    QDirIterator inFolder(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (inFolder.hasNext()) {
        inFolder.next();
        if (beside.match(inFolder.fileName()).hasMatch()) {
            removeIfLeft(inFolder.filePath());
        }
    }
    const QRegularExpression inTemporary(
        QStringLiteral("^%1[0-9a-z]{1,7}$").arg(QLatin1String(kTemporaryStem)));
    QDirIterator temporary(QDir::tempPath(), {QLatin1String(kTemporaryStem) + QLatin1Char('*')},
                           QDir::Files | QDir::Hidden | QDir::System);
    while (temporary.hasNext()) {
        temporary.next();
        if (inTemporary.match(temporary.fileName()).hasMatch()) {
            removeIfLeft(temporary.filePath());
        }
    }
}
