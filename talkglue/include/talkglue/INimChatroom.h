#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <talkglue/talkglue_export.h>

#include "NIMNotification.h"

namespace QNIM {

// Chat rooms as the rest of the program sees them: each operation hands its
// arguments to the chat-room runtime (the enter request to the IM runtime),
// and every result and event comes back as sig_chatroom with a notification
// code from RoomMsgReceived on and a text. Callers hold the interface pointer
// and call through it, so the order of the operations below is fixed.
// The const char* arguments are UTF-8 texts.
class TALKGLUE_EXPORT INimChatroom : public QObject {
    Q_OBJECT

public:
    explicit INimChatroom(QObject* parent = nullptr) : QObject(parent) {}

    virtual bool init() = 0;
    virtual void requestEnter(qint64 roomId) = 0;
    virtual bool enter(qint64 roomId, const char* enterData, const char* nick, const char* avatar,
                       const char* extJson) = 0;
    virtual void exit(qint64 roomId) = 0;
    virtual void cleanup() = 0;
    virtual void kickMember(qint64 roomId, const QString& account, const QString& reason) = 0;
    virtual void queryMembersType0(qint64 roomId, qint64 timeOffset) = 0;
    virtual void queryMembersType1(qint64 roomId, qint64 timeOffset) = 0;
    virtual void sendTextMsg(qint64 roomId, const char* ext, const char* text) = 0;
    virtual void sendCustomMsg(qint64 roomId, const char* attach) = 0;
    virtual void sendCustomMsgString(qint64 roomId, const QString& attach) = 0;
    virtual void queryMembersByIds(qint64 roomId, const QStringList& ids) = 0;

signals:
    // Emitted on the runtime's callback thread (RoomEnterData on the IM
    // runtime's). Queued receivers rely on the IM client having registered
    // "NIMNotification".
    void sig_chatroom(NIMNotification notification, QString data);
};

// The process-wide chat room; never delete it.
TALKGLUE_EXPORT INimChatroom* insChatroom();

}  // namespace QNIM
