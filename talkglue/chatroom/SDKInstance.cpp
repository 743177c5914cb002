/*
 * Every member forwards to one RuntimeLink held by link(), so the static Resolve and
 * DoCallbackHook reach the same name cache and hook as the instance that called Load. The instance
 * pointer is a separate atomic that SetInstance stores and Instance reads.
 */
#include "chatroom/SDKInstance.h"

#include <atomic>

#include "chatroom/ChatRoomConvert.h"
#include "sdk/RuntimeLink.h"

namespace nim_chatroom {

namespace {

const char kFileName[] = "nim_chatroom.dll";

// The chat-room loader's own link, apart from the IM loader's.
nim::detail::RuntimeLink& link() {
    // This is created on first use and never deleted, so the link stays usable even during static
    // destruction.
    static auto* runtime = new nim::detail::RuntimeLink;
    return *runtime;
}

std::atomic<SDKInstance*> instance{nullptr};

}  // namespace

SDKInstance::SDKInstance() = default;

SDKInstance::~SDKInstance() {
    link().ClearNames();
}

bool SDKInstance::Load(const char* dir) {
    // The path is plain concatenation: dir "bin/" gives "bin/nim_chatroom.dll", and a null dir
    // loads the bare file name.
    const std::string path = std::string(dir ? dir : "") + kFileName;
    std::wstring widePath;
    Utf8ToWide(path.c_str(), path.size(), widePath);
    module_ = link().Load(widePath);
    return module_ != nullptr;
}

void SDKInstance::Unload() {
    link().Unload(module_);
    module_ = nullptr;
}

void SDKInstance::KeepDoCallback() {
    link().KeepDoCallback();
}

void* SDKInstance::Resolve(const std::string& name) {
    return link().Resolve(name);
}

SDKInstance* SDKInstance::Instance() {
    return instance.load();
}

void SDKInstance::SetInstance(SDKInstance* sdk) {
    instance.store(sdk);
}

SDKInstance::DoCallback SDKInstance::DoCallbackHook() {
    return link().DoCallbackHook();
}

}  // namespace nim_chatroom
