#pragma once

#include <QMetaType>

namespace QNIM {

// What a signal of the IM client or of the chat room reports. Values 0 to 17
// come from the IM client, 18 to 28 from the chat room; 27 is never sent.
// Queued receivers know the type by the name "NIMNotification", which the IM
// client registers when it is created.
enum NIMNotification : int {
    LoggingIn = 0,           // "logging"
    LoggedOut = 1,           // empty
    OtherClientsOnline = 2,  // empty
    LoggedIn = 3,            // empty
    ReloginRetrying = 4,     // result code
    ReloginFailed = 5,       // result code
    LoginFailed = 6,         // result code
    LoginCancelled = 7,      // empty, or the result code of the cancelled login
    Disconnected = 8,        // empty
    KickedOut = 9,           // empty
    SendAck = 10,            // {"msg_id_","msg_timetag_","rescode_","talk_id_"}
    MsgReceived = 11,        // message JSON
    RecentSessions = 12,     // sessions JSON as the runtime gave it
    MsgById = 13,            // message JSON
    SessionHistory = 14,     // query result JSON as the runtime gave it
    ReadStatusChanged = 15,  // {"sessionId","timestamp"}
    MsgReadState = 16,       // {"isReaded","msg"}
    SysMsgReceived = 17,     // system-message JSON
    RoomMsgReceived = 18,    // room-message JSON
    RoomSendAck = 19,        // room-message JSON
    RoomEnterData = 20,      // {"error_code","result"}
    RoomEntered = 21,        // {"error_code","info","my_info","room_id","step"}
    RoomExited = 22,         // {"exit_reason"}
    RoomNotification = 23,   // room-notification JSON
    RoomLinkCondition = 24,  // {"condition"}
    RoomMembersType0 = 25,   // {"error_code","result","roomId"}
    RoomMembersType1 = 26,   // as 25
    RoomMembersByIds = 28,   // as 25
};

}  // namespace QNIM

Q_DECLARE_METATYPE(QNIM::NIMNotification)
