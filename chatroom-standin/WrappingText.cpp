/*
 * Turns a QTextEdit into read-only plain text with no frame, scroll bars or margins, whose height
 * follows the width a layout gives it. heightForWidth measures on a copy of the document laid out
 * at the asked width, sizeHint combines the document's ideal width with the height for the current
 * width, and resizeEvent calls updateGeometry so the layout asks again after each resize.
 */
#include "WrappingText.h"

#include <QAbstractTextDocumentLayout>
#include <QResizeEvent>
#include <QTextDocument>

#include <cmath>

WrappingText::WrappingText(const QString& text, const char* name, QWidget* parent)
    : QTextEdit(parent) {
    setObjectName(QString::fromLatin1(name));
    setReadOnly(true);
    setAcceptRichText(false);
    setPlainText(text);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFocusPolicy(Qt::NoFocus);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setFrameShape(QFrame::NoFrame);
    // With both scroll bars off nothing can be scrolled to, so the whole text has to fit in the
    // height heightForWidth reports.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setViewportMargins(0, 0, 0, 0);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    // The Minimum vertical policy keeps the widget no lower than its hint, and the
    // height-for-width flag makes layouts ask heightForWidth for that hint.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int WrappingText::heightForWidth(int width) const {
    // Laid out on a copy: the shown document follows the widget's own width.
    QTextDocument copy;
    copy.setDefaultFont(font());
    copy.setDocumentMargin(document()->documentMargin());
    copy.setDefaultTextOption(document()->defaultTextOption());
    copy.setPlainText(toPlainText());
    // A width of zero or less becomes 1, so the copy always gets a positive wrapping width.
    copy.setTextWidth(qMax(1, width));
    // Rounded up: a laid-out height of 37.4 gives 38, so the last line is not clipped.
    return static_cast<int>(std::ceil(copy.size().height()));
}

QSize WrappingText::sizeHint() const {
    const int width = static_cast<int>(std::ceil(document()->idealWidth()));
    return QSize(width, heightForWidth(qMax(1, this->width())));
}

QSize WrappingText::minimumSizeHint() const {
    // Any width will do: the text wraps to it.
    return QSize(1, fontMetrics().height());
}

void WrappingText::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    // A height for the new width: the layout asks again.
    updateGeometry();
}
