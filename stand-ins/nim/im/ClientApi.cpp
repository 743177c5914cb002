// "nim_client_*" functions of the stand-in IM runtime.
#include <atomic>

#include "ClientState.h"
#include "JsonKit.h"
#include "MessageStore.h"
#include "NimExport.h"
#include "StandInRuntime.h"

namespace {

using standin::compact;
std::atomic<bool> initialised{false};
// How long a clean-up waits for the answers already due.
constexpr int kCleanupWaitMs = 2000;
}  // namespace

// Records the three texts, then returns what rt.result gives for this name as a bool, with true
// passed as the fallback; the flag follows that outcome, so a false answer leaves the client
// counted as not initialised.
NIM_EXPORT bool nim_client_init(const char* appDataDir, const char* appInstallDir,
                                const char* json) {
    auto& rt = StandInRuntime::ins();
    rt.record("nim_client_init", Args().text(appDataDir).text(appInstallDir).text(json));
    const bool ok = rt.result("nim_client_init", true).asBool();
    initialised = ok;
    return ok;
}

NIM_EXPORT void nim_client_cleanup(const char* jsonExtension) {
    auto& rt = StandInRuntime::ins();
    rt.record("nim_client_cleanup", Args().text(jsonExtension));
    // Answers already due (a logout just before) are delivered before the client
    // ends, so the caller's one-shot copies they carry are not lost with it.
    rt.waitDue(kCleanupWaitMs);
    // The flag and login state are reset only after the wait, so a login step delivered during it
    // cannot leave the state at logged in once the clean-up returns.
    initialised = false;
    ClientState::ins().setLoginState(ClientState::kLoggedOut);
}

#ifndef NIM_STANDIN_LEAN
// Left out of the lean runtime, which answers only start-up and clean-up.

namespace {

// Replies of one login: the runtime reports each step it reaches.
std::vector<Reply> loginSteps(bool relogin) {
    // Three replies, each with code 200 and err_code 200, for steps 0, 1 and 3; traced through
    // ClientState::followLoginStep they move the state to 2, 2 and then 1 (logged in).
    std::vector<Reply> steps;
    for (int step : {0, 1, 3}) {
        Json::Value v(Json::objectValue);
        v["err_code"] = 200;
        v["login_step"] = step;
        v["relogin"] = relogin;
        v["retrying"] = false;
        v["other_clients_pres"] = Json::Value(Json::arrayValue);
        steps.push_back(Reply::of(200, compact(v)));
    }
    return steps;
}

// An answer the runtime gives through one of the registered callbacks rather
// than through the request's own.
StandInRuntime::Deliver throughRegistration(const char* regFn) {
    // The reply is copied with a delay of zero before fire gets it, so the delay it was scheduled
    // with is not handed on. Callers pass string literals, so the captured name stays valid for as
    // long as the lambda lives.
    return [regFn](const Reply& r) {
        Reply now = r;
        now.delayMs = 0;
        StandInRuntime::ins().fire(regFn, now);
    };
}

// A registration whose callback takes (JSON text, user data); observe sees
// every event before the callback does.
void registerJson(const char* regFn, const char* jsonExtension, nim_json_transport_cb_func cb,
                  const void* userData, void (*observe)(const Reply&) = nullptr) {
    // A null callback leaves deliver empty and it is registered as such. With a callback, observe
    // runs first, so state it changes (logged out on a kick-out, the step of a relogin) is already
    // in place when the caller's callback asks for it.
    auto& rt = StandInRuntime::ins();
    rt.record(regFn, Args().text(jsonExtension).fn(cb).ptr(userData));
    StandInRuntime::Deliver deliver;
    if (cb) {
        deliver = [cb, userData, observe](const Reply& r) {
            if (observe) {
                observe(r);
            }
            cb(r.jsonText(), userData);
        };
    }
    rt.registerHandler(regFn, deliver);
}

// Adapter from a reply to ClientState::followLoginStep, passed as the observe function of the
// auto-relogin registration.
void followLoginStep(const Reply& r) {
    ClientState::ins().followLoginStep(r.json);
}

}  // namespace

// Ends the client and calls back once it is done; the callback gets no user
// data, as the call passes none.
NIM_EXPORT void nim_client_cleanup2(nim_json_transport_cb_func cb, const char* jsonExtension) {
    // Unlike nim_client_cleanup this does not wait for due answers; the flag and login state are
    // reset at once, and an answer is scheduled only when a callback is given.
    auto& rt = StandInRuntime::ins();
    rt.record("nim_client_cleanup2", Args().fn(cb).text(jsonExtension));
    initialised = false;
    ClientState::ins().setLoginState(ClientState::kLoggedOut);
    if (cb) {
        rt.answer("nim_client_cleanup2", {Reply::of(200, "", 20)},
                  [cb](const Reply& r) { cb(r.jsonText(), nullptr); });
    }
}

NIM_EXPORT int nim_client_get_login_state(const char* jsonExtension) {
    auto& rt = StandInRuntime::ins();
    rt.record("nim_client_get_login_state", Args().text(jsonExtension));
    // The current login state (1 logged in, 2 logging in, 3 logged out) is the fallback handed to
    // rt.result.
    return rt.result("nim_client_get_login_state", ClientState::ins().loginState()).asInt();
}

// The runtime keeps the text; the caller copies it and does not give it back.
NIM_EXPORT const char* nim_client_version() {
    auto& rt = StandInRuntime::ins();
    rt.record("nim_client_version", Args());
    // A null result hands the caller nullptr; any other is kept by ClientState, so the pointer
    // stays valid until the next call replaces the kept text.
    const Json::Value version = rt.result("nim_client_version", ClientState::kVersion);
    if (version.isNull()) {
        return nullptr;
    }
    return ClientState::ins().keepVersion(version.asString());
}

// Answers each login step (0, 1 and 3 by default) through the same callback
// and user data.
NIM_EXPORT void nim_client_login(const char* appKey, const char* account, const char* password,
                                 const char* jsonExtension, nim_json_transport_cb_func cb,
                                 const void* userData) {
    auto& rt = StandInRuntime::ins();
    rt.record(
        "nim_client_login",
        Args().text(appKey).text(account).text(password).text(jsonExtension).fn(cb).ptr(userData));
    // The state turns to logging in before any step is answered, so a nim_client_get_login_state
    // call made in between reports 2; a null account becomes "" as the self account.
    ClientState::ins().setLoginState(ClientState::kLoggingIn);
    MessageStore::ins().setSelfAccount(account ? account : "");
    // Each step first moves the login state and only then reaches the callback, so the callback
    // reads the state of its own step; the steps are followed even without a callback.
    rt.answer("nim_client_login", loginSteps(false), [cb, userData](const Reply& r) {
        ClientState::ins().followLoginStep(r.json);
        if (cb) {
            cb(r.jsonText(), userData);
        }
    });
}

NIM_EXPORT void nim_client_logout(int logoutType, const char* jsonExtension,
                                  nim_json_transport_cb_func cb, const void* userData) {
    auto& rt = StandInRuntime::ins();
    rt.record("nim_client_logout", Args().num(logoutType).text(jsonExtension).fn(cb).ptr(userData));
    // The state turns to logged out only when this answer is delivered, not at the call; until
    // then nim_client_get_login_state reports the state from before.
    rt.answer("nim_client_logout", {Reply::of(200, R"({"err_code":200})")},
              [cb, userData](const Reply& r) {
                  ClientState::ins().setLoginState(ClientState::kLoggedOut);
                  if (cb) {
                      cb(r.jsonText(), userData);
                  }
              });
}

// Logs in again; the steps come through the automatic-relogin registration.
NIM_EXPORT void nim_client_relogin(const char* jsonExtension) {
    auto& rt = StandInRuntime::ins();
    rt.record("nim_client_relogin", Args().text(jsonExtension));
    ClientState::ins().setLoginState(ClientState::kLoggingIn);
    // Passed true as relogin; with no callback of its own, the steps move the login state only
    // through the observer of the auto-relogin registration.
    rt.answer("nim_client_relogin", loginSteps(true),
              throughRegistration("nim_client_reg_auto_relogin_cb"));
}

// The result comes through the kick-other-client registration.
NIM_EXPORT void nim_client_kick_other_client(const char* request) {
    auto& rt = StandInRuntime::ins();
    rt.record("nim_client_kick_other_client", Args().text(request));
    Json::Value result(Json::objectValue);
    result["err_code"] = 200;
    result["device_ids"] = Json::Value(Json::arrayValue);
    // A null request is parsed as "". The sent "device_ids" are echoed only when the request is an
    // object holding an array there; for {"device_ids":["a"]} the answer is
    // {"err_code":200,"device_ids":["a"]}, otherwise the array stays empty.
    const Json::Value sent = ClientState::parse(request ? request : "");
    if (sent.isObject() && sent["device_ids"].isArray()) {
        result["device_ids"] = sent["device_ids"];
    }
    rt.answer("nim_client_kick_other_client", {Reply::of(200, compact(result))},
              throughRegistration("nim_client_reg_kickout_other_client_cb"));
}

NIM_EXPORT void nim_client_set_multiport_push_config(const char* config, const char* jsonExtension,
                                                     nim_code_json_ext_cb_func cb,
                                                     const void* userData) {
    auto& rt = StandInRuntime::ins();
    rt.record("nim_client_set_multiport_push_config",
              Args().text(config).text(jsonExtension).fn(cb).ptr(userData));
    const std::string asked = config ? config : "";
    // The answer echoes the config as given; on code 200 its "switch_open" becomes the push
    // switch, e.g. {"switch_open":2} sets it off. The answer is scheduled even without a callback,
    // so the switch still follows.
    rt.answer("nim_client_set_multiport_push_config", {Reply::of(200, asked)},
              [cb, userData](const Reply& r) {
                  if (r.code == 200) {
                      ClientState::ins().followPushConfig(r.json);
                  }
                  if (cb) {
                      cb(r.code, r.jsonText(), r.ext.c_str(), userData);
                  }
              });
}

NIM_EXPORT void nim_client_get_multiport_push_config(const char* jsonExtension,
                                                     nim_code_json_ext_cb_func cb,
                                                     const void* userData) {
    auto& rt = StandInRuntime::ins();
    rt.record("nim_client_get_multiport_push_config",
              Args().text(jsonExtension).fn(cb).ptr(userData));
    Json::Value state(Json::objectValue);
    // The switch is read at the call, not at delivery, so a set whose answer lands in between is
    // not reflected in this reply.
    state["switch_open"] = ClientState::ins().pushSwitch();
    if (cb) {
        rt.answer(
            "nim_client_get_multiport_push_config", {Reply::of(200, compact(state))},
            [cb, userData](const Reply& r) { cb(r.code, r.jsonText(), r.ext.c_str(), userData); });
    }
}

NIM_EXPORT void nim_client_reg_disconnect_cb(const char* jsonExtension,
                                             nim_json_transport_cb_func cb, const void* userData) {
    registerJson("nim_client_reg_disconnect_cb", jsonExtension, cb, userData);
}

NIM_EXPORT void nim_client_reg_kickout_cb(const char* jsonExtension, nim_json_transport_cb_func cb,
                                          const void* userData) {
    // The observer marks the client logged out before the registered callback sees the kick-out.
    registerJson("nim_client_reg_kickout_cb", jsonExtension, cb, userData,
                 [](const Reply&) { ClientState::ins().setLoginState(ClientState::kLoggedOut); });
}

NIM_EXPORT void nim_client_reg_kickout_other_client_cb(const char* jsonExtension,
                                                       nim_json_transport_cb_func cb,
                                                       const void* userData) {
    registerJson("nim_client_reg_kickout_other_client_cb", jsonExtension, cb, userData);
}

NIM_EXPORT void nim_client_reg_multispot_login_notify_cb(const char* jsonExtension,
                                                         nim_json_transport_cb_func cb,
                                                         const void* userData) {
    registerJson("nim_client_reg_multispot_login_notify_cb", jsonExtension, cb, userData);
}

NIM_EXPORT void nim_client_reg_auto_relogin_cb(const char* jsonExtension,
                                               nim_json_transport_cb_func cb,
                                               const void* userData) {
    registerJson("nim_client_reg_auto_relogin_cb", jsonExtension, cb, userData, &followLoginStep);
}

NIM_EXPORT void nim_client_reg_sync_multiport_push_config_cb(const char* jsonExtension,
                                                             nim_code_json_ext_cb_func cb,
                                                             const void* userData) {
    // Built by hand as its callback takes a code and an extension text besides the JSON. The push
    // switch follows a 200 event only when a callback is registered, since deliver stays empty
    // otherwise.
    auto& rt = StandInRuntime::ins();
    const char* regFn = "nim_client_reg_sync_multiport_push_config_cb";
    rt.record(regFn, Args().text(jsonExtension).fn(cb).ptr(userData));
    StandInRuntime::Deliver deliver;
    if (cb) {
        deliver = [cb, userData](const Reply& r) {
            if (r.code == 200) {
                ClientState::ins().followPushConfig(r.json);
            }
            cb(r.code, r.jsonText(), r.ext.c_str(), userData);
        };
    }
    rt.registerHandler(regFn, deliver);
}

#endif  // NIM_STANDIN_LEAN
