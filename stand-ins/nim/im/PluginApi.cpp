// "nim_plugin_*" functions of the stand-in IM runtime.
#include <string>

#include "MessageStore.h"
#include "NimExport.h"
#include "StandInRuntime.h"

// The enter data of a chat room: what the chat-room runtime needs to let the
// user in (the stand-in chat-room runtime reads its "account"): the account
// logged in, or a stand-in user before any login.
NIM_EXPORT void nim_plugin_chatroom_request_enter_async(std::int64_t roomId,
                                                        const char* jsonExtension,
                                                        nim_code_json_ext_cb_func cb,
                                                        const void* userData) {
    auto& rt = StandInRuntime::ins();
    const char* fn = "nim_plugin_chatroom_request_enter_async";
    rt.record(fn, Args().num(roomId).text(jsonExtension).fn(cb).ptr(userData));
    if (!cb) {
        return;
    }
    Json::Value data;
    const std::string self = MessageStore::ins().selfAccount();
    data["account"] = self.empty() ? std::string("standin_user") : self;
    data["room_id"] = Json::Int64(roomId);
    data["token"] = "standin-enter-" + std::to_string(roomId);
    Json::FastWriter writer;
    std::string text = writer.write(data);
    text.pop_back();
    rt.answer(fn, {Reply::of(200, text)}, [cb, userData](const Reply& r) {
        cb(r.code, r.jsonText(), r.ext.c_str(), userData);
    });
}
