#pragma once

#include <platform/windows.h>

#include <functional>
#include <string>

namespace nim_chatroom {

// Loader of the chat-room runtime "nim_chatroom.dll". It has the shape of the
// IM loader but its own name cache, getter and docallback hook: the chat-room
// half shares nothing with the IM half at run time. ChatRoom::Init creates the
// one instance and ChatRoom::Cleanup deletes it.
class SDKInstance {
public:
    using DoCallback = std::function<void(const std::function<void()>&)>;

    SDKInstance();
    virtual ~SDKInstance();
    SDKInstance(const SDKInstance&) = delete;
    SDKInstance& operator=(const SDKInstance&) = delete;

    // Loads dir + "nim_chatroom.dll" (plain concatenation: dir is "" or ends in '/').
    bool Load(const char* dir);
    // Empties the hook and the getter, forgets every name and frees the library.
    void Unload();
    // Keeps the runtime's "nim_sdk_docallback_async" unless a hook is kept already.
    void KeepDoCallback();

    // Address of an exported function, or null; missing names are remembered too.
    static void* Resolve(const std::string& name);

    // The one process-wide loader (null when the chat-room SDK is not initialised).
    static SDKInstance* Instance();
    static void SetInstance(SDKInstance* instance);

    // The kept docallback hook; empty before KeepDoCallback and after Unload.
    static DoCallback DoCallbackHook();

private:
    HMODULE module_ = nullptr;
};

}  // namespace nim_chatroom
