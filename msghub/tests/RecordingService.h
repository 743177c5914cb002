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
    // Waits until count calls have arrived (or the time is up); true when they have.
    bool waitForCalls(size_t count, int timeoutMs = 5000) const;
    // Handlers that have returned so far.
    int finished() const;
    // The handler of a call with this "0" takes holdMs milliseconds.
    void holdOn(int p0, int holdMs);
    // Runs inside the handler of every call, on the receive thread.
    void setInHandler(std::function<void(const QJsonObject&)> action);
    QThread* handlerThread() const;

protected:
    void ParseInvoke() override;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<QJsonObject> calls_;
    int finished_ = 0;
    int holdP0_ = -1;
    int holdMs_ = 0;
    std::function<void(const QJsonObject&)> inHandler_;
    QThread* handlerThread_ = nullptr;
};
