#include "sdk/NameCache.h"

namespace nim {

void* NameCache::Resolve(const std::string& name) {
    std::shared_lock<std::shared_mutex> use(use_);
    {
        std::lock_guard<std::mutex> lock(namesMutex_);
        auto it = names_.find(name);
        if (it != names_.end()) {
            return it->second;
        }
    }
    void* address = getter_ ? getter_(name) : nullptr;
    std::lock_guard<std::mutex> lock(namesMutex_);
    // A racing lookup may have stored the name first; both asked the same module.
    return names_.emplace(name, address).first->second;
}

void NameCache::SetGetter(Getter getter) {
    std::unique_lock<std::shared_mutex> use(use_);
    getter_ = std::move(getter);
}

void NameCache::Clear() {
    std::unique_lock<std::shared_mutex> use(use_);
    std::lock_guard<std::mutex> lock(namesMutex_);
    names_.clear();
}

}  // namespace nim
