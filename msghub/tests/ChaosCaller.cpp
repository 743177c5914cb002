/*
 * Keeps sending numbered calls through one channel end from its own thread and records, under a
 * mutex, which ids were delivered.
 */
#include "ChaosCaller.h"

#include <QThread>

ChaosCaller::ChaosCaller(RPCService& end, unsigned seed) : end_(end), random_(seed) {
    // The thread starts only after end_ and random_ are set; thread_ is the last member.
    thread_ = std::thread([this] { run(); });
}

ChaosCaller::~ChaosCaller() {
    stop();
}

void ChaosCaller::stop() {
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
}

ChaosCaller::Outcome ChaosCaller::outcome() {
    std::lock_guard<std::mutex> lock(mutex_);
    return outcome_;
}

void ChaosCaller::run() {
    for (int i = 0; !stop_; ++i) {
        const QString id = QStringLiteral("S-%1").arg(i);
        const bool sent = end_.invoke(QStringLiteral("Call"), i, id);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            (sent ? outcome_.delivered : outcome_.notDelivered).insert(id);
        }
        // A pause of 0 to 2 ms, drawn from the seed.
        QThread::msleep(random_() % 3);
    }
}
