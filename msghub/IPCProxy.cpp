#include "IPCProxy.h"

#include "IpcFrameCodec.h"

namespace {

const int kKeptBodyCapacity = 64 * 1024;

}  // namespace

IPCProxy::IPCProxy(QObject* parent) : QObject(parent), ipc(new IPC(this)) {
    // The frame's bytes, read as they came: no round trip through UTF-16.
    ipc->setFrameSink([this](const char* body, int size) { parseFrame(body, size); });
}

bool IPCProxy::send(int type, const QString& data) {
    // Message texts are free to contain the separator; the codec writes it as
    // an escape that cannot cut the frame, and every JSON reader turns it back
    // into "@". The buffer keeps its memory from frame to frame.
    body_.resize(0);
    IpcFrameCodec::appendBody(&body_, type, data);
    const bool queued = ipc->sendUtf8(body_);
    // One huge text must not pin its memory for the rest of the run.
    if (body_.capacity() > kKeptBodyCapacity) {
        body_ = QByteArray();
    }
    return queued;
}

void IPCProxy::parseFrame(const char* bytes, int size) {
    int type = 0;
    QString data;
    if (IpcFrameCodec::readBody(bytes, size, &type, &data)) {
        emit sig_ipc(type, data);
    }
}
