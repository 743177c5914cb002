// A paired process for the shared-memory channel tests that speaks the
// channel exactly as the paired process of the product is given to, and
// nothing more: the frame (length and JSON text at offset 0 of the segment)
// and the four semaphores. It takes no role, marks nothing and takes no lock;
// it is the server when it makes the segment (finds nobody there) and the
// client otherwise. A send writes the frame, releases its write semaphore and
// waits for the other side's read semaphore; its receive thread waits for the
// other side's write semaphore, reads the frame, prints the call and releases
// its read semaphore, also when the frame carries no call.
//
// It opens the channel under the product's names with the first argument
// appended, prints its role (once the leading settings among the arguments
// are in force), runs the remaining arguments as actions and then
// the lines of its standard input, and exits 0 when that input ends.
// Actions:
//   hold:MS                 each handler takes MS ms after printing its call
//   holdtake:MS             the next frame is held MS ms after its wake-up,
//                           before it is read ({"taken":N} printed first)
//   invoke:FN:P0            a call with one parameter
//   invoke:FN:P0:P1         a call with two parameters (P1 is the rest)
//   calls:PREFIX:COUNT      COUNT calls "Call", "0" = i, "1" = PREFIX-i
//   crash                   ends at once
// It prints one JSON object a line: {"role":"server"|"client"} at the start,
// {"call":{...}} for each call it reads, {"empty":LENGTH} for a frame without
// a call, {"sent":bool,"id":ID} after each call it makes (id: its "1").
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QtEndian>

#include <unistd.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "NamedSemaphore.h"
#include "PeerProgram.h"
#include "RPCService.h"
#include "RpcNames.h"
#include "SharedSegment.h"

namespace {

// A send waits without a time-out; this bound only keeps a failing test from
// hanging, far beyond any time-out of the ends under test.
const int kSendBoundMs = 20000;

class PlainPeer {
public:
    explicit PlainPeer(const RpcNames& names) : segment_(names.segment, RPCService::kSegmentSize) {
        segment_.attach();
        server_ = !segment_.othersAttached();
        ownWrite_.open(server_ ? names.svrWrite : names.clientWrite);
        ownRead_.open(server_ ? names.svrRead : names.clientRead);
        peerWrite_.open(server_ ? names.clientWrite : names.svrWrite);
        peerRead_.open(server_ ? names.clientRead : names.svrRead);
        receiver_ = std::thread([this] { receive(); });
    }

    ~PlainPeer() {
        stop_ = true;
        receiver_.join();
    }

    bool isServer() const { return server_; }
    void setHold(int ms) { holdMs_ = ms; }
    void setHoldTaken(int ms) { holdTakenMs_ = ms; }

    bool send(const QJsonObject& call) {
        std::lock_guard<std::mutex> lock(sendMutex_);
        const QByteArray text = QJsonDocument(call).toJson();
        char* frame = segment_.data();
        qToLittleEndian<qint32>(text.size(), frame);
        std::memcpy(frame + 4, text.constData(), size_t(text.size()));
        ownWrite_.release();
        return peerRead_.acquire(kSendBoundMs);
    }

private:
    void receive() {
        int taken = 0;
        while (!stop_) {
            if (!peerWrite_.acquire(50)) {
                continue;
            }
            ++taken;
            if (const int ms = holdTakenMs_.exchange(0)) {
                print(QJsonObject{{"taken", taken}});
                QThread::msleep(static_cast<unsigned long>(ms));
            }
            const char* frame = segment_.constData();
            const qint32 n = qFromLittleEndian<qint32>(frame);
            const QJsonDocument call = n > 0 && n <= segment_.size() - 4
                                           ? QJsonDocument::fromJson(QByteArray(frame + 4, n))
                                           : QJsonDocument();
            if (call.isObject()) {
                print(QJsonObject{{"call", call.object()}});
                if (holdMs_ > 0) {
                    QThread::msleep(static_cast<unsigned long>(holdMs_.load()));
                }
            } else {
                print(QJsonObject{{"empty", n}});
            }
            ownRead_.release();
        }
    }

    SharedSegment segment_;
    bool server_ = false;
    NamedSemaphore ownWrite_;
    NamedSemaphore ownRead_;
    NamedSemaphore peerWrite_;
    NamedSemaphore peerRead_;
    std::mutex sendMutex_;
    std::atomic<bool> stop_{false};
    std::atomic<int> holdMs_{0};
    std::atomic<int> holdTakenMs_{0};
    std::thread receiver_;
};

void run(PlainPeer& peer, const QByteArray& action) {
    const QList<QByteArray> parts = action.split(':');
    const QByteArray verb = parts.value(0);
    if (verb == "hold") {
        peer.setHold(parts.value(1).toInt());
    } else if (verb == "holdtake") {
        peer.setHoldTaken(parts.value(1).toInt());
    } else if (verb == "invoke") {
        QJsonObject call{{"function", QString::fromUtf8(parts.value(1))},
                         {"0", parts.value(2).toInt()}};
        if (parts.size() > 3) {
            const int at = action.indexOf(':', action.indexOf(':', action.indexOf(':') + 1) + 1);
            call.insert("paramSize", 2);
            call.insert("1", QString::fromUtf8(action.mid(at + 1)));
        }
        print(QJsonObject{{"sent", peer.send(call)}, {"id", call.value("1")}});
    } else if (verb == "calls") {
        const QString prefix = QString::fromUtf8(parts.value(1));
        for (int i = 0; i < parts.value(2).toInt(); ++i) {
            const QString id = prefix + "-" + QString::number(i);
            const QJsonObject call{{"function", "Call"}, {"paramSize", 2}, {"0", i}, {"1", id}};
            print(QJsonObject{{"sent", peer.send(call)}, {"id", id}});
        }
    } else if (verb == "crash") {
        _exit(9);
    } else {
        std::fprintf(stderr, "plain_peer: unknown action %s\n", action.constData());
        std::exit(2);
    }
}

bool isSetting(const QByteArray& action) {
    for (const char* verb : {"hold", "holdtake"}) {
        if (action.startsWith(QByteArray(verb) + ':')) {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    return runPeerProgram<PlainPeer>("plain_peer", argc, argv, isSetting, run,
                                     [](const PlainPeer& peer) { return peer.isServer(); });
}
