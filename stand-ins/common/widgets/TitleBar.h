#pragma once

#include <QPoint>
#include <QWidget>

#include "CloseButton.h"

class MinButton;

// The top strip of a frameless window: dragging it moves the window. The bar can
// carry a minimise button and a close button of its own at its right end; callers
// that lay out their own buttons ask for neither (false and CloseButton::NoClose)
// and put a layout on the bar themselves. The background follows the style sheet
// ("TitleBar { background: ... }").
class TitleBar : public QWidget {
    Q_OBJECT
public:
    TitleBar(QWidget* parent, bool minimizable, CloseButton::CloseType closeType);

    MinButton* minButton() const { return minButton_; }
    CloseButton* closeButton() const { return closeButton_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void placeOwnButtons();

    MinButton* minButton_ = nullptr;
    CloseButton* closeButton_ = nullptr;
    bool dragging_ = false;
    QPoint grabOffset_;
};
