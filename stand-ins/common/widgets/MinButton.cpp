/*
 * Builds and paints the 24x24 round "-" button, whose click minimises the top-level window
 * containing it. paintEvent draws a faint white disc while hovered and a stronger one while
 * pressed, then a bar whose half-length is 24% of the 20 px inset, or 4.8 px. The enter and leave
 * overrides only request the repaints that hover needs.
 */
#include "MinButton.h"

#include <QPainter>

MinButton::MinButton(QWidget* parent) : QPushButton(parent) {
    setFixedSize(24, 24);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("最小化"));
    connect(this, &QPushButton::clicked, this, [this] { window()->showMinimized(); });
}

void MinButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    QColor bar(0xB4, 0xB4, 0xC8);
    if (isDown() || underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? QColor(255, 255, 255, 70) : QColor(255, 255, 255, 40));
        p.drawEllipse(r);
        bar = Qt::white;
    }
    const qreal arm = r.width() * 0.24;
    const QPointF c = r.center();
    p.setPen(QPen(bar, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(-arm, 0), c + QPointF(arm, 0));
}

// The look follows the pointer, so hovering must repaint.
void MinButton::enterEvent(QEvent* event) {
    QPushButton::enterEvent(event);
    update();
}

void MinButton::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    update();
}
