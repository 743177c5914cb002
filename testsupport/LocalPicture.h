#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

// A picture file on this machine in a colour that no window of ours draws, and
// a peer's text whose markup would draw it wherever a label took the text for
// rich text. A window that shows the text as its characters never has a pixel
// of that colour.
class LocalPicture {
public:
    LocalPicture() {
        QImage image(48, 48, QImage::Format_RGB32);
        image.fill(colour());
        const QString path = dir_.filePath(QStringLiteral("local.png"));
        saved_ = dir_.isValid() && image.save(path);
        markup_ = QStringLiteral("<img src='%1'><b>x</b>").arg(path);
    }

    bool valid() const { return saved_; }
    QString markup() const { return markup_; }

    // Whether any pixel of `image` has the picture's colour.
    static bool drawnIn(const QImage& image) {
        const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < rgb.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
            for (int x = 0; x < rgb.width(); ++x) {
                if ((line[x] & 0xFFFFFF) == (colour() & 0xFFFFFF)) {
                    return true;
                }
            }
        }
        return false;
    }

private:
    static QRgb colour() { return qRgb(255, 0, 0); }

    QTemporaryDir dir_;
    bool saved_ = false;
    QString markup_;
};
