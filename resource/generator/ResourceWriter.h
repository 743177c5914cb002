#pragma once

#include <QImage>
#include <QString>

// Writes images below the resource folder, creating sub-folders as needed, and
// remembers whether every write succeeded.
class ResourceWriter {
public:
    explicit ResourceWriter(const QString& root);

    void save(const QImage& image, const QString& relativePath);

    int written() const { return written_; }
    int failed() const { return failed_; }

private:
    QString root_;
    int written_ = 0;
    int failed_ = 0;
};
