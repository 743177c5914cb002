#pragma once

// Requests one process asks its paired process to run on that process's IM
// client. The same numbers travel over the local socket and the shared-memory
// channel.
enum HubRequestCode {
    RequestSessionList = 0,   // data ""
    RequestSessionMsgs = 1,   // data: the peer user's account id
    RequestSingleMsg = 2,     // data: client message id
    RequestMsgReadState = 3,  // data: message JSON
    RequestSendMsg = 4,       // data: message JSON
    RequestMsgReceipt = 5,    // data: message JSON
    RequestResetUnread = 6,   // data: account id
};
