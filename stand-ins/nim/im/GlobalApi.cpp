// "nim_global_*" and "nim_sdk_*" functions of the stand-in IM runtime.
#include "NimExport.h"
#include "StandInRuntime.h"

NIM_EXPORT void nim_global_free_str_buf(char* str) {
    // The pointer is recorded before freeBuffer gets it, so the record holds the address as it was
    // handed in.
    StandInRuntime::ins().record("nim_global_free_str_buf", Args().ptr(str));
    StandInRuntime::ins().freeBuffer(str);
}

NIM_EXPORT void nim_global_free_buf(void* data) {
    StandInRuntime::ins().record("nim_global_free_buf", Args().ptr(data));
    StandInRuntime::ins().freeBuffer(data);
}

#ifndef NIM_STANDIN_LEAN
// Left out of the lean runtime, which has only the free functions above.

using nim_global_code_cb_func = void (*)(int code, const void* userData);
using nim_global_detect_proxy_cb_func = void (*)(bool connected, int step, const char* ext,
                                                 const void* userData);
using nim_global_exception_report_cb_func = void (*)(int exception, const char* log,
                                                     const void* userData);

NIM_EXPORT void nim_global_set_proxy(int type, const char* host, int port, const char* user,
                                     const char* password) {
    // Only recorded; no proxy setting is kept, and nim_global_detect_proxy does not read one.
    StandInRuntime::ins().record("nim_global_set_proxy",
                                 Args().num(type).text(host).num(port).text(user).text(password));
}

// One reply: connected when its code is 200, the step in its "number", the
// extension text in its "ext".
NIM_EXPORT void nim_global_detect_proxy(int type, const char* host, int port, const char* user,
                                        const char* password, nim_global_detect_proxy_cb_func cb,
                                        const void* userData) {
    auto& rt = StandInRuntime::ins();
    rt.record("nim_global_detect_proxy",
              Args().num(type).text(host).num(port).text(user).text(password).fn(cb).ptr(userData));
    if (cb) {
        // The default reply has code 200, so the callback gets connected as true; the step is the
        // reply's number narrowed to int.
        rt.answer("nim_global_detect_proxy", {Reply::of(200, "")}, [cb, userData](const Reply& r) {
            cb(r.code == 200, static_cast<int>(r.number), r.ext.c_str(), userData);
        });
    }
}

NIM_EXPORT void nim_global_del_sdk_cache_file_async(const char* loginId, const char* fileType,
                                                    std::int64_t endTime, const char* jsonExtension,
                                                    nim_global_code_cb_func cb,
                                                    const void* userData) {
    auto& rt = StandInRuntime::ins();
    rt.record(
        "nim_global_del_sdk_cache_file_async",
        Args().text(loginId).text(fileType).num(endTime).text(jsonExtension).fn(cb).ptr(userData));
    if (cb) {
        // The callback gets only the reply's code and the caller's user data; without a callback
        // nothing is scheduled.
        rt.answer("nim_global_del_sdk_cache_file_async", {Reply::of(200, "")},
                  [cb, userData](const Reply& r) { cb(r.code, userData); });
    }
}

// By default an empty cache of the asked type.
NIM_EXPORT void nim_global_get_sdk_cache_file_info_async(const char* loginId, const char* fileType,
                                                         std::int64_t endTime,
                                                         const char* jsonExtension,
                                                         nim_json_transport_cb_func cb,
                                                         const void* userData) {
    auto& rt = StandInRuntime::ins();
    rt.record(
        "nim_global_get_sdk_cache_file_info_async",
        Args().text(loginId).text(fileType).num(endTime).text(jsonExtension).fn(cb).ptr(userData));
    // Without a callback it returns before building a reply, so nothing is scheduled.
    if (!cb) {
        return;
    }
    Json::Value info(Json::objectValue);
    info["file_type"] = fileType ? fileType : "";
    // Null ids become "", so loginId "u1" and fileType "res" give the path "nim/u1/res".
    info["file_path"] =
        std::string("nim/") + (loginId ? loginId : "") + "/" + info["file_type"].asString();
    info["file_count"] = 0;
    info["total_size"] = 0;
    Json::FastWriter writer;
    std::string text = writer.write(info);
    // Json::FastWriter ends its output with a newline; pop_back takes it off so the reply holds
    // the bare object text.
    text.pop_back();
    rt.answer("nim_global_get_sdk_cache_file_info_async", {Reply::of(200, text)},
              [cb, userData](const Reply& r) { cb(r.jsonText(), userData); });
}

NIM_EXPORT void nim_global_sdk_feedback_async(const char* url, const char* jsonExtension,
                                              nim_global_code_cb_func cb, const void* userData) {
    auto& rt = StandInRuntime::ins();
    rt.record("nim_global_sdk_feedback_async",
              Args().text(url).text(jsonExtension).fn(cb).ptr(userData));
    if (cb) {
        // Like the cache deletion, only the reply's code reaches the callback.
        rt.answer("nim_global_sdk_feedback_async", {Reply::of(200, "")},
                  [cb, userData](const Reply& r) { cb(r.code, userData); });
    }
}

// A fired report passes its "code" as the exception and its "json" as the log.
NIM_EXPORT void nim_global_reg_exception_report_cb(const char* jsonExtension,
                                                   nim_global_exception_report_cb_func cb,
                                                   const void* userData) {
    auto& rt = StandInRuntime::ins();
    rt.record("nim_global_reg_exception_report_cb",
              Args().text(jsonExtension).fn(cb).ptr(userData));
    StandInRuntime::Deliver deliver;
    if (cb) {
        // The reply's code is passed as the exception number and its JSON text as the log; a null
        // callback registers an empty Deliver.
        deliver = [cb, userData](const Reply& r) { cb(r.code, r.jsonText(), userData); };
    }
    rt.registerHandler("nim_global_reg_exception_report_cb", deliver);
}

#endif  // NIM_STANDIN_LEAN
