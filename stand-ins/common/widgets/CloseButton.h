#pragma once

#include <QPushButton>

// The "x" button of a frameless window or of a row. What a click does besides
// emitting the button's signals depends on the close type.
class CloseButton : public QPushButton {
    Q_OBJECT
public:
    enum CloseType {
        NoClose = 0,     // no close behaviour (a title bar given this builds no close button)
        HideWindow = 1,  // a click hides the window the button sits in
        SignalOnly = 2,  // a click only emits; the owner decides what closing means
    };
    Q_ENUM(CloseType)

    CloseButton(QWidget* parent, CloseType type);

    CloseType closeType() const { return type_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    CloseType type_;
};
