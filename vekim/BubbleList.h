#pragma once

#include <QListWidget>
#include <QPointer>
#include <QVector>

// The list of a chat page. Every row carries its own widget, and a page may
// hold thousands of them; Qt shows and places every row widget on each layout
// and then clips and paints each against all of its siblings, which makes
// every change of the page cost the square of its length. This list shows
// and places only the widgets of the rows in view and keeps the others
// hidden, so that layout, scrolling and painting depend on the view, not on
// the page's length.
class BubbleList : public QListWidget {
public:
    BubbleList() = default;

    // Hides the widget of a row just added unless the row is in view; the
    // next placement shows it when it is.
    void holdRowWidget(QListWidgetItem* row);

    void doItemsLayout() override;

protected:
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void updateEditorGeometries() override;
    // Repaints the view instead of moving every row widget along.
    void scrollContentsBy(int dx, int dy) override;

private:
    void placeRowsInView();

    // True from a row's insertion until the list has laid its rows out again;
    // placing widgets before would lay out every row once for each insertion.
    bool layoutPending = false;
    // The row widgets shown by the last placement.
    QVector<QPointer<QWidget>> shown;
};
