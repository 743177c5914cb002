#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "sdk/NIMResCode.h"

namespace nim {

// A step of the runtime's proxy detection, as the runtime numbers it.
using NIMProxyDetectStep = int;
// The kind of an exception inside the runtime, as the runtime numbers it.
using NIMSDKException = int;

// The runtime's global services: memory it allocated for the caller, the
// network proxy, its cache files, its own diagnostics and exception reports.
class Global {
public:
    struct CachedFileInfo;

    using DetectProxyCallback = std::function<void(bool networkConnect, NIMProxyDetectStep step,
                                                   const std::string& jsonExtension)>;
    using DeleteSDKCacheFileCallback = std::function<void(NIMResCode)>;
    using GetSDKCachedFileInfoCallback = std::function<void(NIMResCode, const CachedFileInfo&)>;
    using SDKFeedbackCallback = std::function<void(NIMResCode)>;
    using ExceptionReportCallback =
        std::function<void(NIMSDKException exception, const std::string& log)>;

    // Give back a text or buffer that the runtime allocated for the caller.
    static void FreeStrBuf(char* str);
    static void FreeBuf(void* data);

    static void SetProxy(int type, const std::string& host, int port, const std::string& user,
                         const std::string& password);
    static void DetectProxy(int type, const std::string& host, int port, const std::string& user,
                            const std::string& password, const DetectProxyCallback& callback);

    // The runtime may call these two back again, so their callback copies are kept.
    static void DeleteSDKCacheFile(const std::string& loginId, const std::string& fileType,
                                   std::int64_t endTime, const std::string& jsonExtension,
                                   const DeleteSDKCacheFileCallback& callback);
    static void SDKFeedback(const std::string& url, const std::string& jsonExtension,
                            const SDKFeedbackCallback& callback);
    // The callback is called only when the runtime's answer is a JSON object.
    static void GetSDKCachedFileInfo(const std::string& loginId, const std::string& fileType,
                                     std::int64_t endTime, const std::string& jsonExtension,
                                     const GetSDKCachedFileInfoCallback& callback);

    // Each registration keeps its own copy of the callback for good.
    static void RegExceptionReportCb(const ExceptionReportCallback& callback,
                                     const std::string& jsonExtension = "");
};

}  // namespace nim

#include "sdk/CachedFileInfo.h"
