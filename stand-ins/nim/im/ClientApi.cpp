// "nim_client_*" functions of the stand-in IM runtime.
#include <atomic>

#include "NimExport.h"
#include "StandInRuntime.h"

namespace {
std::atomic<bool> initialised{false};
}

NIM_EXPORT bool nim_client_init(const char* appDataDir, const char* appInstallDir,
                                const char* json) {
    auto& rt = StandInRuntime::ins();
    rt.record("nim_client_init", Args().text(appDataDir).text(appInstallDir).text(json));
    const bool ok = rt.result("nim_client_init", true).asBool();
    initialised = ok;
    return ok;
}

NIM_EXPORT void nim_client_cleanup(const char* jsonExtension) {
    StandInRuntime::ins().record("nim_client_cleanup", Args().text(jsonExtension));
    initialised = false;
}

#ifndef NIM_STANDIN_LEAN
// Left out of the lean runtime, which answers only start-up and clean-up.

NIM_EXPORT void nim_client_logout(int logoutType, const char* jsonExtension,
                                  nim_json_transport_cb_func cb, const void* userData) {
    auto& rt = StandInRuntime::ins();
    rt.record("nim_client_logout", Args().num(logoutType).text(jsonExtension).fn(cb).ptr(userData));
    if (cb) {
        rt.answer("nim_client_logout", {Reply::of(200, R"({"err_code":200})")},
                  [cb, userData](const Reply& r) { cb(r.jsonText(), userData); });
    }
}

NIM_EXPORT void nim_client_reg_kickout_cb(const char* jsonExtension, nim_json_transport_cb_func cb,
                                          const void* userData) {
    auto& rt = StandInRuntime::ins();
    rt.record("nim_client_reg_kickout_cb", Args().text(jsonExtension).fn(cb).ptr(userData));
    StandInRuntime::Deliver deliver;
    if (cb) {
        deliver = [cb, userData](const Reply& r) { cb(r.jsonText(), userData); };
    }
    rt.registerHandler("nim_client_reg_kickout_cb", deliver);
}

#endif  // NIM_STANDIN_LEAN
