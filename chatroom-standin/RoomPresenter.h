#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <talkglue/NIMNotification.h>

#include "UserInfo.h"

class RoomWindow;

// The user's way into one chat room at a time, through the chat-room facade:
// it asks for the enter data, enters with it, fills the room window from the
// facade's notifications (entry, messages, acknowledgements, members coming
// and going, being put out, the link) and passes the window's input and exit
// back to the facade. Entering another room leaves the one the user is in.
class RoomPresenter : public QObject {
    Q_OBJECT

public:
    RoomPresenter(const QString& account, const UserInfo& self, QObject* parent = nullptr);
    ~RoomPresenter() override;

    void enter(qint64 roomId, const QString& name);
    void leave(qint64 roomId);
    // The room the user is in or entering; 0 for none.
    qint64 roomId() const { return roomId_; }
    RoomWindow* window() const;

signals:
    // What happened, as one short line for whoever watches from outside:
    // "entered <roomId> <members>", "enter-failed <roomId> <code>",
    // "room <roomId> <sender>: <text>", "left <roomId>",
    // "kicked <roomId> <reason>", "link <roomId> <condition>",
    // "page <roomId> <what the room's page sent>".
    void happened(const QString& what);
    // Someone, the user included, came into the room or left it.
    void membersChanged(qint64 roomId);

private slots:
    void onChatroomNotify(QNIM::NIMNotification type, const QString& data);

private:
    void onEnterData(const QString& data);
    void onEntered(const QString& data);
    void onMembers(const QString& data, int answeredQuery);
    void onMessage(const QString& data, bool acknowledged);
    void onNotification(const QString& data);
    void onExited(const QString& data);
    void send(const QString& text);
    void failEnter(int code);
    void closeWindow();
    void report(const QString& account, const QString& text);

    QString account_;
    UserInfo self_;
    QPointer<RoomWindow> window_;
    qint64 roomId_ = 0;
    // The room whose exit was asked for and not yet confirmed.
    qint64 leaving_ = 0;
    // Member queries still to answer after the entry (one bit per query type).
    int membersAwaited_ = 0;
    bool entering_ = false;
};
