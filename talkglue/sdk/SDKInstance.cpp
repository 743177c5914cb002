/*
 * Binds the IM loader to one process-wide RuntimeLink and an atomic instance pointer. The static
 * Resolve and DoCallbackHook therefore work without any instance, while Load and Unload add only
 * the module handle.
 */
#include "sdk/SDKInstance.h"

#include <atomic>

#include "sdk/Convert.h"
#include "sdk/RuntimeLink.h"

namespace nim {

namespace {

detail::RuntimeLink& link() {
    static auto* runtime = new detail::RuntimeLink;
    return *runtime;
}

std::atomic<SDKInstance*> instance{nullptr};

}  // namespace

SDKInstance::SDKInstance() = default;

SDKInstance::~SDKInstance() {
    // Destroying a loader only forgets the cached names; the library stays loaded and the hook
    // stays in place until Unload.
    link().ClearNames();
}

bool SDKInstance::Load(const char* dir, const char* fileName) {
    const std::string path = SafeString(dir) + SafeString(fileName);
    module_ = link().Load(Utf8ToUtf16(path));
    return module_ != nullptr;
}

int SDKInstance::Unload() {
    const int result = link().Unload(module_);
    module_ = nullptr;
    return result;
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

}  // namespace nim
