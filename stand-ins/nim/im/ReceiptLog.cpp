/*
 * Keeps the set of client message ids whose receipts were acknowledged, under a mutex, in one
 * instance made on first use; the runtime's release hook deletes it and its reset hook empties it.
 */
#include "ReceiptLog.h"

#include "StandInRuntime.h"

ReceiptLog& ReceiptLog::ins() {
    static ReceiptLog* log = new ReceiptLog;
    return *log;
}

ReceiptLog::ReceiptLog() {
    StandInRuntime::ins().addReleaseHook([this] { delete this; });
    StandInRuntime::ins().addResetHook([this] {
        std::lock_guard<std::mutex> lock(mutex_);
        sent_.clear();
    });
}

void ReceiptLog::add(const std::string& clientMsgId) {
    std::lock_guard<std::mutex> lock(mutex_);
    sent_.insert(clientMsgId);
}

bool ReceiptLog::contains(const std::string& clientMsgId) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_.count(clientMsgId) != 0;
}
