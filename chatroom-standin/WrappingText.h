#pragma once

#include <QTextEdit>

// A text shown as it is, wrapped to the width it is given: between words
// where it can, anywhere inside a word too long for a line (an address, a
// run of letters), so nothing is ever cut off. Selectable with the mouse,
// never markup, and it takes no keyboard focus from where the user types.
class WrappingText : public QTextEdit {
    Q_OBJECT

public:
    WrappingText(const QString& text, const char* name, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
};
