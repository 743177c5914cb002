#pragma once

// IM events carried by the shared-memory channel; each is the IpcNotifyCode of
// the same event minus 7.
enum RpcNotifyCode {
    RpcSessionList = 0,
    RpcSessionMsgs = 1,
    RpcSingleMsg = 2,
    RpcMsgReadState = 3,
    RpcReadStatusChanged = 4,
    RpcMsgReceived = 5,
    RpcSendAck = 6,
    RpcPeerNotify = 7,
};
