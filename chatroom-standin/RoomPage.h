#pragma once

#include "PageHost.h"

// The room's own web page, in a tab of the room window: the embedded browser
// shows resource/pages/room.html for the room.
class RoomPage : public PageHost {
    Q_OBJECT

public:
    RoomPage(qint64 roomId, const QString& name, QWidget* parent = nullptr);

    // The address of a room's page: the page in the program's resource
    // folder, with the room and its name in the query.
    static QString urlFor(qint64 roomId, const QString& name);
    // Puts the browser in; once only.
    void open();

private:
    qint64 roomId_;
    QString name_;
};
