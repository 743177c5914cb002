#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <ostream>
#include <vector>

#include <msghub/IMNotify.h>

// One messageNotify as a listener on the hub's thread got it.
struct HubEvent {
    int notify;
    QString data;
    bool crossProc;

    bool operator==(const HubEvent& other) const {
        return notify == other.notify && data == other.data && crossProc == other.crossProc;
    }
};

std::ostream& operator<<(std::ostream& out, const HubEvent& event);

// Records every messageNotify of a hub while it lives, on the thread that
// made the recorder: a hub that emits elsewhere reaches it queued.
class HubEvents {
public:
    template <class Hub>
    explicit HubEvents(Hub* hub) {
        connection_ =
            QObject::connect(hub, &Hub::messageNotify, &context_,
                             [this](IMNotify notify, const QString& data, bool isCrossProc) {
                                 events_.push_back(HubEvent{notify, data, isCrossProc});
                             });
    }
    ~HubEvents();
    HubEvents(const HubEvents&) = delete;
    HubEvents& operator=(const HubEvents&) = delete;

    const std::vector<HubEvent>& list() const { return events_; }
    void clear() { events_.clear(); }
    // Serves the event loop until count events have arrived.
    bool waitFor(size_t count, int timeoutMs = 5000);

private:
    QObject context_;
    QMetaObject::Connection connection_;
    std::vector<HubEvent> events_;
};

// The hub's private slots, called as the facade's signal and the channel call
// them; false when the slot could not be reached.
bool deliverEvent(QObject* hub, int nimNotification, const QString& data);
bool deliverFrame(QObject* hub, int type, const QString& data);
