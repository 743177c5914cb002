#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The three tables behind the exports: creators, notify lists of creator names
// and lists of interface pointers, each keyed by exact byte-string name.
// Looking a name up never adds it.
class Registry {
public:
    using Creator = std::function<void*()>;

    void* getCoreInstance(const std::string& name) const;
    void addCreateInstanceFunc(const std::string& name, Creator creator);

    void addNotifyInstance(const std::string& listName, const std::string& creatorName);
    void activeNotifyInstance(const std::string& listName) const;

    void addInterface(const std::string& name, void* iface);
    void* getInterface(const std::string& name, int index) const;
    int getInterfaceCount(const std::string& name) const;
    void removeInterface(const std::string& name, void* iface);

    std::size_t creatorCount() const { return creators_.size(); }
    std::size_t notifyListCount() const { return notifyLists_.size(); }
    std::size_t interfaceListCount() const { return interfaces_.size(); }

private:
    std::map<std::string, Creator> creators_;
    std::map<std::string, std::vector<std::string>> notifyLists_;
    std::map<std::string, std::vector<void*>> interfaces_;
};
