#include "chatroom/SDKInstance.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "chatroom/ChatRoomConvert.h"
#include "sdk/NameCache.h"

namespace nim_chatroom {

namespace {

const char kFileName[] = "nim_chatroom.dll";

// Process-wide state of the chat-room loader, apart from the IM loader's; never
// destroyed, so a runtime thread calling back during exit still finds it.
nim::NameCache& cache() {
    static auto* names = new nim::NameCache;
    return *names;
}

struct DoCallbackHookState {
    std::mutex mutex;
    void* address = nullptr;
    SDKInstance::DoCallback hook;
};

DoCallbackHookState& doCallback() {
    static auto* state = new DoCallbackHookState;
    return *state;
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

bool SDKInstance::Load(const char* dir) {
    const std::string path = std::string(dir ? dir : "") + kFileName;
    std::wstring widePath;
    Utf8ToWide(path.c_str(), path.size(), widePath);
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

void SDKInstance::Unload() {
    {
        std::lock_guard<std::mutex> lock(doCallback().mutex);
        doCallback().hook = nullptr;
        doCallback().address = nullptr;
    }
    cache().SetGetter(nullptr);
    cache().Clear();
    if (module_) {
        FreeLibrary(module_);
        module_ = nullptr;
    }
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

}  // namespace nim_chatroom
