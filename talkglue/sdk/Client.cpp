/*
 * Wraps the IM runtime's client functions. Init creates and loads the SDKInstance, every other
 * call reaches the runtime through CallPattern, and Cleanup or Cleanup2 unload and delete the
 * instance. One-shot requests pass heap copies of the caller's function, the login keeps its copy
 * for the process, and each registration writes one process-wide holder. The config of the last
 * successful load is kept under a lock for GetCurrentConfig. Init must come first; after a
 * clean-up, another Init creates a new instance.
 */
#include "sdk/Client.h"

#include <platform/windows.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "sdk/CallPattern.h"
#include "sdk/JsonText.h"
#include "sdk/RecordCallback.h"
#include "sdk/SDKInstance.h"

namespace nim {

namespace {

using namespace detail;
using ImCall = CallPattern<SDKInstance>;

using JsonCb = void (*)(const char* json, const void* userData);
using CodeJsonExtCb = void (*)(int code, const char* json, const char* ext, const void* userData);

using InitFn = bool (*)(const char* appDataDir, const char* appInstallDir, const char* settings);
using ExtFn = void (*)(const char* jsonExtension);
using Cleanup2Fn = void (*)(JsonCb cb, const char* jsonExtension);
using LoginStateFn = int (*)(const char* jsonExtension);
using VersionFn = const char* (*)();
using LoginFn = void (*)(const char* appKey, const char* account, const char* password,
                         const char* jsonExtension, JsonCb cb, const void* userData);
using LogoutFn = void (*)(int logoutType, const char* jsonExtension, JsonCb cb,
                          const void* userData);
using KickFn = void (*)(const char* request);
using SetPushFn = void (*)(const char* config, const char* jsonExtension, CodeJsonExtCb cb,
                           const void* userData);
using GetPushFn = void (*)(const char* jsonExtension, CodeJsonExtCb cb, const void* userData);
using RegJsonFn = void (*)(const char* jsonExtension, JsonCb cb, const void* userData);
using RegPushFn = void (*)(const char* jsonExtension, CodeJsonExtCb cb, const void* userData);

// How long Cleanup2 waits for the runtime to report the end of its clean-up.
constexpr auto kCleanup2Wait = std::chrono::seconds(3);

// Holds the config of the last Init whose load succeeded. It is stored before nim_client_init
// runs, so a failed init still replaces it.
struct KeptConfig {
    std::mutex mutex;
    ClientInitConfig config;
};

KeptConfig& keptConfig() {
    // Allocated once and never freed, so it outlives static destruction.
    static auto* kept = new KeptConfig;
    return *kept;
}

// Raised by the runtime's clean-up report and polled by Cleanup2's waiting thread; being atomic,
// the two sides may run on different threads.
std::atomic<bool>& cleanupDone() {
    static std::atomic<bool> done{false};
    return done;
}

void onCleanupDone(const char*, const void*) {
    cleanupDone().exchange(true);
}

void unloadInstance() {
    // The shared pointer is cleared first, and only then is the library unloaded and the object
    // deleted; a second call finds null and does nothing.
    SDKInstance* sdk = SDKInstance::Instance();
    SDKInstance::SetInstance(nullptr);
    if (sdk) {
        sdk->Unload();
        delete sdk;
    }
}

// The holders of the registrations; never destroyed.
Holder<Client::DisconnectCallback>& disconnectHolder() {
    // The static reference binds once to a heap holder that is never freed, so the address passed
    // at registration stays valid.
    static auto& holder = MakeHolder<Client::DisconnectCallback>();
    return holder;
}
Holder<Client::KickoutCallback>& kickoutHolder() {
    static auto& holder = MakeHolder<Client::KickoutCallback>();
    return holder;
}
Holder<Client::KickOtherCallback>& kickOtherHolder() {
    static auto& holder = MakeHolder<Client::KickOtherCallback>();
    return holder;
}
Holder<Client::MultiSpotLoginCallback>& multispotHolder() {
    static auto& holder = MakeHolder<Client::MultiSpotLoginCallback>();
    return holder;
}
Holder<Client::LoginCallback>& autoReloginHolder() {
    static auto& holder = MakeHolder<Client::LoginCallback>();
    return holder;
}
Holder<Client::MultiportPushConfigCallback>& syncPushHolder() {
    static auto& holder = MakeHolder<Client::MultiportPushConfigCallback>();
    return holder;
}

// Without a readable object the logout reports 200. For example, {"err_code":408} gives 408, while
// an empty or invalid text gives 200.
NIMResCode readLogoutCode(const char* json) {
    Json::Value value;
    if (ParseJsonValue(SafeString(json), value) && value.isObject()) {
        return AsInt32(Member(value, "err_code"));
    }
    return 200;
}

void onLogout(const char* json, const void* userData) {
    RunOnce<Client::LogoutCallback>(userData, readLogoutCode(json));
}

void onDisconnect(const char*, const void* userData) {
    // The runtime's text is ignored; the holder's current function runs with no arguments, or
    // nothing runs once it has been cleared.
    RunHeld<Client::DisconnectCallback>(userData);
}

// The push switch is on only when the runtime succeeded and says "switch_open" 1.
bool readSwitchOn(int code, const char* json) {
    Json::Value value;
    return code == 200 && ParseJsonValue(SafeString(json), value) && value.isObject() &&
           AsInt32(Member(value, "switch_open")) == 1;
}

// One trampoline serves the one-shot get and set requests and the held sync registration; C
// decides whether userData is a copy to free or a holder to read.
template <Copy C>
void onPushConfig(int code, const char* json, const char*, const void* userData) {
    // Code 200 with {"switch_open":1} gives true; {"switch_open":2}, or any code other than 200,
    // gives false.
    Run<C, Client::MultiportPushConfigCallback>(userData, code, readSwitchOn(code, json));
}

}  // namespace

bool Client::Init(const std::string& appKey, const std::string& appDataDir,
                  const std::string& appInstallDir, const ClientInitConfig& config) {
    // An instance left from an earlier Init is reused; otherwise a new one is created and
    // published before loading.
    SDKInstance* sdk = SDKInstance::Instance();
    if (!sdk) {
        sdk = new SDKInstance;
        SDKInstance::SetInstance(sdk);
    }
    // A failed load returns false, keeps the instance set and leaves the kept config unchanged.
    if (!sdk->Load(appInstallDir.c_str(), "nim.dll")) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(keptConfig().mutex);
        keptConfig().config = config;
    }
    // settings lives until Init returns, so the pointer passed to nim_client_init stays valid for
    // the whole call. A missing function gives false.
    const std::string settings = WriteJsonCompact(config.ToSettingsJson(appKey));
    const bool ok = ImCall::Call<InitFn>("nim_client_init", appDataDir.c_str(),
                                         appInstallDir.c_str(), settings.c_str());
    if (ok) {
        sdk->KeepDoCallback();
    }
    return ok;
}

void Client::Cleanup(const std::string& jsonExtension) {
    // The runtime cleans up while it is still loaded, and only then is the instance unloaded and
    // deleted; a later Init starts over with a new one.
    ImCall::Call<ExtFn>("nim_client_cleanup", jsonExtension.c_str());
    unloadInstance();
}

bool Client::Cleanup2(const std::string& jsonExtension) {
    // A report that came after an earlier call had given up waiting must not
    // end this wait.
    cleanupDone().exchange(false);
    // The waiting thread is joined at once, so capturing jsonExtension by reference stays valid
    // for the thread's whole life.
    std::thread waiter([&jsonExtension] {
        const auto fn = ImCall::Function<Cleanup2Fn>("nim_client_cleanup2");
        if (!fn) {
            return;  // nothing will ever report back
        }
        // onCleanupDone takes no user data; it only raises the shared flag.
        fn(&onCleanupDone, jsonExtension.c_str());
        const auto deadline = std::chrono::steady_clock::now() + kCleanup2Wait;
        // Sleep(0) yields the time slice in a busy wait that ends at the report or after
        // kCleanup2Wait, three seconds.
        while (!cleanupDone().load() && std::chrono::steady_clock::now() < deadline) {
            Sleep(0);
        }
    });
    waiter.join();
    // The instance is unloaded whether or not the report came in time.
    unloadInstance();
    // This returns whether the report arrived and resets the flag for the next call.
    return cleanupDone().exchange(false);
}

int Client::GetLoginState(const std::string& jsonExtension) {
    // A missing function gives 0.
    return ImCall::Call<LoginStateFn>("nim_client_get_login_state", jsonExtension.c_str());
}

std::string Client::GetVersion() {
    // The runtime keeps its text; it is copied, not given back.
    return SafeString(ImCall::Call<VersionFn>("nim_client_version"));
}

ClientInitConfig Client::GetCurrentConfig() {
    // The caller gets a copy taken under the lock, never a reference into the kept config.
    std::lock_guard<std::mutex> lock(keptConfig().mutex);
    return keptConfig().config;
}

bool Client::Login(const std::string& appKey, const std::string& account,
                   const std::string& password, const LoginCallback& callback,
                   const std::string& jsonExtension) {
    // An empty credential rejects the login before the runtime is reached. true only means the
    // request was handed on, even when the function is missing.
    if (appKey.empty() || account.empty() || password.empty()) {
        return false;
    }
    // The runtime calls back at every step of the login, so the copy is kept.
    ImCall::CallKept<LoginFn>("nim_client_login", callback,
                              &RecordCallback<Copy::Kept, LoginCallback, LoginRes>, appKey.c_str(),
                              account.c_str(), password.c_str(), jsonExtension.c_str());
    return true;
}

void Client::Logout(int logoutType, const LogoutCallback& callback,
                    const std::string& jsonExtension) {
    // The copy is freed after the one call onLogout makes. If the function is missing, it is freed
    // at once and the callback never runs.
    ImCall::CallAsync<LogoutFn>("nim_client_logout", callback, &onLogout, logoutType,
                                jsonExtension.c_str());
}

void Client::Relogin(const std::string& jsonExtension) {
    ImCall::Call<ExtFn>("nim_client_relogin", jsonExtension.c_str());
}

bool Client::KickOtherClient(const std::list<std::string>& deviceIds) {
    // An empty list sends nothing and returns false. For example, {"a","b"} sends
    // {"device_ids":["a","b"]}.
    if (deviceIds.empty()) {
        return false;
    }
    Json::Value request(Json::objectValue);
    Json::Value& ids = request["device_ids"] = Json::Value(Json::arrayValue);
    for (const auto& id : deviceIds) {
        ids.append(id);
    }
    ImCall::Call<KickFn>("nim_client_kick_other_client", WriteJsonCompact(request).c_str());
    return true;
}

void Client::SetMultiportPushConfig(bool switchOn, const MultiportPushConfigCallback& callback,
                                    const std::string& jsonExtension) {
    Json::Value config(Json::objectValue);
    // On is sent as 1 and off as 2; readSwitchOn reads back only 1 as on.
    config["switch_open"] = switchOn ? 1 : 2;
    ImCall::CallAsync<SetPushFn>("nim_client_set_multiport_push_config", callback,
                                 &onPushConfig<Copy::Once>, WriteJsonCompact(config).c_str(),
                                 jsonExtension.c_str());
}

void Client::GetMultiportPushConfig(const MultiportPushConfigCallback& callback,
                                    const std::string& jsonExtension) {
    ImCall::CallAsync<GetPushFn>("nim_client_get_multiport_push_config", callback,
                                 &onPushConfig<Copy::Once>, jsonExtension.c_str());
}

void Client::MakeCustomTagJson(const std::string& tag, std::string& out) {
    Json::Value value(Json::objectValue);
    // For example, the tag "vip" gives {"custom_tag":"vip"}.
    value["custom_tag"] = tag;
    out = WriteJsonCompact(value);
}

void Client::RegDisconnectCb(const DisconnectCallback& callback, const std::string& jsonExtension) {
    // Register stores the callback before resolving the name, so the holder changes even when the
    // function is missing; registering again replaces what the runtime's next call reads.
    ImCall::Register<RegJsonFn>("nim_client_reg_disconnect_cb", disconnectHolder(), callback,
                                &onDisconnect, jsonExtension.c_str());
}

void Client::RegKickoutCb(const KickoutCallback& callback, const std::string& jsonExtension) {
    ImCall::Register<RegJsonFn>("nim_client_reg_kickout_cb", kickoutHolder(), callback,
                                &RecordCallback<Copy::Held, KickoutCallback, KickoutRes>,
                                jsonExtension.c_str());
}

void Client::RegKickoutOtherClientCb(const KickOtherCallback& callback,
                                     const std::string& jsonExtension) {
    ImCall::Register<RegJsonFn>(
        "nim_client_reg_kickout_other_client_cb", kickOtherHolder(), callback,
        &RecordCallback<Copy::Held, KickOtherCallback, KickOtherRes>, jsonExtension.c_str());
}

void Client::RegMultispotLoginNotifyCb(const MultiSpotLoginCallback& callback,
                                       const std::string& jsonExtension) {
    ImCall::Register<RegJsonFn>(
        "nim_client_reg_multispot_login_notify_cb", multispotHolder(), callback,
        &RecordCallback<Copy::Held, MultiSpotLoginCallback, MultiSpotLoginRes>,
        jsonExtension.c_str());
}

void Client::RegAutoReloginCb(const LoginCallback& callback, const std::string& jsonExtension) {
    ImCall::Register<RegJsonFn>("nim_client_reg_auto_relogin_cb", autoReloginHolder(), callback,
                                &RecordCallback<Copy::Held, LoginCallback, LoginRes>,
                                jsonExtension.c_str());
}

void Client::RegSyncMultiportPushConfigCb(const MultiportPushConfigCallback& callback,
                                          const std::string& jsonExtension) {
    ImCall::Register<RegPushFn>("nim_client_reg_sync_multiport_push_config_cb", syncPushHolder(),
                                callback, &onPushConfig<Copy::Held>, jsonExtension.c_str());
}

void Client::UnregisterAllCb() {
    // Only the holders are emptied. A later call through one of these five registrations finds an
    // empty function and runs nothing.
    autoReloginHolder().Clear();
    kickoutHolder().Clear();
    disconnectHolder().Clear();
    multispotHolder().Clear();
    kickOtherHolder().Clear();
}

}  // namespace nim
