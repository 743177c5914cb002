/*
 * Records each call the receive thread hands to ParseInvoke, with the moments its handler started
 * and returned, and lets a test make chosen calls slow, run an action inside every handler, or
 * hold the receive thread in frameTaken. All state sits behind mutex_. Every change is followed by
 * notify_all on changed_, so the waits in waitForCalls, waitTakenHeld and a held frameTaken
 * recheck their own predicates. The gate goes from Open to Armed in holdNextTaken, to Holding in
 * frameTaken, and back to Open in releaseTaken.
 */
#include "RecordingService.h"

#include <chrono>

#include "MonotonicMicros.h"

RecordingService::RecordingService(const RpcNames& names) : RPCService(names) {
    // Member initializers have run by the time the body starts, so the receive thread finds the
    // mutex, vectors and gate built before it calls in.
    startReceiving();
}

RecordingService::~RecordingService() {
    // The gate is opened before receiving stops, so a receive thread parked in frameTaken is woken
    // instead of being left waiting.
    releaseTaken();
    stopReceiving();
}

std::vector<RecordingService::Moments> RecordingService::moments() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return moments_;
}

void RecordingService::holdNextTaken() {
    std::lock_guard<std::mutex> lock(mutex_);
    gate_ = Gate::Armed;
}

bool RecordingService::waitTakenHeld(int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // wait_for with a predicate returns the predicate's last value: true once a frame is held,
    // false if timeoutMs passes first.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return gate_ == Gate::Holding; });
}

void RecordingService::releaseTaken() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        gate_ = Gate::Open;
    }
    // The notify comes after the lock is dropped; notify_all is used because waiters with
    // different predicates share changed_.
    changed_.notify_all();
}

void RecordingService::frameTaken() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Only an armed gate holds, so exactly one frame per holdNextTaken is held. Later frames, or
    // frames taken after releaseTaken, pass straight through.
    if (gate_ != Gate::Armed) {
        return;
    }
    gate_ = Gate::Holding;
    changed_.notify_all();
    // wait gives up mutex_ while parked, so releaseTaken, calls() and the other accessors can run
    // meanwhile.
    changed_.wait(lock, [&] { return gate_ == Gate::Open; });
}

std::vector<QJsonObject> RecordingService::calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

bool RecordingService::waitForCalls(size_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // This counts calls that have arrived, which are recorded as a handler starts, not calls whose
    // handlers have returned.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return calls_.size() >= count; });
}

int RecordingService::finished() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_;
}

void RecordingService::holdOn(int p0, int holdMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    holdP0_ = p0;
    holdMs_ = holdMs;
}

void RecordingService::setInHandler(std::function<void(const QJsonObject&)> action) {
    std::lock_guard<std::mutex> lock(mutex_);
    inHandler_ = std::move(action);
}

QThread* RecordingService::handlerThread() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return handlerThread_;
}

void RecordingService::ParseInvoke() {
    const QJsonObject call = last.object();
    int holdMs = 0;
    size_t index = 0;
    std::function<void(const QJsonObject&)> action;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // An index is kept rather than a reference, because a later push_back may reallocate
        // moments_ before this handler records its finish.
        index = calls_.size();
        calls_.push_back(call);
        moments_.push_back({monotonicMicros(), 0});
        handlerThread_ = QThread::currentThread();
        // A call with no numeric "0" reads as -1, the same as the default holdP0_; it still runs
        // at once, because holdMs_ defaults to 0. For example, after holdOn(3, 600) a call with
        // "0": 3 sleeps 600 ms and one with "0": 4 does not.
        if (call.value("0").toInt(-1) == holdP0_) {
            holdMs = holdMs_;
        }
        // The action is copied under the lock and run outside it. An action may then call back
        // into this object without deadlocking on the non-recursive mutex, and
        // setInHandler(nullptr) cannot destroy an action that is running.
        action = inHandler_;
    }
    // Waiters are woken before the handler runs, so waitForCalls succeeds while a slow handler is
    // still busy.
    changed_.notify_all();
    if (action) {
        action(call);
    }
    if (holdMs > 0) {
        QThread::msleep(static_cast<unsigned long>(holdMs));
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++finished_;
        // finished stays 0 until this point, which marks the call as still running in moments().
        moments_[index].finished = monotonicMicros();
    }
    changed_.notify_all();
}
