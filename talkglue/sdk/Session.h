#pragma once

#include <functional>
#include <string>

#include "sdk/IMMessage.h"
#include "sdk/SessionData.h"

namespace nim {

// The runtime's recent-session list: queries, deletions, unread counts, the
// session's own data and the registration for changes.
class Session {
public:
    // The result code, the session that changed and the total unread count.
    using ChangeCallback = std::function<void(NIMResCode, const SessionData&, int)>;
    // The runtime's first integer and its list text, unparsed.
    using QueryAllCallback = std::function<void(NIMResCode, const std::string&)>;
    using QueryByIdCallback = std::function<void(NIMResCode, const SessionData&)>;

    Session() = delete;

    static void RegChangeCb(const ChangeCallback& cb, const std::string& jsonExtension = "");
    static void UnregisterSessionCb();

    static void QueryAllRecentSession(const QueryAllCallback& cb,
                                      const std::string& jsonExtension = "");
    static void QuerySessionDataById(NIMSessionType type, const std::string& id,
                                     const QueryByIdCallback& cb,
                                     const std::string& jsonExtension = "");
    static bool DeleteRecentSession(NIMSessionType type, const std::string& id,
                                    const ChangeCallback& cb,
                                    const std::string& jsonExtension = "");
    static void DeleteAllRecentSession(const ChangeCallback& cb,
                                       const std::string& jsonExtension = "");
    static bool SetUnreadCountZero(NIMSessionType type, const std::string& id,
                                   const ChangeCallback& cb, const std::string& jsonExtension = "");
    static bool ResetAllUnreadCount(const ChangeCallback& cb,
                                    const std::string& jsonExtension = "");
    // The data may hold at most 4096 bytes.
    static bool SetExtendData(NIMSessionType type, const std::string& id, const std::string& data,
                              const ChangeCallback& cb, const std::string& jsonExtension = "");
    static bool SetTop(NIMSessionType type, const std::string& id, bool top,
                       const ChangeCallback& cb, const std::string& jsonExtension = "");
};

}  // namespace nim
