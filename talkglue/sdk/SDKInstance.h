#pragma once

#include <platform/windows.h>

#include <functional>
#include <string>

namespace nim {

// Loader of the IM runtime "nim.dll". Every wrapper family of the IM half of
// the binding reaches the runtime only through names resolved here. The name
// cache, the getter and the docallback hook are process-wide; the instance
// pointer is created by Client::Init and deleted by the clean-ups.
class SDKInstance {
public:
    using DoCallback = std::function<void(const std::function<void()>&)>;

    SDKInstance();
    virtual ~SDKInstance();
    SDKInstance(const SDKInstance&) = delete;
    SDKInstance& operator=(const SDKInstance&) = delete;

    // Loads dir + fileName (plain concatenation: dir is "" or ends in '/').
    bool Load(const char* dir, const char* fileName);
    // Forgets everything resolved and frees the library; FreeLibrary's result,
    // 0 when nothing was loaded.
    int Unload();
    // Keeps "nim_sdk_docallback_async" once the client is initialised.
    void KeepDoCallback();

    // Address of an exported function, or null. Every name asked since the last
    // Unload is remembered, missing ones included.
    static void* Resolve(const std::string& name);

    // The one process-wide loader (null when the client is not initialised).
    static SDKInstance* Instance();
    static void SetInstance(SDKInstance* instance);

    // The kept docallback hook; empty before KeepDoCallback and after Unload.
    static DoCallback DoCallbackHook();

private:
    HMODULE module_ = nullptr;
};

}  // namespace nim
