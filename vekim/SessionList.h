#pragma once

#include <QListWidget>
#include <QMap>
#include <QString>

// The column of open sessions: one row per session, in the order they were
// opened, each found by its session id.
class SessionList : public QListWidget {
public:
    explicit SessionList(QWidget* parent);

    // Appends `row` as the row of session `id`; an id already recorded is made to
    // refer to the new row.
    void addSession(QWidget* row, const QString& id);
    // Removes and destroys the row of `id`; an unknown id changes nothing.
    void removeSession(const QString& id);
    bool hasSession(const QString& id) const;

private:
    QMap<QString, QListWidgetItem*> items;
};
