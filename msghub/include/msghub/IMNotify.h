#pragma once

#include <QMetaType>

// What the hub tells its listeners through messageNotify. The data text that
// comes with each code is the payload of the IM event, passed on unchanged.
enum IMNotify {
    SessionList = 0,        // recent sessions
    SingleMsg = 1,          // the answer to a single-message query
    SessionMsgs = 2,        // history of one peer-to-peer session
    MsgReadState = 3,       // {"msg","isReaded"}
    PeerNotify4 = 4,        // whatever the paired process sends; passed through
    SendAck = 5,            // {"talk_id_","msg_id_","rescode_","msg_timetag_"}
    MsgReceived = 6,        // an incoming message
    KickedOut = 7,          // "" : this account logged in elsewhere
    ReadStatusChanged = 8,  // {"sessionId","timestamp"}
};

Q_DECLARE_METATYPE(IMNotify)
