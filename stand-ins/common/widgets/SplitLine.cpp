/*
 * Makes a one-pixel line that is fixed across its direction and expands along it, filling its
 * whole rect with one light grey.
 */
#include "SplitLine.h"

#include <QPainter>

SplitLine::SplitLine(SplitType type, QWidget* parent) : QWidget(parent), type_(type) {
    if (type_ == Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

void SplitLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0xE3, 0xE5, 0xEA));
}
