#pragma once

#include <QList>
#include <QStringList>

#include "ShadowWindow.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// Where a logged-in user goes from: the chat rooms there are, and for private
// chats the account "echo", which answers every message, each account chatted
// with in this run, and a field for any other account.
class ContactsWindow : public ShadowWindow {
    Q_OBJECT

public:
    // A room as the list shows it.
    struct Room {
        qint64 id = 0;
        QString name;
        QString announcement;
        QStringList members;
    };

    explicit ContactsWindow(const QString& ownName, QWidget* parent = nullptr);

    // Lists the rooms; the same rooms again are updated in place.
    void setRooms(const QList<Room>& rooms);
    QList<Room> rooms() const { return rooms_; }
    // The member count the room's row shows; -1 for a room not listed.
    int roomMembers(qint64 roomId) const;
    // An account chatted with; listed once, after those already there.
    void addContact(const QString& account);
    // Marks a contact with its count of messages not yet seen (listing it
    // first when needed); 0 takes the mark away.
    void setUnread(const QString& account, int count);
    int unread(const QString& account) const;
    void setStatus(const QString& text);
    void setError(const QString& text);
    // Chats can be opened once the IM login is through.
    void setOnline(bool online);

    QListWidget* roomList() const { return roomList_; }
    QListWidget* contactList() const { return contacts_; }
    QLineEdit* peerField() const { return peer_; }
    QPushButton* chatButton() const { return chat_; }
    QString statusText() const;
    QString errorText() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void openRequested(const QString& account);
    void enterRequested(qint64 roomId, const QString& name);
    // The user closed the window.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QListWidgetItem* contactItem(const QString& account) const;

    QLabel* status_;
    QLabel* error_;
    QListWidget* roomList_;
    QList<Room> rooms_;
    QListWidget* contacts_;
    QLineEdit* peer_;
    QPushButton* chat_;
    bool online_ = false;
};
