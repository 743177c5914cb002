#pragma once

#include <QJsonObject>
#include <QThread>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "RPCService.h"

// A channel end that keeps every call its receive thread hands to ParseInvoke.
class RecordingService : public RPCService {
public:
    explicit RecordingService(const RpcNames& names);
    ~RecordingService() override;

    using RPCService::stopReceiving;

    std::vector<QJsonObject> calls() const;
    // When each call's handler started and returned (monotonicMicros), in the
    // order of calls(); 0 while it runs.
    struct Moments {
        qint64 started = 0;
        qint64 finished = 0;
    };
    std::vector<Moments> moments() const;
    // Waits until count calls have arrived (or the time is up); true when they have.
    bool waitForCalls(size_t count, int timeoutMs = 5000) const;
    // Handlers that have returned so far.
    int finished() const;
    // The handler of a call with this "0" takes holdMs milliseconds.
    void holdOn(int p0, int holdMs);
    // Runs inside the handler of every call, on the receive thread.
    void setInHandler(std::function<void(const QJsonObject&)> action);
    QThread* handlerThread() const;
    // The next frame this end takes is held, before it is read, until
    // releaseTaken(); waitTakenHeld() waits until a frame is held so.
    void holdNextTaken();
    bool waitTakenHeld(int timeoutMs = 5000) const;
    void releaseTaken();

protected:
    void ParseInvoke() override;
    void frameTaken() override;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<QJsonObject> calls_;
    std::vector<Moments> moments_;
    enum class Gate { Open, Armed, Holding };
    Gate gate_ = Gate::Open;
    int finished_ = 0;
    int holdP0_ = -1;
    int holdMs_ = 0;
    std::function<void(const QJsonObject&)> inHandler_;
    QThread* handlerThread_ = nullptr;
};
