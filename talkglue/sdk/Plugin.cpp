/*
 * Asks the IM runtime for a chat room's enter data and hands the result code and text to the
 * caller's function. The request goes through the IM loader's call pattern, with a copy of the
 * caller's function passed as the runtime's user data and onRequestEnter as the C callback.
 */
#include "sdk/Plugin.h"

#include "sdk/CallPattern.h"
#include "sdk/Convert.h"
#include "sdk/SDKInstance.h"

namespace nim {

namespace {

using Runtime = detail::CallPattern<SDKInstance>;

using RequestEnterCb = void (*)(int errorCode, const char* result, const char* ext,
                                const void* userData);
using RequestEnterFn = void (*)(std::int64_t roomId, const char* jsonExtension, RequestEnterCb cb,
                                const void* userData);

// The copy is kept, not released: it stays valid however often the runtime
// answers.
void onRequestEnter(int errorCode, const char* result, const char*, const void* userData) {
    // The runtime's extension argument is dropped; only the error code and the result text reach
    // the caller.
    detail::RunKept<Plugin::ChatRoomRequestEnterCallback>(userData, errorCode, SafeString(result));
}

}  // namespace

void Plugin::ChatRoomRequestEnter(std::int64_t roomId, const ChatRoomRequestEnterCallback& callback,
                                  const std::string& jsonExtension) {
    Runtime::CallKept<RequestEnterFn>("nim_plugin_chatroom_request_enter_async", callback,
                                      &onRequestEnter, roomId, jsonExtension.c_str());
}

}  // namespace nim
