#pragma once

#include <QString>

// An exclusive lock shared between processes through a file. The system drops
// it when its holder ends, crashed or not, so a lost process cannot keep the
// others out. Each object is one claimant: two objects exclude each other
// even inside one process.
class FileLock {
public:
    explicit FileLock(const QString& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool isValid() const { return fd_ >= 0; }
    QString path() const { return path_; }

    // Waits for the lock at most timeoutMs milliseconds.
    bool lock(int timeoutMs);
    void unlock();

private:
    QString path_;
    int fd_;
    bool locked_ = false;
};
