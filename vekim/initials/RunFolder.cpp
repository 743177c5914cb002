#include "RunFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThreadPool>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace {

const char kStem[] = "corvala-run-";

// Opens `folder` itself (no link) and takes its lock without waiting: -1 when
// it cannot be opened or another process holds the lock.
int lockFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct Folder {
    Folder()
        : dir(QDir::tempPath() + QLatin1Char('/') + QLatin1String(kStem) +
              QString::number(QCoreApplication::applicationPid()) + QStringLiteral("-XXXXXX")) {
        // A fresh folder of its own (mode 0700), so nothing found in it was
        // put there by anyone else. The lock is held until the process ends.
        if (dir.isValid()) {
            lock = lockFolder(dir.path());
        }
        const QString parent = QDir::tempPath();
        QThreadPool::globalInstance()->start([parent] { RunFolder::removeLeftovers(parent); });
    }
    QTemporaryDir dir;
    int lock = -1;
};

}  // namespace

QString RunFolder::path() {
    static const Folder folder;
    return folder.dir.isValid() ? folder.dir.path() : QString();
}

void RunFolder::removeLeftovers(const QString& parent) {
    const QRegularExpression name(
        QStringLiteral("^%1([0-9]+)-[A-Za-z0-9]{6}$").arg(QLatin1String(kStem)));
    QDirIterator found(parent, {QLatin1String(kStem) + QLatin1Char('*')},
                       QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (found.hasNext()) {
        found.next();
        const QRegularExpressionMatch match = name.match(found.fileName());
        bool numeric = false;
        const qint64 pid = match.captured(1).toLongLong(&numeric);
        if (!match.hasMatch() || !numeric || pid <= 0 || pid == qint64(::getpid()) ||
            pid > qint64(std::numeric_limits<pid_t>::max())) {
            continue;
        }
        struct stat info {};
        const QString folder = found.filePath();
        if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != ::geteuid()) {
            continue;
        }
        // Gone: no such process, and nobody holds the folder's lock.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) {
            continue;
        }
        const int lock = lockFolder(folder);
        if (lock < 0) {
            continue;
        }
        QDir(folder).removeRecursively();
        ::close(lock);
    }
}
