#include "ModHub.h"

#include <string>

#include "Component.h"
#include "Registry.h"
#include "platform/windows.h"

namespace {

// Built at load time and destroyed at unload, as every user expects the tables
// to exist before its first call.
Registry registry;

// The optional components, in the order they are started.
const std::wstring kComponentLibraries[] = {L"update.dll", L"audio.dll"};

using GetComponentFunc = Component* (*)();

}  // namespace

extern "C" {

void StartComponent() {
    for (const std::wstring& library : kComponentLibraries) {
        // A component that is absent or offers nothing is simply not started;
        // its library, once loaded, stays loaded with the component it runs.
        HMODULE module = LoadLibraryW(library.c_str());
        if (!module) {
            continue;
        }
        const auto getComponent =
            reinterpret_cast<GetComponentFunc>(GetProcAddress(module, "GetComponent"));
        if (!getComponent) {
            continue;
        }
        if (Component* component = getComponent()) {
            component->start();
        }
    }
}

// A null name is treated as a name nobody registered.

void* GetCoreInstance(const char* name) {
    return name ? registry.getCoreInstance(name) : nullptr;
}

void AddCreateInstanceFunc(const char* name, std::function<void*()> creator) {
    if (name) {
        registry.addCreateInstanceFunc(name, std::move(creator));
    }
}

void AddNotifyInstance(const char* listName, const char* creatorName) {
    if (listName && creatorName) {
        registry.addNotifyInstance(listName, creatorName);
    }
}

void ActiveNotifyInstance(const char* listName) {
    if (listName) {
        registry.activeNotifyInstance(listName);
    }
}

void AddInterface(const char* name, void* iface) {
    if (name) {
        registry.addInterface(name, iface);
    }
}

void* GetInterface(const char* name, int index) {
    return name ? registry.getInterface(name, index) : nullptr;
}

int GetInterfaceCount(const char* name) {
    return name ? registry.getInterfaceCount(name) : 0;
}

void RemoveInterface(const char* name, void* iface) {
    if (name) {
        registry.removeInterface(name, iface);
    }
}

}  // extern "C"
