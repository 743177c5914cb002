/*
 * Reads an avatar cache file with plain POSIX calls and refuses anything but a regular file of the
 * effective user within the byte limit. It then lets Qt's image reader pick the format from the
 * content. PNG and JPEG bytes are walked by pngRefusal and jpegRefusal before any pixel is
 * decoded, and the header size is checked against the pixel limit. Every read by the decoder goes
 * through BudgetedBuffer, whose expiry becomes a refusal. The result names the file itself, a PNG
 * copy in `out`, or a reason.
 */
#include "AvatarCacheDecoder.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QtEndian>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

const char* const AvatarCacheDecoder::kFormats[] = {"png", "jpeg", "gif", "bmp"};

namespace {

// The bytes of an image for its decoder, until its time is up: then reading
// fails, and the decoder stops where it is.
class BudgetedBuffer : public QBuffer {
public:
    // The clock starts here, so the budget also covers the reader's format and size queries, not
    // only the final read.
    BudgetedBuffer(QByteArray* bytes, int budgetMs) : QBuffer(bytes), budgetMs(budgetMs) {
        clock.start();
    }
    bool expired() const { return expired_; }

protected:
    // Once the budget is spent, every later read returns -1. `expired_` stays set so that decode
    // can tell a timeout from damage, since both leave a null image.
    qint64 readData(char* data, qint64 size) override {
        if (clock.hasExpired(budgetMs)) {
            expired_ = true;
            return -1;
        }
        return QBuffer::readData(data, size);
    }

private:
    const int budgetMs;
    QElapsedTimer clock;
    bool expired_ = false;
};

QString sizeText(const QSize& size) {
    return QStringLiteral("%1 x %2 pixels").arg(size.width()).arg(size.height());
}

// Each chunk is a 4-byte big-endian length, a 4-byte type, its data and a 4-byte CRC, so it takes
// 12 + length bytes. CRCs are not checked. For example, a 20-byte chunk at offset 8 moves `at` to
// 40. Bytes that end before IEND are refused.
QString pngRefusal(const QByteArray& bytes) {
    using D = AvatarCacheDecoder;
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const qint64 size = bytes.size();
    qint64 at = 8;  // past the signature
    int chunks = 0;
    int ancillary = 0;
    int compressed = 0;
    // This guarantees that the length and type can be read. Whether the data and CRC fit is
    // checked below.
    while (at + 8 <= size) {
        const qint64 length = qFromBigEndian<quint32>(data + at);
        const QByteArray type(reinterpret_cast<const char*>(data + at + 4), 4);
        if (++chunks > D::kMaxPngChunks) {
            return QStringLiteral("too many chunks");
        }
        // Written as a subtraction so nothing can overflow. When fewer than 12 bytes remain, the
        // right side is negative and even an empty chunk is refused.
        if (length > size - at - 12) {
            return QStringLiteral("no whole image");
        }
        // IEND accepts the image, and bytes after it are never looked at.
        if (type == "IEND") {
            return QString();
        }
        // Ancillary chunks have a lower-case first letter.
        if (type.at(0) >= 'a' && type.at(0) <= 'z') {
            if (++ancillary > D::kMaxPngAncillary) {
                return QStringLiteral("too many chunks");
            }
            if (length > D::kMaxPngAncillaryBytes) {
                return QStringLiteral("chunk too large: ") + QString::fromLatin1(type);
            }
            // These chunks were already counted as ancillary above, so both sets of limits apply
            // to them.
            if (type == "zTXt" || type == "iTXt" || type == "iCCP") {
                if (++compressed > D::kMaxPngCompressed) {
                    return QStringLiteral("too many compressed chunks");
                }
                if (length > D::kMaxPngCompressedBytes) {
                    return QStringLiteral("chunk too large: ") + QString::fromLatin1(type);
                }
            }
        }
        at += 12 + length;
    }
    return QStringLiteral("no whole image");
}

// Refuses only when a count of segments or scans goes over its limit. Cut-off or stray bytes are
// left to the decoder, and running out of data returns empty.
QString jpegRefusal(const QByteArray& bytes) {
    using D = AvatarCacheDecoder;
    const char* data = bytes.constData();
    const qint64 size = bytes.size();
    qint64 at = 2;  // past the start of image
    int scans = 0;
    int segments = 0;
    // `at + 1 < size` keeps the marker byte after 0xFF readable.
    while (at + 1 < size) {
        if (uchar(data[at]) != 0xFF) {
            // Not at a marker: what the decoder skips as damage.
            const void* next = std::memchr(data + at, 0xFF, size_t(size - at));
            if (!next) {
                break;
            }
            at = static_cast<const char*>(next) - data;
            continue;
        }
        const uchar marker = uchar(data[at + 1]);
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        // `at` now points at the segment's two-byte length.
        at += 2;
        if (marker == 0xD9) {  // end of image
            break;
        }
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            continue;  // no length: a stuffed byte, a restart, a start of image
        }
        if (++segments > D::kMaxJpegSegments) {
            return QStringLiteral("too many segments");
        }
        // A length cut off by the end of the data ends the walk without a refusal.
        if (at + 2 > size) {
            break;
        }
        // The length counts its own two bytes, so this lands just past the segment. A length
        // reaching past the end stops the loop by its condition.
        at += qFromBigEndian<quint16>(data + at);
        if (marker == 0xDA) {
            if (++scans > D::kMaxJpegScans) {
                return QStringLiteral("too many scans");
            }
            // The scan's data runs to the next marker other than a stuffed
            // byte or a restart.
            while (at + 1 < size) {
                const void* next = std::memchr(data + at, 0xFF, size_t(size - at));
                if (!next) {
                    at = size;
                    break;
                }
                at = static_cast<const char*>(next) - data;
                const uchar after = at + 1 < size ? uchar(data[at + 1]) : 0;
                // Stuffed bytes, restarts and fill bytes belong to the scan. Stepping one byte
                // lets memchr look further on.
                if (after == 0x00 || (after >= 0xD0 && after <= 0xD7) || after == 0xFF) {
                    ++at;
                    continue;
                }
                // Any other marker ends the scan, with `at` on its 0xFF for the outer loop.
                break;
            }
        }
    }
    return QString();
}

// The file's bytes when it is a plain file of this user of at most
// `maxBytes`; opened without following a link and without waiting.
QByteArray readOwn(const QString& file, qint64 maxBytes, AvatarCacheDecoder::Result* result) {
    // Refused is set first, so every early return carries it and only ENOENT becomes Missing.
    // O_NOFOLLOW makes a symbolic link fail to open. O_NONBLOCK keeps a pipe from blocking the
    // open, and the pipe is then caught by fstat.
    result->kind = AvatarCacheDecoder::Result::Refused;
    const int fd =
        ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            result->kind = AvatarCacheDecoder::Result::Missing;
        } else {
            result->why = QStringLiteral("not a plain file");
        }
        return QByteArray();
    }
    QByteArray bytes;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        result->why = QStringLiteral("not a plain file");
    } else if (info.st_uid != ::geteuid()) {
        result->why = QStringLiteral("not a file of this user");
    } else if (info.st_size > maxBytes) {
        result->why = QStringLiteral("too large: %1 bytes").arg(info.st_size);
    } else {
        // `maxBytes` must fit an int for this conversion to keep the size.
        bytes.resize(int(info.st_size));
        qint64 got = 0;
        // EINTR retries, while an error or an early end stops the loop. The truncate keeps only
        // what was read, so a file that shrank yields fewer bytes.
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            got += n;
        }
        bytes.truncate(int(got));
    }
    ::close(fd);
    return bytes;
}

}  // namespace

// Only PNG and JPEG are walked; GIF and BMP always pass with an empty reason.
QString AvatarCacheDecoder::structureRefusal(const QByteArray& bytes, const QByteArray& format) {
    if (format == "png") {
        return pngRefusal(bytes);
    }
    if (format == "jpeg") {
        return jpegRefusal(bytes);
    }
    return QString();
}

AvatarCacheDecoder::Result AvatarCacheDecoder::decode(const QString& file, const QString& out,
                                                      int pixels, qint64 maxBytes,
                                                      qint64 maxPixels) {
    Result result;
    QByteArray bytes = readOwn(file, maxBytes, &result);
    // An empty or unreadable regular file comes back Refused with no reason and is given "no
    // image" here.
    if (bytes.isEmpty()) {
        if (result.kind == Result::Refused && result.why.isEmpty()) {
            result.why = QStringLiteral("no image");
        }
        return result;
    }
    BudgetedBuffer device(&bytes, kBudgetMs);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device);
    // The format comes from the bytes, never from the file's suffix.
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (!std::any_of(std::begin(kFormats), std::end(kFormats),
                     [&](const char* known) { return format == known; })) {
        result.why = QStringLiteral("no image");
        return result;
    }
    result.why = structureRefusal(bytes, format);
    if (!result.why.isEmpty()) {
        return result;
    }
    const QSize size = reader.size();
    // An invalid size means the header could not be read. An empty size has a zero side.
    if (!size.isValid() || size.isEmpty()) {
        result.why = QStringLiteral("no image");
        return result;
    }
    // Widened to 64 bits so the product of two ints cannot overflow.
    if (qint64(size.width()) * size.height() > maxPixels) {
        result.why = QStringLiteral("too large: ") + sizeText(size);
        return result;
    }
    // Only the middle square, and no more pixels of it than are shown: a
    // decoder that can do either itself never makes the rest.
    const int side = qMin(size.width(), size.height());
    const int target = qMin(side, pixels);
    // For example, with a 300 x 200 image and `pixels` 40, `side` is 200, the clip is QRect(50, 0,
    // 200, 200) and the image is scaled to 40 x 40. A 30 x 30 image keeps `target` 30 and is never
    // enlarged.
    if (size.width() != size.height()) {
        reader.setClipRect(
            QRect((size.width() - side) / 2, (size.height() - side) / 2, side, side));
    }
    if (target != side) {
        reader.setScaledSize(QSize(target, target));
    }
    QImage image = reader.read();
    if (device.expired()) {
        result.why = QStringLiteral("took too long");
        return result;
    }
    if (image.isNull()) {
        result.why = QStringLiteral("no whole image");
        return result;
    }
    // A decoder may ignore the clip or the scale, so the size is forced to `target` x `target`
    // here.
    if (image.size() != QSize(target, target)) {
        image = image.scaled(target, target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // A small file is still decoded first, so a damaged one is refused. The decoded image is then
    // dropped, and the file itself is shown.
    const bool asIs =
        size.width() <= pixels && size.height() <= pixels && bytes.size() <= kMaxShownAsIsBytes;
    if (asIs) {
        result.kind = Result::Shown;
        result.shown = file;
    } else if (!out.isEmpty() && image.save(out, "PNG")) {
        result.kind = Result::Shown;
        result.shown = out;
    } else {
        result.kind = Result::Kept;
        result.why = QStringLiteral("the scaled picture can not be written");
    }
    return result;
}
