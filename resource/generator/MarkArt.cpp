/*
 * Draws the small message-status marks and the emoji button, each antialiased on a transparent
 * square. sent is a grey ring. read and failed start from a filled disc made by disc() and add a
 * white sign. emojiButton is an outlined face at its own size, kButtonSize. The tick path is
 * shared, drawn around a given point with a given scale.
 */
#include "MarkArt.h"

#include <QPainter>
#include <QPainterPath>

namespace {

QImage blank(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A mark filled with `colour` to its edge, for a white sign on it.
QImage disc(const QColor& colour) {
    QImage image = blank(MarkArt::kMarkSize);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // Inset by half a pixel, so the antialiased edge stays inside the image.
    p.drawEllipse(QRectF(0.5, 0.5, MarkArt::kMarkSize - 1, MarkArt::kMarkSize - 1));
    return image;
}

// The tick runs from its left end down to a low point and then up to the right; at scale 1 it is
// 6.8 px wide and 4.8 px tall around at.
void tick(QPainter& p, const QPointF& at, qreal scale) {
    QPainterPath path;
    path.moveTo(at + QPointF(-3.2, 0) * scale);
    path.lineTo(at + QPointF(-0.8, 2.4) * scale);
    path.lineTo(at + QPointF(3.6, -2.4) * scale);
    p.drawPath(path);
}

}  // namespace

// Sent: a grey ring with one tick.
QImage MarkArt::sent() {
    QImage image = blank(kMarkSize);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor grey(0xA0, 0xA4, 0xAE);
    p.setPen(QPen(grey, 1.2));
    p.setBrush(Qt::NoBrush);
    // The ring is inset by 1 px so the 1.2 px pen is not clipped at the image edge.
    p.drawEllipse(QRectF(1, 1, kMarkSize - 2, kMarkSize - 2));
    p.setPen(QPen(grey, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    tick(p, QPointF(kMarkSize / 2.0, kMarkSize / 2.0 + 0.5), 1.0);
    return image;
}

// Read: a filled blue disc with a white tick.
QImage MarkArt::read() {
    QImage image = disc(QColor(0x3D, 0x8B, 0xFF));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    tick(p, QPointF(kMarkSize / 2.0, kMarkSize / 2.0 + 0.5), 1.0);
    return image;
}

// Failed: a filled red disc with a white exclamation mark.
QImage MarkArt::failed() {
    QImage image = disc(QColor(0xF0, 0x4A, 0x4A));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal centre = kMarkSize / 2.0;
    p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap));
    // These coordinates are fixed pixels and are not derived from kMarkSize.
    p.drawLine(QPointF(centre, 3.8), QPointF(centre, 9.0));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(centre, 11.9), 1.15, 1.15);
    return image;
}

// The emoji button: an outlined smiling face.
QImage MarkArt::emojiButton() {
    QImage image = blank(kButtonSize);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x6B, 0x70, 0x7C);
    const QRectF face(1.5, 1.5, kButtonSize - 3, kButtonSize - 3);
    p.setPen(QPen(ink, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(face);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(face.center().x() - 3.4, face.center().y() - 2.2), 1.3, 1.3);
    p.drawEllipse(QPointF(face.center().x() + 3.4, face.center().y() - 2.2), 1.3, 1.3);
    p.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // The same 200° start and 140° span as the emoji face give the lower, smiling arc.
    p.drawArc(QRectF(face.center().x() - 4.8, face.center().y() - 3.4, 9.6, 8.4), 200 * 16,
              140 * 16);
    return image;
}
