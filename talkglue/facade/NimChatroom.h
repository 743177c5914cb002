#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <string>

#include "INimChatroom.h"

namespace nim_chatroom {
struct ChatRoomInfo;
struct ChatRoomMemberInfo;
struct ChatRoomMessage;
struct ChatRoomNotification;
}  // namespace nim_chatroom

namespace QNIM {

// The one chat room of the process. Operations run on the caller's thread;
// the runtime's callbacks find the object through ins() and emit from the
// runtime's own threads. Messages, acknowledgements and notifications are
// passed on only for the room entered last (or for room 0); that room id is
// one atomic value and nothing here takes a lock.
class NimChatroom : public INimChatroom {
public:
    static NimChatroom* ins();

    bool init() override;
    void requestEnter(qint64 roomId) override;
    bool enter(qint64 roomId, const char* enterData, const char* nick, const char* avatar,
               const char* extJson) override;
    void exit(qint64 roomId) override;
    void cleanup() override;
    void kickMember(qint64 roomId, const QString& account, const QString& reason) override;
    void queryMembersType0(qint64 roomId, qint64 timeOffset) override;
    void queryMembersType1(qint64 roomId, qint64 timeOffset) override;
    void sendTextMsg(qint64 roomId, const char* ext, const char* text) override;
    void sendCustomMsg(qint64 roomId, const char* attach) override;
    void sendCustomMsgString(qint64 roomId, const QString& attach) override;
    void queryMembersByIds(qint64 roomId, const QStringList& ids) override;

    // The room entered last, 0 for none; for diagnostics.
    qint64 currentRoomId() const { return currentRoomId_.load(); }

private:
    NimChatroom();
    ~NimChatroom() override;

    void notify(NIMNotification notification, const QString& data);
    bool passes(std::int64_t roomId) const;
    void queryMembers(qint64 roomId, int type, qint64 timeOffset);
    void send(qint64 roomId, int type, const std::string& attach, const std::string& ext);

    // Runtime callbacks.
    static void onReceive(std::int64_t roomId, const nim_chatroom::ChatRoomMessage& message);
    static void onSendAck(std::int64_t roomId, int errorCode,
                          const nim_chatroom::ChatRoomMessage& message);
    static void onEnter(std::int64_t roomId, int step, int errorCode,
                        const nim_chatroom::ChatRoomInfo& info,
                        const nim_chatroom::ChatRoomMemberInfo& myInfo);
    static void onExit(std::int64_t roomId, int errorCode, int reason);
    static void onNotification(std::int64_t roomId,
                               const nim_chatroom::ChatRoomNotification& notification);
    static void onLinkCondition(std::int64_t roomId, int condition);

    std::atomic<qint64> currentRoomId_{0};
};

}  // namespace QNIM
