#pragma once

#include <QWidget>

// A click-through, translucent top-level window that paints a soft shadow around
// a rectangle. ShadowWindow keeps one behind itself, so the shadow needs no room
// inside the window and the window keeps exactly the size its owner gives it.
class WindowShadow : public QWidget {
    Q_OBJECT
public:
    WindowShadow();

    static constexpr int kSpread = 14;  // how far the shadow reaches beyond the window
    static constexpr int kDropY = 3;    // the light comes slightly from above

    // Place the shadow around a window whose geometry is `windowRect`.
    void follow(const QRect& windowRect);

protected:
    void paintEvent(QPaintEvent* event) override;
};
