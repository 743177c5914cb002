#pragma once

#include <QStyledItemDelegate>

// Draws a row of the contacts window's lists: the avatar, the name on the
// first line with a note at its right (a room's member count, a contact's
// count of unread messages as a badge), and, for a room, its announcement on
// the second line. Every text that does not fit ends in "…"; the row's own
// style (hover, selection, the current row of a focused list) comes from the
// style sheet.
class ContactRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    enum Role {
        DetailRole = Qt::UserRole + 1,  // QString: the second line
        NoteRole,                       // QString: grey text at the right of the name
        UnreadRole,                     // int: messages not yet seen; 0 for none
    };

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // What the badge shows for a count: the count, or "99+" above 99.
    static QString badgeText(int unread);
};
