#pragma once

#include <QHash>
#include <QList>
#include <QPointer>

#include "ShadowWindow.h"

class AvatarView;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class RoomPage;

// One chat room as the user sees it: its name and announcement, where the
// entry and the link stand, the messages with their senders and times, the
// members with their online state, an input and the exit. It shows what it is
// told and reports what the user asks for; talking to the room is up to its
// owner (RoomPresenter). Every text from the room is shown as plain text. A
// second tab holds the room's own web page once the user is in.
class RoomWindow : public ShadowWindow {
    Q_OBJECT

public:
    RoomWindow(qint64 roomId, const QString& name, QWidget* parent = nullptr);

    qint64 roomId() const { return roomId_; }

    // The entry: under way, through (with the room's own description), failed.
    void setEntered(const QString& name, const QString& announcement);
    void setEnterFailed(int code);
    // A member, added or updated; online or away. Here every avatar shows its
    // account's initials: `avatar`, the address of a picture, is not fetched.
    void setMember(const QString& account, const QString& nick, const QString& avatar, bool online);
    void setMemberOnline(const QString& account, bool online);
    // A message of another member, or one of the user's own that the room
    // acknowledged; `time` in milliseconds since the epoch.
    void addMessage(const QString& account, const QString& nick, const QString& avatar, qint64 time,
                    const QString& text);
    // The user's own message, shown at once and marked until acknowledged.
    void addOwnPending(const QString& account, const QString& nick, const QString& avatar,
                       const QString& text);
    // Takes the mark off the oldest pending message with this text; false when none waits.
    bool confirmOwn(const QString& text, qint64 time);
    // A line of the room's own, between the messages (who came, who went).
    void addNotice(const QString& text);
    void setLinkLost(bool lost);
    void setKickedOut(int reason);

    QLineEdit* input() const { return input_; }
    QPushButton* sendButton() const { return send_; }
    QPushButton* exitButton() const { return exit_; }
    QListWidget* messageList() const { return messages_; }
    QListWidget* memberList() const { return members_; }
    QTabWidget* tabs() const { return tabs_; }
    RoomPage* page() const { return page_; }
    QString statusText() const;
    QString announcementText() const;
    int memberCount() const { return memberRows_.size(); }
    bool hasMember(const QString& account) const { return memberRows_.contains(account); }
    bool isMemberOnline(const QString& account) const;
    int pendingCount() const { return pending_.size(); }

signals:
    void sendRequested(const QString& text);
    // The exit button, or the window's close button.
    void exitRequested();
    // The room's page sent something to the window (V8_Extern_NewFrame).
    void pageCalled(const QString& argument);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct MemberRow {
        QPointer<QLabel> state;
        QPointer<QLabel> nick;
        bool online = false;
    };
    struct Pending {
        QString text;
        QPointer<QLabel> mark;
        QPointer<QLabel> time;
    };

    void submit();
    QWidget* messageRow(const QString& account, const QString& nick, const QString& time,
                        const QString& text, QLabel** mark, QLabel** timeLabel);
    void appendRow(QWidget* row);
    void updateStatus();
    void setInputOpen(bool open);
    void focusInput();
    AvatarView* avatar(const QString& account, int size, QWidget* parent);

    qint64 roomId_;
    QLabel* name_;
    QLabel* status_;
    QLabel* announcement_;
    QTabWidget* tabs_;
    QListWidget* messages_;
    RoomPage* page_;
    QListWidget* members_;
    QLabel* membersTitle_;
    QLineEdit* input_;
    QPushButton* send_;
    QPushButton* exit_;
    QHash<QString, MemberRow> memberRows_;
    QList<Pending> pending_;
    bool entered_ = false;
    bool linkLost_ = false;
    bool kickedOut_ = false;
    bool failed_ = false;
};
