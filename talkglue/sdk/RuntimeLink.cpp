/*
 * Loads and frees the runtime library and feeds the name cache a GetProcAddress getter bound to
 * that module. It also keeps the runtime's docallback function as a hook that posts a heap copy of
 * a task, which runTask later runs and deletes. Unload drops the hook first, then the getter and
 * the names, and only then frees the library.
 */
#include "sdk/RuntimeLink.h"

#include <memory>

namespace nim::detail {

namespace {

using DoCallbackTask = void (*)(const void* userData);
using DoCallbackFn = void (*)(DoCallbackTask task, const void* userData);

// Runs a task the runtime hands back on its own thread.
void runTask(const void* userData) {
    // Takes ownership of the copy the hook allocated, so it is deleted after running, and also
    // when it is empty.
    std::unique_ptr<const std::function<void()>> task(
        static_cast<const std::function<void()>*>(userData));
    if (task && *task) {
        (*task)();
    }
}

}  // namespace

HMODULE RuntimeLink::Load(const std::wstring& widePath) {
    HMODULE module = LoadLibraryW(widePath.c_str());
    if (!module) {
        return nullptr;
    }
    names_.SetGetter([module](const std::string& name) {
        return reinterpret_cast<void*>(GetProcAddress(module, name.c_str()));
    });
    return module;
}

int RuntimeLink::Unload(HMODULE module) {
    {
        std::lock_guard<std::mutex> lock(hookMutex_);
        hook_ = nullptr;
    }
    names_.SetGetter(nullptr);
    names_.Clear();
    return module ? FreeLibrary(module) : 0;
}

void RuntimeLink::KeepDoCallback() {
    std::lock_guard<std::mutex> lock(hookMutex_);
    if (hook_) {
        return;
    }
    // The hook is built only when the runtime exports the name; otherwise it stays empty and a
    // later KeepDoCallback tries again.
    if (void* address = names_.Resolve("nim_sdk_docallback_async")) {
        auto fn = reinterpret_cast<DoCallbackFn>(address);
        hook_ = [fn](const std::function<void()>& task) {
            fn(&runTask, new std::function<void()>(task));
        };
    }
}

RuntimeLink::DoCallback RuntimeLink::DoCallbackHook() {
    std::lock_guard<std::mutex> lock(hookMutex_);
    return hook_;
}

}  // namespace nim::detail
