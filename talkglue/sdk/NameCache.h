#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace nim {

// Function names resolved against a loaded runtime, the missing ones included,
// so that a name is asked of the library at most once per load. Shared by the
// runtime's callback threads and the caller's thread, hence the locks.
//
// A lookup holds `use_` shared from its cache miss until it has stored what it
// found; replacing the getter or forgetting the names takes it exclusively. An
// unload therefore waits for the lookups in progress, and no lookup that began
// before it can store an address of the freed library in the cache after it,
// or ask a freed module for a name. Lookups do not exclude each other (only
// the map has its own short lock), so a lookup blocked in the system loader
// never holds up another thread's lookup.
class NameCache {
public:
    using Getter = std::function<void*(const std::string&)>;

    void* Resolve(const std::string& name);
    void SetGetter(Getter getter);
    void Clear();

private:
    std::shared_mutex use_;
    std::mutex namesMutex_;
    Getter getter_;
    std::map<std::string, void*> names_;
};

}  // namespace nim
