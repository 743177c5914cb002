#pragma once

#include <QFontMetrics>
#include <QResizeEvent>
#include <QString>
#include <QWidget>

// A text widget (a QLabel) that shortens its text at the right end to fit its
// width, keeping the full text so that it can show more when it grows.
template <typename Base>
class ElidedWidget : public Base {
public:
    explicit ElidedWidget(bool elide = true, const QString& text = QString(),
                          QWidget* parent = nullptr)
        : Base(parent), elide_(elide), fullText_(text) {
        Base::setText(text);
    }

    void setElidedText(const QString& text) {
        fullText_ = text;
        if (!elide_) {
            Base::setText(text);
            return;
        }
        const QMargins margins = Base::contentsMargins();
        const int room = Base::width() - margins.left() - margins.right();
        Base::setText(QFontMetrics(Base::font()).elidedText(text, Qt::ElideRight, room));
    }

    // The text as it was set, before any shortening.
    QString fullText() const { return fullText_; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        // Shorten again for the new width.
        setElidedText(fullText_);
        Base::resizeEvent(event);
    }

private:
    bool elide_;
    QString fullText_;
};
