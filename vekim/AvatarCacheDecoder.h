#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Turns an avatar cache file, which came from outside, into a small picture
// that a view can show at once, off the GUI thread. Everything about the file
// is bounded before it is decoded: it is opened only when it is a plain file
// of this user (never through a symbolic link, never waiting on a device or a
// pipe), read only up to a size, and judged by its structure (PNG chunks,
// JPEG scans) and its header (pixels) before the image library sees it; the
// decoding itself has a time budget and decodes only what is shown, at the
// size it is shown.
class AvatarCacheDecoder {
public:
    // Formats taken at all; anything else is refused.
    static const char* const kFormats[];
    // Chunks of a PNG at the most, ancillary ones among them, and ancillary
    // chunks that the image library would inflate (compressed text, colour
    // profiles), with the size each of these may have.
    static constexpr int kMaxPngChunks = 8192;
    static constexpr int kMaxPngAncillary = 64;
    static constexpr qint64 kMaxPngAncillaryBytes = 256 * 1024;
    static constexpr int kMaxPngCompressed = 4;
    static constexpr qint64 kMaxPngCompressedBytes = 8 * 1024;
    // Scans of a JPEG at the most (a progressive picture has about ten), and
    // segments of any kind.
    static constexpr int kMaxJpegScans = 100;
    static constexpr int kMaxJpegSegments = 1024;
    // How long one picture may take to decode.
    static constexpr int kBudgetMs = 1000;
    // A file no larger than this, whose picture is no larger than shown, is
    // shown as it is; any other is shown through a copy made at the shown size.
    static constexpr qint64 kMaxShownAsIsBytes = 64 * 1024;

    struct Result {
        enum Kind {
            Shown,    // `shown` is the picture to show
            Missing,  // no file
            Kept,     // a good picture whose copy cannot be written: kept, not shown
            Refused,  // no picture to show: `why`
        };
        Kind kind = Refused;
        QString shown;
        QString why;
    };

    // Decodes the cache file `file` of at most `maxBytes` bytes and
    // `maxPixels` pixels: its middle square, at most `pixels` on a side. The
    // picture is `file` itself when it may be shown as it is, else a PNG
    // written to `out` (none when `out` is empty).
    static Result decode(const QString& file, const QString& out, int pixels, qint64 maxBytes,
                         qint64 maxPixels);

    // Why the structure of an image of `format` is refused; empty when it is
    // not.
    static QString structureRefusal(const QByteArray& bytes, const QByteArray& format);
};
