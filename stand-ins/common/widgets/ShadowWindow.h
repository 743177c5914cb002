#pragma once

#include <QWidget>

class WindowShadow;

// A frameless top-level window with a soft drop shadow around it. The shadow lies
// outside the window's own rectangle, so a subclass lays out its content over the
// whole window and sizes it as it likes.
class ShadowWindow : public QWidget {
    Q_OBJECT
public:
    explicit ShadowWindow(QWidget* parent = nullptr);
    ~ShadowWindow() override;

    // Place the window in the middle of the available area of its screen.
    void center();

    // The shadow window; exposed so that its placement can be checked.
    WindowShadow* shadow() const { return shadow_; }

protected:
    bool event(QEvent* event) override;

private:
    WindowShadow* shadow_;  // a top-level of its own, owned here
};
