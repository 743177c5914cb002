#pragma once

#include <talkglue/NIMNotification.h>

#include "IMNotify.h"
#include "IpcNotifyCode.h"

// Where the hubs send each IM event: the one table of codes that MsgHub,
// TarnoIM and MiroIM share.
struct HubRoutes {
    // A message event of this process's IM client: what it becomes as
    // messageNotify, and which frame carries it to the server-role process.
    struct Event {
        QNIM::NIMNotification event;
        IMNotify notify;
        IpcNotifyCode frame;
    };

    // The route of one of the seven message events; null for every other event
    // (log-in, kick-out, system and chat-room events have none).
    static const Event* ofEvent(QNIM::NIMNotification event);
    // What an event frame from the paired process (IpcNotifyCode) becomes.
    static bool ofFrame(int frame, IMNotify* notify);
    // What an event call from the paired process (RpcNotifyCode) becomes.
    static bool ofRpc(int code, IMNotify* notify);
};
