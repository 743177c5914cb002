#include "AvatarView.h"

#include <QCryptographicHash>
#include <QPainter>
#include <QPainterPath>

#include <iterator>

namespace {

// Bright enough for white text, far enough apart to tell people apart.
const QRgb kPalette[] = {0xFF3EC4FF, 0xFFF5A623, 0xFF7B61FF, 0xFF2DBE82, 0xFFFF6B81,
                         0xFF4A90E2, 0xFFE86A3A, 0xFF9B59B6, 0xFF1ABC9C, 0xFFD4A017};
const QRgb kNoAccount = 0xFFC8CDD3;

}  // namespace

AvatarView::AvatarView(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void AvatarView::setAvatar(const QString& path, const QString& fallbackPath) {
    QPixmap image;
    QString shown;
    if (!path.isEmpty() && image.load(path)) {
        shown = path;
    } else if (!fallbackPath.isEmpty() && image.load(fallbackPath)) {
        shown = fallbackPath;
    } else {
        image = QPixmap();
    }
    path_ = shown;
    image_ = image;
    update();
}

void AvatarView::setAccount(const QString& account) {
    account_ = account;
    update();
}

QString AvatarView::initialOf(const QString& account) {
    const QString trimmed = account.trimmed();
    if (trimmed.isEmpty()) {
        return QString();
    }
    // A character outside the basic plane is two units; keep both.
    const int length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    return trimmed.left(length).toUpper();
}

QColor AvatarView::colourOf(const QString& account) {
    if (account.trimmed().isEmpty()) {
        return QColor::fromRgba(kNoAccount);
    }
    // A digest rather than qHash: qHash is seeded differently in every run.
    const QByteArray digest =
        QCryptographicHash::hash(account.trimmed().toUtf8(), QCryptographicHash::Md5);
    quint32 value = 0;
    for (int i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<unsigned char>(digest.at(i));
    }
    const auto index = value % std::size(kPalette);
    return QColor::fromRgba(kPalette[index]);
}

void AvatarView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                     QPainter::TextAntialiasing);
    const QRectF area(rect());
    QPainterPath circle;
    circle.addEllipse(area);
    p.setClipPath(circle);
    if (image_.isNull()) {
        p.fillRect(area, colourOf(account_));
        const QString initial = initialOf(account_);
        if (!initial.isEmpty()) {
            QFont font = p.font();
            font.setPixelSize(qMax(8, int(area.height() * 0.45)));
            font.setBold(true);
            p.setFont(font);
            p.setPen(Qt::white);
            p.drawText(area, Qt::AlignCenter, initial);
        }
    } else {
        // Fill the circle, cropping the longer side of the picture around its middle.
        const QSizeF scaled =
            QSizeF(image_.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(area.center() - QPointF(scaled.width() / 2, scaled.height() / 2),
                            scaled);
        p.drawPixmap(target, image_, QRectF(image_.rect()));
    }
    if (isDown()) {
        p.fillRect(area, QColor(0, 0, 0, 40));
    }
}
