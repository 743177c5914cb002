#pragma once

#include <QString>

#include <atomic>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "RPCService.h"

// Calls through one end of the channel from a thread of its own, one after
// another with short pauses drawn from a seed, until stopped; each call
// carries an id of its own ("S-" and its number) as its text.
class ChaosCaller {
public:
    // What the calls came to, by id.
    struct Outcome {
        std::set<QString> delivered;
        std::set<QString> notDelivered;
    };

    ChaosCaller(RPCService& end, unsigned seed);
    ~ChaosCaller();
    ChaosCaller(const ChaosCaller&) = delete;
    ChaosCaller& operator=(const ChaosCaller&) = delete;

    void stop();
    Outcome outcome();

private:
    void run();

    RPCService& end_;
    std::minstd_rand random_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    Outcome outcome_;
    std::thread thread_;
};
