/*
 * Forwards the Global services to the runtime's C functions: each call gives ImCall the function's
 * exported name and a function-pointer type matching its signature. Calls that report back also
 * pass the caller's std::function and a C trampoline from the anonymous namespace. The trampoline
 * turns the runtime's C arguments into C++ ones (a null text into "", a JSON text into a record)
 * before the stored callback sees them. One-shot requests pair CallAsync with RunOnce or Release,
 * and calls whose callback may fire again pair CallKept with RunKept.
 */
#include "sdk/Global.h"

#include "sdk/CallPattern.h"
#include "sdk/JsonField.h"
#include "sdk/SDKInstance.h"

namespace nim {

namespace {

using namespace detail;
using ImCall = CallPattern<SDKInstance>;

using CodeCb = void (*)(int code, const void* userData);
using JsonCb = void (*)(const char* json, const void* userData);
using DetectCb = void (*)(bool connected, int step, const char* ext, const void* userData);
using ExceptionCb = void (*)(int exception, const char* log, const void* userData);

using FreeStrFn = void (*)(char* str);
using FreeBufFn = void (*)(void* data);
using SetProxyFn = void (*)(int type, const char* host, int port, const char* user,
                            const char* password);
using DetectProxyFn = void (*)(int type, const char* host, int port, const char* user,
                               const char* password, DetectCb cb, const void* userData);
using CacheFileFn = void (*)(const char* loginId, const char* fileType, std::int64_t endTime,
                             const char* jsonExtension, CodeCb cb, const void* userData);
using CacheInfoFn = void (*)(const char* loginId, const char* fileType, std::int64_t endTime,
                             const char* jsonExtension, JsonCb cb, const void* userData);
using FeedbackFn = void (*)(const char* url, const char* jsonExtension, CodeCb cb,
                            const void* userData);
using RegExceptionFn = void (*)(const char* jsonExtension, ExceptionCb cb, const void* userData);

// Runs the detect callback once with the runtime's connect flag and step; a null extension text
// reaches it as an empty string.
void onDetectProxy(bool connected, int step, const char* ext, const void* userData) {
    RunOnce<Global::DetectProxyCallback>(userData, connected, step, SafeString(ext));
}

// F is the std::function type stored behind userData; the result code is passed on exactly as the
// runtime gave it.
template <class F>
void onKeptCode(int code, const void* userData) {
    RunKept<F>(userData, code);
}

// Only a JSON object is answered: it is read into a CachedFileInfo and the callback gets 200 with
// it. An unparsable text, a non-object or a null text goes to Release instead, so the caller's
// callback never runs.
void onCachedFileInfo(const char* json, const void* userData) {
    using F = Global::GetSDKCachedFileInfoCallback;
    Json::Value value;
    if (ParseJsonValue(SafeString(json), value) && value.isObject()) {
        Global::CachedFileInfo info;
        info.FromJsonValue(value);
        // The code 200 is supplied here because the JsonCb signature carries no result code.
        RunOnce<F>(userData, 200, info);
    } else {
        Release<F>(userData);
    }
}

// Kept trampoline, as one registration can report many exceptions; a null log reaches the callback
// as an empty string.
void onException(int exception, const char* log, const void* userData) {
    RunKept<Global::ExceptionReportCallback>(userData, exception, SafeString(log));
}

}  // namespace

// The texts and the buffers go to two distinct runtime functions, so each must go back through its
// own one.
void Global::FreeStrBuf(char* str) {
    ImCall::Call<FreeStrFn>("nim_global_free_str_buf", str);
}

void Global::FreeBuf(void* data) {
    ImCall::Call<FreeBufFn>("nim_global_free_buf", data);
}

// Texts are passed as the c_str pointers of the caller's strings, so an empty string arrives as ""
// and never as null.
void Global::SetProxy(int type, const std::string& host, int port, const std::string& user,
                      const std::string& password) {
    ImCall::Call<SetProxyFn>("nim_global_set_proxy", type, host.c_str(), port, user.c_str(),
                             password.c_str());
}

// A one-shot request: the callback is run through onDetectProxy and RunOnce when the runtime
// answers.
void Global::DetectProxy(int type, const std::string& host, int port, const std::string& user,
                         const std::string& password, const DetectProxyCallback& callback) {
    ImCall::CallAsync<DetectProxyFn>("nim_global_detect_proxy", callback, &onDetectProxy, type,
                                     host.c_str(), port, user.c_str(), password.c_str());
}

// endTime is passed through unchanged as a 64-bit value, and the answer reaches the callback as a
// bare code through onKeptCode.
void Global::DeleteSDKCacheFile(const std::string& loginId, const std::string& fileType,
                                std::int64_t endTime, const std::string& jsonExtension,
                                const DeleteSDKCacheFileCallback& callback) {
    ImCall::CallKept<CacheFileFn>("nim_global_del_sdk_cache_file_async", callback,
                                  &onKeptCode<DeleteSDKCacheFileCallback>, loginId.c_str(),
                                  fileType.c_str(), endTime, jsonExtension.c_str());
}

void Global::SDKFeedback(const std::string& url, const std::string& jsonExtension,
                         const SDKFeedbackCallback& callback) {
    ImCall::CallKept<FeedbackFn>("nim_global_sdk_feedback_async", callback,
                                 &onKeptCode<SDKFeedbackCallback>, url.c_str(),
                                 jsonExtension.c_str());
}

void Global::GetSDKCachedFileInfo(const std::string& loginId, const std::string& fileType,
                                  std::int64_t endTime, const std::string& jsonExtension,
                                  const GetSDKCachedFileInfoCallback& callback) {
    // Paired with onCachedFileInfo, which either runs the callback once or releases it without
    // calling it.
    ImCall::CallAsync<CacheInfoFn>("nim_global_get_sdk_cache_file_info_async", callback,
                                   &onCachedFileInfo, loginId.c_str(), fileType.c_str(), endTime,
                                   jsonExtension.c_str());
}

// The header defaults jsonExtension to "", so the runtime then gets an empty text, not null.
void Global::RegExceptionReportCb(const ExceptionReportCallback& callback,
                                  const std::string& jsonExtension) {
    // Not a holder: every registration passes a copy of its own, which the
    // runtime may call for as long as it keeps that registration.
    ImCall::CallKept<RegExceptionFn>("nim_global_reg_exception_report_cb", callback, &onException,
                                     jsonExtension.c_str());
}

}  // namespace nim
