/*
 * Two fixed tables drive linear searches. ofEvent finds a client event's route and returns a
 * pointer into the static table. ofFrame maps a frame code to its notification, and ofRpc shifts a
 * call code into the frame range and reuses ofFrame.
 */
#include "HubRoutes.h"

#include "RpcNotifyCode.h"

namespace {

const HubRoutes::Event kEvents[] = {
    {QNIM::SendAck, IMNotify::SendAck, IpcSendAck},
    {QNIM::MsgReceived, IMNotify::MsgReceived, IpcMsgReceived},
    {QNIM::RecentSessions, IMNotify::SessionList, IpcSessionList},
    {QNIM::MsgById, IMNotify::SingleMsg, IpcSingleMsg},
    {QNIM::SessionHistory, IMNotify::SessionMsgs, IpcSessionMsgs},
    {QNIM::ReadStatusChanged, IMNotify::ReadStatusChanged, IpcReadStatusChanged},
    {QNIM::MsgReadState, IMNotify::MsgReadState, IpcMsgReadState},
};

struct FrameRoute {
    IpcNotifyCode frame;
    IMNotify notify;
};

// IpcPeerNotify has no entry in kEvents, so ofEvent never yields it; it only comes in as a frame
// from the paired process.
const FrameRoute kFrames[] = {
    {IpcSessionList, IMNotify::SessionList},
    {IpcSessionMsgs, IMNotify::SessionMsgs},
    {IpcSingleMsg, IMNotify::SingleMsg},
    {IpcMsgReadState, IMNotify::MsgReadState},
    {IpcReadStatusChanged, IMNotify::ReadStatusChanged},
    {IpcMsgReceived, IMNotify::MsgReceived},
    {IpcSendAck, IMNotify::SendAck},
    {IpcPeerNotify, IMNotify::PeerNotify4},
};

}  // namespace

const HubRoutes::Event* HubRoutes::ofEvent(QNIM::NIMNotification event) {
    for (const Event& route : kEvents) {
        if (route.event == event) {
            return &route;
        }
    }
    return nullptr;
}

// On no match, notify is left unwritten and false is returned.
bool HubRoutes::ofFrame(int frame, IMNotify* notify) {
    for (const FrameRoute& route : kFrames) {
        if (route.frame == frame) {
            *notify = route.notify;
            return true;
        }
    }
    return false;
}

bool HubRoutes::ofRpc(int code, IMNotify* notify) {
    // Each shared-memory event code is that of the same event on the socket, less 7.
    if (code < RpcSessionList || code > RpcPeerNotify) {
        return false;
    }
    return ofFrame(code + (IpcSessionList - RpcSessionList), notify);
}
