#include "ContactRowDelegate.h"

#include <QApplication>
#include <QPainter>

namespace {

const int kTextGap = 10;
const int kRightPadding = 12;
const int kNoteGap = 8;
const int kBadgeHeight = 18;
const int kMaxShownUnread = 99;
const QColor kText(0xFF, 0xFF, 0xFF);
const QColor kQuiet(0x8E, 0x8E, 0xA8);
const QColor kBadge(0xFF, 0x4D, 0x6A);
const QColor kFocusMark(0x3E, 0xC4, 0xFF);
const int kFocusMarkWidth = 3;

}  // namespace

QString ContactRowDelegate::badgeText(int unread) {
    return unread > kMaxShownUnread ? QStringLiteral("%1+").arg(kMaxShownUnread)
                                    : QString::number(unread);
}

void ContactRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString title = opt.text;
    const QString detail = index.data(DetailRole).toString();
    const QString note = index.data(NoteRole).toString();
    const int unread = index.data(UnreadRole).toInt();
    const QWidget* view = opt.widget;
    QStyle* style = view ? view->style() : QApplication::style();

    // Background, hover, selection and the avatar as the style sheet has them;
    // the texts are drawn below, each within its room.
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, view);

    painter->save();
    // The row the keyboard is on, in a list that has the keyboard.
    if ((opt.state & QStyle::State_HasFocus) && view && view->hasFocus()) {
        painter->fillRect(
            QRect(opt.rect.left(), opt.rect.top(), kFocusMarkWidth, opt.rect.height()), kFocusMark);
    }

    const QRect icon = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, view);
    QRect text = opt.rect;
    text.setLeft((opt.icon.isNull() ? opt.rect.left() : icon.right()) + kTextGap);
    text.setRight(opt.rect.right() - kRightPadding);
    const QFontMetrics metrics(opt.font);
    const bool twoLines = !detail.isEmpty();
    const int lineHeight = metrics.height();
    const int top = twoLines ? text.center().y() - lineHeight : text.center().y() - lineHeight / 2;
    QRect firstLine(text.left(), top, text.width(), lineHeight);

    // The badge, then the note, take their room from the right of the name.
    if (unread > 0) {
        QFont small = opt.font;
        small.setPixelSize(11);
        small.setBold(true);
        const QFontMetrics smallMetrics(small);
        const QString shown = badgeText(unread);
        const int width = qMax(kBadgeHeight, smallMetrics.horizontalAdvance(shown) + 10);
        const QRect badge(firstLine.right() - width + 1, firstLine.center().y() - kBadgeHeight / 2,
                          width, kBadgeHeight);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(kBadge);
        painter->drawRoundedRect(badge, kBadgeHeight / 2.0, kBadgeHeight / 2.0);
        painter->setFont(small);
        painter->setPen(kText);
        painter->drawText(badge, Qt::AlignCenter, shown);
        firstLine.setRight(badge.left() - kNoteGap);
    }
    painter->setFont(opt.font);
    if (!note.isEmpty()) {
        QFont quiet = opt.font;
        quiet.setPixelSize(12);
        const QFontMetrics quietMetrics(quiet);
        const int width = quietMetrics.horizontalAdvance(note);
        painter->setFont(quiet);
        painter->setPen(kQuiet);
        painter->drawText(
            QRect(firstLine.right() - width + 1, firstLine.top(), width, firstLine.height()),
            Qt::AlignRight | Qt::AlignVCenter, note);
        firstLine.setRight(firstLine.right() - width - kNoteGap);
        painter->setFont(opt.font);
    }
    painter->setPen(opt.palette.color(QPalette::Text));
    painter->drawText(firstLine, Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(title, Qt::ElideRight, qMax(0, firstLine.width())));
    if (twoLines) {
        QFont quiet = opt.font;
        quiet.setPixelSize(12);
        const QFontMetrics quietMetrics(quiet);
        painter->setFont(quiet);
        painter->setPen(kQuiet);
        const QRect secondLine(text.left(), firstLine.bottom() + 3, text.width(),
                               quietMetrics.height());
        painter->drawText(secondLine, Qt::AlignLeft | Qt::AlignVCenter,
                          quietMetrics.elidedText(detail, Qt::ElideRight, text.width()));
    }
    painter->restore();
}
