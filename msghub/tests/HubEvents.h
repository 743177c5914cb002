#pragma once

#include <QMetaObject>
#include <QString>

#include <ostream>
#include <vector>

#include "IMNotify.h"

class MsgHub;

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

// Records every messageNotify of the hub while it lives.
class HubEvents {
public:
    explicit HubEvents(MsgHub* hub);
    ~HubEvents();
    HubEvents(const HubEvents&) = delete;
    HubEvents& operator=(const HubEvents&) = delete;

    const std::vector<HubEvent>& list() const { return events_; }
    void clear() { events_.clear(); }
    // Serves the event loop until count events have arrived.
    bool waitFor(size_t count, int timeoutMs = 5000);

private:
    QMetaObject::Connection connection_;
    std::vector<HubEvent> events_;
};

// The hub's private slots, called as the facade's signal and the channel call
// them; false when the slot could not be reached.
bool deliverEvent(MsgHub* hub, int nimNotification, const QString& data);
bool deliverFrame(MsgHub* hub, int type, const QString& data);
