/*
 * Saves each image as a PNG below root_, first creating its parent folders; a failed mkpath or
 * save is reported on stderr and counted instead of written.
 */
#include "ResourceWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

ResourceWriter::ResourceWriter(const QString& root) : root_(root) {}

void ResourceWriter::save(const QImage& image, const QString& relativePath) {
    const QString path = root_ + QLatin1Char('/') + relativePath;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !image.save(path, "PNG")) {
        QTextStream(stderr) << "cannot write " << path << "\n";
        ++failed_;
        return;
    }
    ++written_;
}
