#include "SessionList.h"

SessionList::SessionList(QWidget* parent) : QListWidget(parent) {
    setViewMode(QListView::ListMode);
    setMovement(QListView::Static);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void SessionList::addSession(QWidget* row, const QString& id) {
    auto* item = new QListWidgetItem;
    item->setSizeHint(row->size());
    addItem(item);
    setItemWidget(item, row);
    items.insert(id, item);
}

void SessionList::removeSession(const QString& id) {
    const auto it = items.find(id);
    if (it == items.end()) {
        return;
    }
    QListWidgetItem* item = it.value();
    QWidget* row = itemWidget(item);
    delete takeItem(this->row(item));
    // The row is usually removed from inside the handler of its own close
    // button, so it is destroyed once control is back in the event loop.
    if (row) {
        row->deleteLater();
    }
    items.erase(it);
}

bool SessionList::hasSession(const QString& id) const {
    return items.contains(id);
}
