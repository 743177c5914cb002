#pragma once

#include <functional>
#include <list>
#include <string>

#include "sdk/ClientInitConfig.h"
#include "sdk/KickOtherRes.h"
#include "sdk/KickoutRes.h"
#include "sdk/LoginRes.h"
#include "sdk/MultiSpotLoginRes.h"
#include "sdk/NIMResCode.h"

namespace nim {

// The IM client's "nim_client_*" functions: start-up and clean-up, login and
// logout, and the events of the link afterwards. Callbacks run on the
// runtime's threads.
class Client {
public:
    using LoginCallback = std::function<void(const LoginRes&)>;
    using LogoutCallback = std::function<void(NIMResCode)>;
    using MultiportPushConfigCallback = std::function<void(int rescode, bool switchOn)>;
    using DisconnectCallback = std::function<void()>;
    using KickoutCallback = std::function<void(const KickoutRes&)>;
    using KickOtherCallback = std::function<void(const KickOtherRes&)>;
    using MultiSpotLoginCallback = std::function<void(const MultiSpotLoginRes&)>;

    // Loads appInstallDir + "nim.dll" ("" or a folder ending in '/') and
    // starts the client; false when the library does not load or the runtime
    // refuses.
    static bool Init(const std::string& appKey, const std::string& appDataDir,
                     const std::string& appInstallDir, const ClientInitConfig& config);
    // Ends the client and unloads the runtime.
    static void Cleanup(const std::string& jsonExtension = "");
    // Ends the client, waits (boundedly) for the runtime to report that it has
    // finished, and unloads it; true when the runtime reported it.
    static bool Cleanup2(const std::string& jsonExtension = "");
    static int GetLoginState(const std::string& jsonExtension = "");
    static std::string GetVersion();
    // A copy of the settings last given to Init.
    static ClientInitConfig GetCurrentConfig();

    // false, without reaching the runtime, when a text is empty; the callback
    // is called at each step of the login.
    static bool Login(const std::string& appKey, const std::string& account,
                      const std::string& password, const LoginCallback& callback,
                      const std::string& jsonExtension = "");
    static void Logout(int logoutType, const LogoutCallback& callback,
                       const std::string& jsonExtension = "");
    static void Relogin(const std::string& jsonExtension = "");
    // false for an empty list; the result comes through RegKickoutOtherClientCb.
    static bool KickOtherClient(const std::list<std::string>& deviceIds);
    static void SetMultiportPushConfig(bool switchOn, const MultiportPushConfigCallback& callback,
                                       const std::string& jsonExtension = "");
    static void GetMultiportPushConfig(const MultiportPushConfigCallback& callback,
                                       const std::string& jsonExtension = "");
    static void MakeCustomTagJson(const std::string& tag, std::string& out);

    static void RegDisconnectCb(const DisconnectCallback& callback,
                                const std::string& jsonExtension = "");
    static void RegKickoutCb(const KickoutCallback& callback,
                             const std::string& jsonExtension = "");
    static void RegKickoutOtherClientCb(const KickOtherCallback& callback,
                                        const std::string& jsonExtension = "");
    static void RegMultispotLoginNotifyCb(const MultiSpotLoginCallback& callback,
                                          const std::string& jsonExtension = "");
    static void RegAutoReloginCb(const LoginCallback& callback,
                                 const std::string& jsonExtension = "");
    static void RegSyncMultiportPushConfigCb(const MultiportPushConfigCallback& callback,
                                             const std::string& jsonExtension = "");
    // Empties the holders of every registration above but the push-switch one.
    static void UnregisterAllCb();
};

}  // namespace nim
