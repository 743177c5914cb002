#pragma once

#include <platform/windows.h>

#include <functional>
#include <mutex>
#include <string>

#include "sdk/NameCache.h"

namespace nim::detail {

// What a loader keeps of the runtime it loaded: the name cache with its getter
// and the docallback hook. The IM and the chat-room loaders each own one, so
// the two halves share nothing at run time; both are never destroyed, so a
// runtime thread calling back during exit still finds them.
class RuntimeLink {
public:
    using DoCallback = std::function<void(const std::function<void()>&)>;

    // Loads the library at widePath and installs the getter; null on failure
    // (nothing else changes then).
    HMODULE Load(const std::wstring& widePath);
    // Empties the hook and the getter, forgets every name, then frees module
    // when it is not null; FreeLibrary's result, 0 when nothing was loaded.
    int Unload(HMODULE module);
    // Resolves "nim_sdk_docallback_async" and keeps it unless a hook is kept.
    void KeepDoCallback();
    DoCallback DoCallbackHook();

    void* Resolve(const std::string& name) { return names_.Resolve(name); }
    void ClearNames() { names_.Clear(); }

private:
    NameCache names_;
    std::mutex hookMutex_;
    DoCallback hook_;
};

}  // namespace nim::detail
