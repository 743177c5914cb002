#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <string>

#include "sdk/IMMessage.h"
#include "sdk/SendMessageArc.h"
#include "sdk/SysMessage.h"
#include "sdk/SysMessageSetting.h"

namespace nim {

// The runtime's system messages: the local log with its read and delete states,
// custom notifications, and the registrations for incoming system messages and
// for the acknowledgement of sent custom notifications.
class SysMsg {
public:
    using ReceiveMsgCallback = std::function<void(const SysMessage&)>;
    using SendCustomSysmsgCallback = std::function<void(const SendMessageArc&)>;
    // The count the runtime passes, the total unread count and the messages.
    using QueryMsgCallback = std::function<void(int, int, const std::list<SysMessage>&)>;
    // The result code and the total unread count.
    using QuerySysmsgUnreadCallback = std::function<void(NIMResCode, int)>;
    using ReadAllCallback = QuerySysmsgUnreadCallback;
    using DeleteAllCallback = QuerySysmsgUnreadCallback;
    using BatchSetCallback = QuerySysmsgUnreadCallback;
    // The result code, the message id and the total unread count.
    using SetStatusCallback = std::function<void(NIMResCode, std::int64_t, int)>;
    using DeleteCallback = SetStatusCallback;

    SysMsg() = delete;

    static void RegSysmsgCb(const ReceiveMsgCallback& cb, const std::string& jsonExtension = "");
    static void RegCustomNotificationAckCb(const SendCustomSysmsgCallback& cb,
                                           const std::string& jsonExtension = "");
    static void UnregisterSysmsgCb();

    static void SendCustomNotificationMsg(const std::string& json);
    static std::string CreateCustomNotificationMsg(const std::string& receiverId, int type,
                                                   const std::string& clientMsgId,
                                                   const std::string& content,
                                                   const SysMessageSetting& setting,
                                                   std::int64_t timetag = 0);

    // The limit must be at least 1.
    static bool QueryMsg(int limitCount, std::int64_t lastTime, const QueryMsgCallback& cb,
                         const std::string& jsonExtension = "");
    static void QueryUnreadCount(const QuerySysmsgUnreadCallback& cb,
                                 const std::string& jsonExtension = "");
    static bool SetStatus(std::int64_t msgId, int status, const SetStatusCallback& cb,
                          const std::string& jsonExtension = "");
    static void ReadAll(const ReadAllCallback& cb, const std::string& jsonExtension = "");
    static bool DeleteAsync(std::int64_t msgId, const DeleteCallback& cb,
                            const std::string& jsonExtension = "");
    static void DeleteAll(const DeleteAllCallback& cb, const std::string& jsonExtension = "");
    static void SetLogsStatusByType(int type, int status, const BatchSetCallback& cb,
                                    const std::string& jsonExtension = "");
    static void DeleteLogsByType(int type, const BatchSetCallback& cb,
                                 const std::string& jsonExtension = "");
};

}  // namespace nim
