#pragma once

#include <json/json.h>

#include <atomic>
#include <mutex>
#include <string>

#include "JsonKit.h"
#include "StandInRuntime.h"

// What the stand-in IM runtime knows of its client: the login state that
// "nim_client_get_login_state" reports, the multi-device push switch and the
// version text. A test reset returns all of it to the state after start-up.
class ClientState {
public:
    enum LoginState { kLoggedIn = 1, kLoggingIn = 2, kLoggedOut = 3 };
    // 1 pushes to the other devices while this one is online, 2 does not.
    enum PushSwitch { kPushOn = 1, kPushOff = 2 };

    static constexpr const char* kVersion = "1.0.0-standin";

    // Reply tasks on the runtime's callback thread read and set the state: it
    // goes when the runtime does, after that thread has stopped.
    static ClientState& ins() {
        static ClientState* state = new ClientState;
        return *state;
    }

    int loginState() const { return loginState_; }
    void setLoginState(LoginState state) { loginState_ = state; }

    // Follows one login or relogin step: logged in after step 3 with 200,
    // logged out after a failure, logging in otherwise.
    void followLoginStep(const std::string& json) {
        const Json::Value v = parse(json);
        const int code = v.isObject() && v["err_code"].isInt() ? v["err_code"].asInt() : 0;
        const int step = v.isObject() && v["login_step"].isInt() ? v["login_step"].asInt() : 0;
        if (code != 200) {
            loginState_ = kLoggedOut;
        } else {
            loginState_ = step == 3 ? kLoggedIn : kLoggingIn;
        }
    }

    int pushSwitch() const { return pushSwitch_; }
    // Takes "switch_open" of a config text; anything else leaves the switch.
    void followPushConfig(const std::string& json) {
        const Json::Value v = parse(json);
        if (v.isObject() && v["switch_open"].isInt()) {
            pushSwitch_ = v["switch_open"].asInt();
        }
    }

    // Keeps the text handed out by "nim_client_version" alive for the caller.
    const char* keepVersion(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex_);
        version_ = text;
        return version_.c_str();
    }

    static Json::Value parse(const std::string& json) { return standin::parse(json.c_str()); }

private:
    ClientState() {
        StandInRuntime::ins().addReleaseHook([this] { delete this; });
        StandInRuntime::ins().addResetHook([this] {
            loginState_ = kLoggedOut;
            pushSwitch_ = kPushOn;
        });
    }

    std::atomic<int> loginState_{kLoggedOut};
    std::atomic<int> pushSwitch_{kPushOn};
    std::mutex mutex_;
    std::string version_;
};
