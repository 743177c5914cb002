/*
 * Draws a styled strip that drags its top-level window and can own a minimise button and a close
 * button. A press records where the left button grabbed, relative to the window frame's top-left.
 * Each move with that button held places the frame so the offset stays under the pointer, and
 * release ends the drag. Presses on a maximised or full-screen window go to QWidget, so such
 * windows never move. Every resize places the buttons again.
 */
#include "TitleBar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

#include "MinButton.h"

namespace {
constexpr int kEdgeGap = 10;
constexpr int kButtonGap = 4;
}  // namespace

TitleBar::TitleBar(QWidget* parent, bool minimizable, CloseButton::CloseType closeType)
    : QWidget(parent) {
    setAttribute(Qt::WA_StyledBackground);
    if (minimizable) {
        minButton_ = new MinButton(this);
    }
    if (closeType != CloseButton::NoClose) {
        closeButton_ = new CloseButton(this, closeType);
    }
}

void TitleBar::paintEvent(QPaintEvent*) {
    QStyleOption opt;
    opt.initFrom(this);
    QPainter p(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);
}

void TitleBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeOwnButtons();
}

// The bar's own buttons are not in any layout: a caller may give the bar a layout
// of its own, so they are kept at the right end by hand.
void TitleBar::placeOwnButtons() {
    int right = width() - kEdgeGap;
    for (QWidget* button :
         {static_cast<QWidget*>(closeButton_), static_cast<QWidget*>(minButton_)}) {
        if (!button) {
            continue;
        }
        button->move(right - button->width(), (height() - button->height()) / 2);
        right -= button->width() + kButtonGap;
    }
}

void TitleBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || window()->isMaximized() || window()->isFullScreen()) {
        QWidget::mousePressEvent(event);
        return;
    }
    dragging_ = true;
    grabOffset_ = event->globalPos() - window()->frameGeometry().topLeft();
    event->accept();
}

void TitleBar::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    window()->move(event->globalPos() - grabOffset_);
    event->accept();
}

void TitleBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragging_ = false;
    }
    QWidget::mouseReleaseEvent(event);
}
