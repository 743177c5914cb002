/*
 * Keeps every row widget hidden except those of rows in view. An insertion marks a layout pending,
 * and doItemsLayout clears the mark. Until it is cleared, updateEditorGeometries does not place
 * widgets. Scrolling repaints and places the widgets instead of moving all of them.
 */
#include "BubbleList.h"

#include <QAbstractItemDelegate>

// Hides the widget whether or not its row is in view.
void BubbleList::holdRowWidget(QListWidgetItem* row) {
    if (QWidget* widget = itemWidget(row)) {
        widget->hide();
    }
}

void BubbleList::doItemsLayout() {
    layoutPending = false;
    QListWidget::doItemsLayout();
}

void BubbleList::rowsInserted(const QModelIndex& parent, int start, int end) {
    layoutPending = true;
    QListWidget::rowsInserted(parent, start, end);
}

// The base is never called, so Qt's own placement of every row widget is skipped.
void BubbleList::updateEditorGeometries() {
    if (!layoutPending) {
        placeRowsInView();
    }
}

void BubbleList::scrollContentsBy(int, int) {
    viewport()->update();
    placeRowsInView();
}

void BubbleList::placeRowsInView() {
    QVector<QPointer<QWidget>> inView;
    const int rows = count();
    if (rows > 0) {
        const QRect area = viewport()->rect();
        // Rows are sampled at the viewport's centre. A point below the last row falls back to the
        // last row.
        const QModelIndex top = indexAt(QPoint(area.center().x(), area.top()));
        const QModelIndex bottom = indexAt(QPoint(area.center().x(), area.bottom()));
        const int first = top.isValid() ? top.row() : 0;
        const int last = bottom.isValid() ? bottom.row() : rows - 1;
        QStyleOptionViewItem option = viewOptions();
        for (int row = first; row <= last && row < rows; ++row) {
            QListWidgetItem* item = this->item(row);
            QWidget* widget = itemWidget(item);
            if (!widget) {
                continue;
            }
            const QModelIndex index = indexFromItem(item);
            option.rect = visualRect(index);
            if (!option.rect.isValid() || !option.rect.intersects(area)) {
                continue;
            }
            itemDelegate(index)->updateEditorGeometry(widget, option, index);
            widget->show();
            inView.append(widget);
        }
    }
    // Hides widgets that were in view before but are not now. QPointer skips widgets that were
    // deleted.
    for (const QPointer<QWidget>& widget : qAsConst(shown)) {
        if (widget && !inView.contains(widget)) {
            widget->hide();
        }
    }
    shown = inView;
}
