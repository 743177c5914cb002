// Start, end and the global calls of the stand-in chat-room runtime.
#include "NimExport.h"
#include "RoomState.h"
#include "StandInRuntime.h"

NIM_EXPORT bool nim_chatroom_init(const char* jsonExtension) {
    auto& rt = StandInRuntime::ins();
    rt.record("nim_chatroom_init", Args().text(jsonExtension));
    return rt.result("nim_chatroom_init", true).asBool();
}

NIM_EXPORT void nim_chatroom_cleanup(const char* jsonExtension) {
    StandInRuntime::ins().record("nim_chatroom_cleanup", Args().text(jsonExtension));
    RoomState::ins().clear();
}

#ifndef NIM_STANDIN_LEAN
// Left out of the lean runtime, which answers only start-up and clean-up.

// 1 while the user is in the room, 2 otherwise.
NIM_EXPORT int nim_chatroom_get_login_state(std::int64_t roomId, const char* jsonExtension) {
    auto& rt = StandInRuntime::ins();
    rt.record("nim_chatroom_get_login_state", Args().num(roomId).text(jsonExtension));
    const bool in =
        RoomState::ins().with(roomId, [](RoomState::Room& room) { return !room.self.empty(); });
    return rt.result("nim_chatroom_get_login_state", in ? 1 : 2).asInt();
}

NIM_EXPORT void nim_chatroom_set_proxy(int type, const char* host, int port, const char* user,
                                       const char* password) {
    StandInRuntime::ins().record("nim_chatroom_set_proxy",
                                 Args().num(type).text(host).num(port).text(user).text(password));
}

// With batch reports on, received messages come through the receive-messages
// registration, a list at a time.
NIM_EXPORT void nim_chatroom_set_msgs_batch_report(bool batch, const char* jsonExtension) {
    StandInRuntime::ins().record("nim_chatroom_set_msgs_batch_report",
                                 Args().flag(batch).text(jsonExtension));
    RoomState::ins().setBatchReport(batch);
}

#endif  // NIM_STANDIN_LEAN
