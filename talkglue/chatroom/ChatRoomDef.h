#pragma once

// Codes the chat-room runtime hands over as plain ints. Their values belong to
// the runtime; the binding passes them on unchanged.
namespace nim_chatroom {

// Result code of a runtime call; 200 is success.
using NIMResCode = int;

// Progress of an enter; the enter is complete at step 5.
enum NIMChatRoomEnterStep : int {};

enum NIMChatRoomExitReason : int {};

enum NIMChatRoomLinkCondition : int {};

}  // namespace nim_chatroom
