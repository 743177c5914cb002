#pragma once

#include <QWidget>

// A one-pixel separator that stretches along its direction.
class SplitLine : public QWidget {
    Q_OBJECT
public:
    enum SplitType {
        Horizontal = 0,
        Vertical = 1,
    };
    Q_ENUM(SplitType)

    SplitLine(SplitType type, QWidget* parent = nullptr);

    SplitType splitType() const { return type_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SplitType type_;
};
