// A paired process for the shared-memory channel tests. It opens the channel
// under the product's names with the first argument appended, prints its
// role (once the leading settings among the arguments are in force), runs the
// remaining arguments as actions and then the lines of its standard input,
// and when that input ends it closes the channel and exits 0.
// Actions:
//   timeout:MS              time-out of its sends
//   hold:P0:MS              the handler of calls whose "0" is P0 takes MS ms
//   slow:SEED:PERCENT:MS    besides, PERCENT of all handlers take 1 to MS ms,
//                           drawn from SEED
//   holdtake:MS             the next frame it takes is held MS ms before it is
//                           read ({"taken":true} printed first)
//   slowtake:SEED:PERCENT:MS PERCENT of the frames it takes are held 1 to MS ms
//                           before they are read, drawn from SEED
//   invoke:FN:P0            a call with one parameter
//   invoke:FN:P0:P1         a call with two parameters (P1 is the rest)
//   burst:FN:COUNT          COUNT two-parameter calls, "0" = 0 .. COUNT-1
//   calls:PREFIX:COUNT[:MS] COUNT calls "Call", "0" = i, "1" = PREFIX-i (a call id),
//                           with a pause of 0 to MS ms after each
//   fill:FN:SIZE            one two-parameter call whose text is SIZE bytes long
//   wait:N                  until N calls have arrived in all
//   sleep:MS
//   crash                   ends at once, closing nothing
// It prints one JSON object a line: {"role":"server"|"client"} at the start,
// {"call":{...}} for each call it gets (while the sender still waits),
// {"sent":bool,"ms":N,"at":MICROS} after each invoke or fill (at: when the send
// returned, on the monotonic clock), {"sent":bool,"id":ID} after each of
// calls, {"burst":OK-COUNT} after a burst, {"waited":N} after a wait.
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <unistd.h>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <random>
#include <string>

#include "MonotonicMicros.h"
#include "PeerProgram.h"
#include "RPCService.h"

namespace {

class PeerService : public RPCService {
public:
    explicit PeerService(const RpcNames& names) : RPCService(names) { startReceiving(); }
    ~PeerService() override { stopReceiving(); }

    void holdOn(int p0, int ms) {
        std::lock_guard<std::mutex> lock(mutex_);
        holdP0_ = p0;
        holdMs_ = ms;
    }

    void slowAtRandom(unsigned seed, int percent, int ms) {
        std::lock_guard<std::mutex> lock(mutex_);
        random_.seed(seed);
        slowPercent_ = percent;
        slowMs_ = ms;
    }

    void holdTaken(int ms) { holdTakenMs_ = ms; }

    void slowTakenAtRandom(unsigned seed, int percent, int ms) {
        std::lock_guard<std::mutex> lock(mutex_);
        takenRandom_.seed(seed);
        slowTakenPercent_ = percent;
        slowTakenMs_ = ms;
    }

    bool waitFor(int count, int timeoutMs) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return received_ >= count; });
    }

protected:
    void frameTaken() override {
        int hold = holdTakenMs_.exchange(0);
        if (hold > 0) {
            print(QJsonObject{{"taken", true}});
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (slowTakenMs_ > 0 && int(takenRandom_() % 100) < slowTakenPercent_) {
                hold += 1 + int(takenRandom_() % unsigned(slowTakenMs_));
            }
        }
        if (hold > 0) {
            QThread::msleep(static_cast<unsigned long>(hold));
        }
    }

    void ParseInvoke() override {
        const QJsonObject call = last.object();
        print(QJsonObject{{"call", call}});
        int hold = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++received_;
            if (call.value("0").toInt(-1) == holdP0_) {
                hold = holdMs_;
            }
            if (slowMs_ > 0 && int(random_() % 100) < slowPercent_) {
                hold += 1 + int(random_() % unsigned(slowMs_));
            }
        }
        changed_.notify_all();
        if (hold > 0) {
            QThread::msleep(static_cast<unsigned long>(hold));
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int received_ = 0;
    int holdP0_ = -1;
    int holdMs_ = 0;
    std::minstd_rand random_;
    int slowPercent_ = 0;
    int slowMs_ = 0;
    std::atomic<int> holdTakenMs_{0};
    std::minstd_rand takenRandom_;
    int slowTakenPercent_ = 0;
    int slowTakenMs_ = 0;
};

void printSent(bool sent, const QElapsedTimer& timer) {
    print(QJsonObject{
        {"sent", sent}, {"ms", int(timer.elapsed())}, {"at", double(monotonicMicros())}});
}

void run(PeerService& service, const QByteArray& action) {
    const QList<QByteArray> parts = action.split(':');
    const QByteArray verb = parts.value(0);
    if (verb == "timeout") {
        service.setSendTimeout(parts.value(1).toInt());
    } else if (verb == "hold") {
        service.holdOn(parts.value(1).toInt(), parts.value(2).toInt());
    } else if (verb == "slow") {
        service.slowAtRandom(parts.value(1).toUInt(), parts.value(2).toInt(),
                             parts.value(3).toInt());
    } else if (verb == "holdtake") {
        service.holdTaken(parts.value(1).toInt());
    } else if (verb == "slowtake") {
        service.slowTakenAtRandom(parts.value(1).toUInt(), parts.value(2).toInt(),
                                  parts.value(3).toInt());
    } else if (verb == "calls") {
        const QString prefix = QString::fromUtf8(parts.value(1));
        const int pauseMs = parts.value(3).toInt();
        std::minstd_rand pauses(qHash(prefix));
        for (int i = 0; i < parts.value(2).toInt(); ++i) {
            const QString id = prefix + "-" + QString::number(i);
            print(QJsonObject{{"sent", service.invoke(QStringLiteral("Call"), i, id)}, {"id", id}});
            if (pauseMs > 0) {
                QThread::msleep(pauses() % unsigned(pauseMs + 1));
            }
        }
    } else if (verb == "invoke") {
        const QString function = QString::fromUtf8(parts.value(1));
        const int p0 = parts.value(2).toInt();
        QElapsedTimer timer;
        timer.start();
        bool sent;
        if (parts.size() > 3) {
            const int at = action.indexOf(':', action.indexOf(':', action.indexOf(':') + 1) + 1);
            sent = service.invoke(function, p0, QString::fromUtf8(action.mid(at + 1)));
        } else {
            sent = service.invoke(function, p0);
        }
        printSent(sent, timer);
    } else if (verb == "burst") {
        const QString function = QString::fromUtf8(parts.value(1));
        int ok = 0;
        for (int i = 0; i < parts.value(2).toInt(); ++i) {
            ok += service.invoke(function, i, QStringLiteral("n")) ? 1 : 0;
        }
        print(QJsonObject{{"burst", ok}});
    } else if (verb == "fill") {
        const QString function = QString::fromUtf8(parts.value(1));
        const int size = parts.value(2).toInt();
        const QJsonObject empty{{"function", function}, {"paramSize", 2}, {"0", 0}, {"1", ""}};
        const int overhead = QJsonDocument(empty).toJson().size();
        QElapsedTimer timer;
        timer.start();
        printSent(service.invoke(function, 0, QString(size - overhead, QLatin1Char('x'))), timer);
    } else if (verb == "wait") {
        const int count = parts.value(1).toInt();
        if (!service.waitFor(count, 10000)) {
            std::fprintf(stderr, "rpc_peer: timed out waiting for %d calls\n", count);
            std::exit(4);
        }
        print(QJsonObject{{"waited", count}});
    } else if (verb == "sleep") {
        QThread::msleep(parts.value(1).toULong());
    } else if (verb == "crash") {
        _exit(9);
    } else {
        std::fprintf(stderr, "rpc_peer: unknown action %s\n", action.constData());
        std::exit(2);
    }
}

bool isSetting(const QByteArray& action) {
    for (const char* verb : {"timeout", "hold", "slow", "holdtake", "slowtake"}) {
        if (action.startsWith(QByteArray(verb) + ':')) {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    return runPeerProgram<PeerService>(
        "rpc_peer", argc, argv, isSetting, run,
        [](const PeerService& service) { return service.isServerSide(); });
}
