#include "WindowShadow.h"

#include <QPainter>
#include <QtMath>

WindowShadow::WindowShadow()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                           Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint |
                           Qt::X11BypassWindowManagerHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Never the reason for the application to stay alive.
    setAttribute(Qt::WA_QuitOnClose, false);
}

void WindowShadow::follow(const QRect& windowRect) {
    setGeometry(windowRect.adjusted(-kSpread, -kSpread + kDropY, kSpread, kSpread + kDropY));
}

void WindowShadow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setPen(Qt::NoPen);
    // Rings from the outside in, each a little darker, with a quadratic fall-off.
    const QRectF inner =
        QRectF(rect()).adjusted(kSpread, kSpread - kDropY, -kSpread, -kSpread - kDropY);
    for (int i = kSpread; i > 0; --i) {
        const qreal t = 1.0 - qreal(i) / kSpread;
        p.setBrush(QColor(0, 0, 0, qRound(70 * t * t)));
        p.drawRoundedRect(inner.adjusted(-i, -i, i, i), i + 2, i + 2);
    }
    // The window itself covers the middle; keep it clear so nothing shows through
    // while the two are moved.
    p.setBrush(Qt::transparent);
    p.drawRect(inner);
}
