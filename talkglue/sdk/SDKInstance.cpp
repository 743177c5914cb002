#include "sdk/SDKInstance.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "sdk/Convert.h"
#include "sdk/NameCache.h"

namespace nim {

namespace {

// Process-wide state of the loader; never destroyed, so that a runtime thread
// still calling back while the process exits finds it intact.
NameCache& cache() {
    static auto* names = new NameCache;
    return *names;
}

struct DoCallbackHook {
    std::mutex mutex;
    void* address = nullptr;
    SDKInstance::DoCallback hook;
};

DoCallbackHook& doCallback() {
    static auto* hook = new DoCallbackHook;
    return *hook;
}

std::atomic<SDKInstance*> instance{nullptr};

using DoCallbackTask = void (*)(const void* userData);
using DoCallbackFn = void (*)(DoCallbackTask task, const void* userData);

// Runs a task the runtime hands back on its own thread.
void runTask(const void* userData) {
    std::unique_ptr<const std::function<void()>> task(
        static_cast<const std::function<void()>*>(userData));
    if (task && *task) {
        (*task)();
    }
}

}  // namespace

SDKInstance::SDKInstance() = default;

SDKInstance::~SDKInstance() {
    cache().Clear();
}

bool SDKInstance::Load(const char* dir, const char* fileName) {
    const std::string path = std::string(SafeString(dir)) + SafeString(fileName);
    const std::wstring widePath = Utf8ToUtf16(path);
    module_ = LoadLibraryW(widePath.c_str());
    if (!module_) {
        return false;
    }
    HMODULE module = module_;
    cache().SetGetter([module](const std::string& name) {
        return reinterpret_cast<void*>(GetProcAddress(module, name.c_str()));
    });
    return true;
}

int SDKInstance::Unload() {
    {
        std::lock_guard<std::mutex> lock(doCallback().mutex);
        doCallback().hook = nullptr;
        doCallback().address = nullptr;
    }
    cache().SetGetter(nullptr);
    cache().Clear();
    if (!module_) {
        return 0;
    }
    const int result = FreeLibrary(module_);
    module_ = nullptr;
    return result;
}

void SDKInstance::KeepDoCallback() {
    std::lock_guard<std::mutex> lock(doCallback().mutex);
    if (doCallback().hook) {
        return;
    }
    void* address = Resolve("nim_sdk_docallback_async");
    doCallback().address = address;
    if (address) {
        auto fn = reinterpret_cast<DoCallbackFn>(address);
        doCallback().hook = [fn](const std::function<void()>& task) {
            fn(&runTask, new std::function<void()>(task));
        };
    }
}

void* SDKInstance::Resolve(const std::string& name) {
    return cache().Resolve(name);
}

SDKInstance* SDKInstance::Instance() {
    return instance.load();
}

void SDKInstance::SetInstance(SDKInstance* sdk) {
    instance.store(sdk);
}

SDKInstance::DoCallback SDKInstance::DoCallbackHook() {
    std::lock_guard<std::mutex> lock(doCallback().mutex);
    return doCallback().hook;
}

}  // namespace nim
