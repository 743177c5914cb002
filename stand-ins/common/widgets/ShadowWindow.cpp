/*
 * Gives a frameless white top-level window a separate shadow window that it owns and keeps in step
 * through event(). Every move and resize places the shadow around the new geometry. Show brings
 * the shadow up only when the desktop blends translucent windows, and hide or minimise takes it
 * down. center() uses the window's screen, falls back to the primary screen before a native handle
 * exists, and does nothing when there is no screen at all.
 */
#include "ShadowWindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "Compositor.h"
#include "WindowShadow.h"

ShadowWindow::ShadowWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), shadow_(new WindowShadow) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}

ShadowWindow::~ShadowWindow() {
    delete shadow_;
}

void ShadowWindow::center() {
    QScreen* screen = windowHandle() ? windowHandle()->screen() : nullptr;
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        return;
    }
    const QRect area = screen->availableGeometry();
    QRect placed(QPoint(), size());
    placed.moveCenter(area.center());
    move(placed.topLeft());
}

bool ShadowWindow::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            shadow_->follow(geometry());
            break;
        case QEvent::Show:
            // Sent before the window is mapped: the shadow maps first and so
            // ends up underneath.
            if (Compositor::blendsTranslucentWindows()) {
                shadow_->follow(geometry());
                shadow_->show();
            }
            break;
        case QEvent::Hide:
            shadow_->hide();
            break;
        case QEvent::WindowStateChange:
            if (isMinimized()) {
                shadow_->hide();
            }
            break;
        default:
            break;
    }
    return QWidget::event(event);
}
