/*
 * Keeps creators, notify lists and interface lists in std::map tables. Only the add methods use
 * operator[], so every lookup goes through find and leaves the tables unchanged for an unknown
 * name. activeNotifyInstance resolves each listed name through getCoreInstance and drops the
 * objects. Both walk copies, so a creator that registers something while it runs cannot disturb
 * the walk.
 */
#include "Registry.h"

#include <algorithm>

void* Registry::getCoreInstance(const std::string& name) const {
    const auto it = creators_.find(name);
    // A creator that is stored but empty counts as missing, so it is never called.
    if (it == creators_.end() || !it->second) {
        return nullptr;
    }
    // Call a copy: a creator may register a replacement for itself while it runs.
    const Creator creator = it->second;
    return creator();
}

void Registry::addCreateInstanceFunc(const std::string& name, Creator creator) {
    creators_[name] = std::move(creator);
}

void Registry::addNotifyInstance(const std::string& listName, const std::string& creatorName) {
    // Duplicates are kept and the creator name is not checked, so a name added twice is called
    // twice on activation.
    notifyLists_[listName].push_back(creatorName);
}

void Registry::activeNotifyInstance(const std::string& listName) const {
    const auto it = notifyLists_.find(listName);
    if (it == notifyLists_.end()) {
        return;
    }
    // Walk a copy: a creator may add to this list while it runs.
    const std::vector<std::string> creatorNames = it->second;
    for (const std::string& creatorName : creatorNames) {
        getCoreInstance(creatorName);
    }
}

void Registry::addInterface(const std::string& name, void* iface) {
    interfaces_[name].push_back(iface);
}

void* Registry::getInterface(const std::string& name, int index) const {
    const auto it = interfaces_.find(name);
    if (it == interfaces_.end() || index < 0 ||
        static_cast<std::size_t>(index) >= it->second.size()) {
        return nullptr;
    }
    return it->second[static_cast<std::size_t>(index)];
}

int Registry::getInterfaceCount(const std::string& name) const {
    const auto it = interfaces_.find(name);
    return it == interfaces_.end() ? 0 : static_cast<int>(it->second.size());
}

void Registry::removeInterface(const std::string& name, void* iface) {
    const auto it = interfaces_.find(name);
    if (it == interfaces_.end()) {
        return;
    }
    std::vector<void*>& entries = it->second;
    // Only the first equal pointer is erased; later copies keep their places.
    const auto entry = std::find(entries.begin(), entries.end(), iface);
    if (entry != entries.end()) {
        entries.erase(entry);
    }
}
