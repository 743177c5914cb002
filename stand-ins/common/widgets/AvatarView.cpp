/*
 * Loads a picture for a round clickable button and paints it clipped to a circle. setAvatar tries
 * the main path, then the fallback. It stores which file loaded (empty when neither did), the
 * fallback it was given and the image, then schedules a repaint. paintEvent reads image_ on every
 * paint: it draws the plain fill when the image is null, otherwise the picture scaled to cover the
 * circle, and it darkens the circle while the button is held down.
 */
#include "AvatarView.h"

#include <QPainter>
#include <QPainterPath>

namespace {

const QRgb kNoPicture = 0xFFC8CDD3;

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
    fallbackGiven_ = fallbackPath;
    image_ = image;
    update();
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
        p.fillRect(area, QColor::fromRgba(kNoPicture));
    } else {
        // Fill the circle, cropping the longer side of the picture around its middle.
        const QSizeF scaled =
            QSizeF(image_.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
        // For example, a 200x100 picture in a 40x40 view expands to 80x40, so its top-left lands
        // at (20,20) - (40,20) = (-20,0), and 20 px are cut off each side.
        const QRectF target(area.center() - QPointF(scaled.width() / 2, scaled.height() / 2),
                            scaled);
        p.drawPixmap(target, image_, QRectF(image_.rect()));
    }
    if (isDown()) {
        p.fillRect(area, QColor(0, 0, 0, 40));
    }
}
