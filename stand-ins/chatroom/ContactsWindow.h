#pragma once

#include "ShadowWindow.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The least a logged-in user needs to reach a private chat: the account
// "echo", which answers every message, each account chatted with in this run,
// and a field for any other account.
class ContactsWindow : public ShadowWindow {
    Q_OBJECT

public:
    explicit ContactsWindow(const QString& ownName, QWidget* parent = nullptr);

    // An account chatted with; listed once, after those already there.
    void addContact(const QString& account);
    void setStatus(const QString& text);
    void setError(const QString& text);
    // Chats can be opened once the IM login is through.
    void setOnline(bool online);

    QListWidget* contactList() const { return contacts_; }
    QLineEdit* peerField() const { return peer_; }
    QPushButton* chatButton() const { return chat_; }
    QString statusText() const;
    QString errorText() const;

signals:
    void openRequested(const QString& account);
    // The user closed the window.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* status_;
    QLabel* error_;
    QListWidget* contacts_;
    QLineEdit* peer_;
    QPushButton* chat_;
    bool online_ = false;
};
