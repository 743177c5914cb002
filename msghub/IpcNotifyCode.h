#pragma once

// IM events a client-role process forwards to the server-role process over the
// local socket. The numbers continue those of HubRequestCode, so one "type"
// field carries both.
enum IpcNotifyCode {
    IpcSessionList = 7,         // becomes IMNotify SessionList
    IpcSessionMsgs = 8,         // SessionMsgs
    IpcSingleMsg = 9,           // SingleMsg
    IpcMsgReadState = 10,       // MsgReadState
    IpcReadStatusChanged = 11,  // ReadStatusChanged
    IpcMsgReceived = 12,        // MsgReceived
    IpcSendAck = 13,            // SendAck
    IpcPeerNotify = 14,         // PeerNotify4; only ever received
};
