#include "sdk/NameCache.h"

namespace nim {

void* NameCache::Resolve(const std::string& name) {
    Getter getter;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = names_.find(name);
        if (it != names_.end()) {
            return it->second;
        }
        getter = getter_;
    }
    void* address = getter ? getter(name) : nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    // A racing thread may have stored the name first; both asked the same module.
    return names_.emplace(name, address).first->second;
}

void NameCache::SetGetter(Getter getter) {
    std::lock_guard<std::mutex> lock(mutex_);
    getter_ = std::move(getter);
}

void NameCache::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    names_.clear();
}

}  // namespace nim
