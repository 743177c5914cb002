#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace nim {

// Function names resolved against a loaded runtime, the missing ones included,
// so that a name is asked of the library at most once per load. Shared by the
// runtime's callback threads and the caller's thread, hence the lock.
class NameCache {
public:
    using Getter = std::function<void*(const std::string&)>;

    void* Resolve(const std::string& name);
    void SetGetter(Getter getter);
    void Clear();

private:
    std::mutex mutex_;
    Getter getter_;
    std::map<std::string, void*> names_;
};

}  // namespace nim
