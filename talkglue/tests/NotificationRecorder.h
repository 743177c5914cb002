#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QTest>
#include <QThread>
#include <functional>
#include <mutex>
#include <ostream>
#include <vector>

#include "INimChatroom.h"
#include "INimClient.h"

// One sig_client as a receiver saw it, with where it was emitted.
struct Notification {
    QNIM::NIMNotification code;
    QString data;
    bool emittedOnMainThread = false;
    bool emittedOnRuntimeThread = false;

    bool operator==(const Notification& other) const {
        return code == other.code && data == other.data;
    }
};

inline std::ostream& operator<<(std::ostream& out, const Notification& n) {
    return out << "{" << static_cast<int>(n.code) << ", \"" << n.data.toStdString() << "\"}";
}

inline Notification note(QNIM::NIMNotification code, const QString& data = QString()) {
    return Notification{code, data};
}

// Watches an IM client the way the hub does (or a chat room the way its window
// does): a receiver living on the main thread gets every signal through a
// queued connection. A direct connection beside it notes the thread each
// signal was emitted on.
class NotificationRecorder {
public:
    using RuntimeThreadProbe = std::function<bool()>;

    NotificationRecorder(QNIM::INimClient* client, RuntimeThreadProbe onRuntimeThread)
        : NotificationRecorder(client, &QNIM::INimClient::sig_client, std::move(onRuntimeThread)) {}
    NotificationRecorder(QNIM::INimChatroom* chatroom, RuntimeThreadProbe onRuntimeThread)
        : NotificationRecorder(chatroom, &QNIM::INimChatroom::sig_chatroom,
                               std::move(onRuntimeThread)) {}

    template <class Sender>
    NotificationRecorder(Sender* sender, void (Sender::*signal)(QNIM::NIMNotification, QString),
                         RuntimeThreadProbe onRuntimeThread)
        : onRuntimeThread_(std::move(onRuntimeThread)) {
        QObject::connect(
            sender, signal, &receiver_,
            [this](QNIM::NIMNotification code, const QString& data) {
                Notification n{code, data};
                n.emittedOnMainThread = QThread::currentThread() == qApp->thread();
                n.emittedOnRuntimeThread = onRuntimeThread_();
                std::lock_guard<std::mutex> lock(mutex_);
                emitted_.push_back(n);
            },
            Qt::DirectConnection);
        QObject::connect(
            sender, signal, &receiver_,
            [this](QNIM::NIMNotification code, const QString& data) {
                received_.push_back(Notification{code, data});
            },
            Qt::QueuedConnection);
    }

    // Spins the main thread's event loop until n notifications have arrived.
    bool waitFor(size_t n, int timeoutMs = 5000) {
        return QTest::qWaitFor([&] { return received_.size() >= n; }, timeoutMs);
    }

    // Delivers whatever is queued for the receiver.
    void flush() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
    }

    // In arrival order; every one of them also carries where it was emitted.
    std::vector<Notification> received() {
        std::vector<Notification> out = received_;
        std::lock_guard<std::mutex> lock(mutex_);
        // Signals emitted at once on two threads may be noted in either order.
        std::vector<bool> used(emitted_.size(), false);
        for (auto& n : out) {
            for (size_t i = 0; i < emitted_.size(); ++i) {
                if (!used[i] && emitted_[i] == n) {
                    used[i] = true;
                    n.emittedOnMainThread = emitted_[i].emittedOnMainThread;
                    n.emittedOnRuntimeThread = emitted_[i].emittedOnRuntimeThread;
                    break;
                }
            }
        }
        return out;
    }

    // Emitted so far, whether or not the receiver has seen them yet.
    size_t emittedCount() {
        std::lock_guard<std::mutex> lock(mutex_);
        return emitted_.size();
    }

    void clear() {
        flush();
        received_.clear();
        std::lock_guard<std::mutex> lock(mutex_);
        emitted_.clear();
    }

private:
    RuntimeThreadProbe onRuntimeThread_;
    QObject receiver_;
    std::mutex mutex_;
    std::vector<Notification> emitted_;
    std::vector<Notification> received_;
};
