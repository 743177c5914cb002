#pragma once

#include <QPushButton>

// The "-" button of a frameless window: a click minimises the window it sits in.
class MinButton : public QPushButton {
    Q_OBJECT
public:
    explicit MinButton(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
};
