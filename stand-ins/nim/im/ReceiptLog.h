#pragma once

#include <mutex>
#include <set>
#include <string>

// The client message ids of received messages whose read receipt the stand-in
// runtime has sent. A test reset empties it.
class ReceiptLog {
public:
    static ReceiptLog& ins();

    void add(const std::string& clientMsgId);
    bool contains(const std::string& clientMsgId) const;

private:
    ReceiptLog();
    mutable std::mutex mutex_;
    std::set<std::string> sent_;
};
