/*
 * Builds and paints the 24x24 round "x" button. The constructor connects clicked to hiding the
 * containing top-level window only for HideWindow; the other types leave clicks to whoever
 * connects to clicked. paintEvent picks the look from the pressed and hover state on each paint.
 * The enter and leave overrides only request the repaints that hover changes need.
 */
#include "CloseButton.h"

#include <QPainter>

CloseButton::CloseButton(QWidget* parent, CloseType type) : QPushButton(parent), type_(type) {
    setFixedSize(24, 24);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("关闭"));
    if (type_ == HideWindow) {
        connect(this, &QPushButton::clicked, this, [this] { window()->hide(); });
    }
}

void CloseButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    QColor cross(0xB4, 0xB4, 0xC8);
    if (isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xC0, 0x39, 0x3E));
        p.drawEllipse(r);
        cross = Qt::white;
    } else if (underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xE5, 0x48, 0x4D));
        p.drawEllipse(r);
        cross = Qt::white;
    }
    // The inset rect is 20 px wide, so each arm reaches 20 * 0.22 = 4.4 px from the centre along
    // both axes.
    const qreal arm = r.width() * 0.22;
    const QPointF c = r.center();
    p.setPen(QPen(cross, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(-arm, -arm), c + QPointF(arm, arm));
    p.drawLine(c + QPointF(-arm, arm), c + QPointF(arm, -arm));
}

// The look follows the pointer, so hovering must repaint.
void CloseButton::enterEvent(QEvent* event) {
    QPushButton::enterEvent(event);
    update();
}

void CloseButton::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    update();
}
