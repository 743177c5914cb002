#pragma once

// Image files and bodies that an avatar host may send to do harm: each is
// small on the wire and costly for whatever decodes it without limits. Made
// in memory, in well under a second each.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>

#include <zlib.h>

namespace HostileImages {

// One PNG chunk: length, type, data and the checksum of type and data.
inline QByteArray pngChunk(const char* type, const QByteArray& data) {
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), out.data());
    const QByteArray typed = QByteArray(type) + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(
        quint32(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))),
        crc.data());
    return out + typed + crc;
}

// `bytes` deflated in one go (zlib format), all of them `fill`.
inline QByteArray deflated(qint64 bytes, char fill = '\0') {
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    const QByteArray in(64 * 1024, fill);
    QByteArray out;
    QByteArray buffer(64 * 1024, '\0');
    qint64 left = bytes;
    do {
        const qint64 now = qMin<qint64>(left, in.size());
        left -= now;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        z.avail_in = uInt(now);
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer.data());
            z.avail_out = uInt(buffer.size());
            deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer.constData(), buffer.size() - int(z.avail_out));
        } while (z.avail_out == 0);
    } while (left > 0);
    deflateEnd(&z);
    return out;
}

// A grey PNG of width x height black pixels, made without ever holding its
// pixels; `extra` chunks come between the header and the pixels.
inline QByteArray greyPng(int width, int height, const QByteArray& extra = QByteArray()) {
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(width), header.data());
    qToBigEndian<quint32>(quint32(height), header.data() + 4);
    header[8] = 8;  // bits per sample; colour type 0 (grey), no interlace
    const qint64 rows = qint64(height) * (width + 1);  // a filter byte, then the samples
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + extra +
           pngChunk("IDAT", deflated(rows)) + pngChunk("IEND", QByteArray());
}

// A PNG that says it is 40 x 40 and carries `count` compressed text chunks
// that each inflate to `inflated` bytes.
inline QByteArray textChunkPng(int count, qint64 inflated) {
    const QByteArray text = QByteArray("Comment\0\0", 9) + deflated(inflated, ' ');
    const QByteArray chunk = pngChunk("zTXt", text);
    return greyPng(40, 40, chunk.repeated(count));
}

inline QByteArray jpegSegment(quint8 marker, const QByteArray& data) {
    QByteArray out(4, '\0');
    out[0] = char(0xFF);
    out[1] = char(marker);
    qToBigEndian<quint16>(quint16(data.size() + 2), out.data() + 2);
    return out + data;
}

// A progressive grey 40 x 40 JPEG of 1 + `scans` scans: one DC scan, then the
// same tiny AC scan over and over (11 bytes each), each of which the decoder
// works through for the whole image.
inline QByteArray progressiveJpeg(int scans) {
    QByteArray out("\xFF\xD8", 2);
    out += jpegSegment(0xDB, QByteArray(1, '\0') + QByteArray(64, '\x01'));
    out += jpegSegment(0xC2, QByteArray("\x08\x00\x28\x00\x28\x01\x01\x11\x00", 9));
    // One code of one bit in each table: DC difference 0; AC run of 16 + 9
    // empty blocks (EOB4 and four bits).
    QByteArray counts(16, '\0');
    counts[0] = 1;
    out += jpegSegment(0xC4, QByteArray(1, '\x00') + counts + QByteArray(1, '\x00'));
    out += jpegSegment(0xC4, QByteArray(1, '\x10') + counts + QByteArray(1, '\x40'));
    // The 25 blocks' DC differences, 25 zero bits padded with ones.
    out += jpegSegment(0xDA, QByteArray("\x01\x01\x00\x00\x00\x00", 6)) +
           QByteArray("\x00\x00\x00\x7F", 4);
    const QByteArray ac =
        jpegSegment(0xDA, QByteArray("\x01\x01\x00\x01\x01\x00", 6)) + QByteArray(1, '\x4F');
    out += ac.repeated(scans);
    out += QByteArray("\xFF\xD9", 2);
    return out;
}

// A photo-sized JPEG: smooth colours, as a camera's picture would be.
inline QByteArray largeJpeg(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            line[x] = qRgb(x * 255 / width, y * 255 / height, 128);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setQuality(90);
    writer.write(image);
    return bytes;
}

// A gzip member of `mib` MiB of zeros, made in a moment: the zeros are
// compressed once per MiB in blocks that share nothing, so one block serves
// for all of them.
inline QByteArray gzipZeros(int mib) {
    const QByteArray zeros(1024 * 1024, '\0');
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
    QByteArray buffer(64 * 1024, '\0');
    const auto run = [&](const QByteArray& in, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        z.avail_in = uInt(in.size());
        QByteArray out;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer.data());
            z.avail_out = uInt(buffer.size());
            deflate(&z, flush);
            out.append(buffer.constData(), buffer.size() - int(z.avail_out));
        } while (z.avail_out == 0);
        return out;
    };
    QByteArray out = run(zeros, Z_FULL_FLUSH);          // the header and the first MiB
    const QByteArray block = run(zeros, Z_FULL_FLUSH);  // any further MiB
    QByteArray end = run(QByteArray(), Z_FINISH);
    deflateEnd(&z);
    out += block.repeated(mib - 1);
    // The trailer of the whole: its checksum and its length.
    const uLong one =
        crc32(0, reinterpret_cast<const Bytef*>(zeros.constData()), uInt(zeros.size()));
    uLong crc = one;
    for (int i = 1; i < mib; ++i) {
        crc = crc32_combine(crc, one, zeros.size());
    }
    qToLittleEndian<quint32>(quint32(crc), end.data() + end.size() - 8);
    qToLittleEndian<quint32>(quint32(qint64(mib) * zeros.size()), end.data() + end.size() - 4);
    return out + end;
}

}  // namespace HostileImages
