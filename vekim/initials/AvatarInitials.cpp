#include "AvatarInitials.h"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QPainter>
#include <QSet>
#include <QtMath>

#include <iterator>

#include "RunFolder.h"

namespace {

// Bright enough for white text, far enough apart to tell people apart.
const QRgb kPalette[] = {0xFF3EC4FF, 0xFFF5A623, 0xFF7B61FF, 0xFF2DBE82, 0xFFFF6B81,
                         0xFF4A90E2, 0xFFE86A3A, 0xFF9B59B6, 0xFF1ABC9C, 0xFFD4A017};
const QRgb kNoAccount = 0xFFC8CDD3;
// Wider than any avatar on any screen; a caller's size beyond it is a mistake.
const int kMaxPixels = 512;

QByteArray digestOf(const QString& account) {
    return QCryptographicHash::hash(account.trimmed().toUtf8(), QCryptographicHash::Md5);
}

}  // namespace

QString AvatarInitials::initialOf(const QString& account) {
    const QString trimmed = account.trimmed();
    if (trimmed.isEmpty()) {
        return QString();
    }
    // A character outside the basic plane is two units; keep both.
    const int length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    return trimmed.left(length).toUpper();
}

QColor AvatarInitials::colourOf(const QString& account) {
    if (account.trimmed().isEmpty()) {
        return QColor::fromRgba(kNoAccount);
    }
    // A digest rather than qHash: qHash is seeded differently in every run.
    const QByteArray digest = digestOf(account);
    quint32 value = 0;
    for (int i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<unsigned char>(digest.at(i));
    }
    const auto index = value % std::size(kPalette);
    return QColor::fromRgba(kPalette[index]);
}

int AvatarInitials::pixelsFor(int points) {
    return points * qMax(1, qCeil(qGuiApp ? qGuiApp->devicePixelRatio() : 1.0));
}

QImage AvatarInitials::picture(const QString& account, int pixels) {
    pixels = qBound(1, pixels, kMaxPixels);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QRectF area(0, 0, pixels, pixels);
    p.setPen(Qt::NoPen);
    p.setBrush(colourOf(account));
    p.drawEllipse(area);
    const QString initial = initialOf(account);
    if (!initial.isEmpty()) {
        QFont font = p.font();
        font.setPixelSize(qMax(8, int(pixels * 0.45)));
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(area, Qt::AlignCenter, initial);
    }
    return image;
}

QString AvatarInitials::pictureFile(const QString& account, int pixels) {
    pixels = qBound(1, pixels, kMaxPixels);
    const QString folder = RunFolder::path();
    if (folder.isEmpty()) {
        return QString();
    }
    const QString file =
        QStringLiteral("%1/initials-%2-%3.png")
            .arg(folder, QString::fromLatin1(digestOf(account).toHex()), QString::number(pixels));
    // Made once a run: the folder is the run's own, so a file in it is ours.
    static QSet<QString> made;
    if (made.contains(file)) {
        return file;
    }
    if (!picture(account, pixels).save(file, "PNG")) {
        return QString();
    }
    made.insert(file);
    return file;
}
