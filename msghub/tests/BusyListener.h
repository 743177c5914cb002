#pragma once

#include <QByteArray>
#include <QString>

#include <string>

// A listening socket under a channel's name (in the private folder) that
// accepts nobody yet, its one place in the queue taken: a client that comes
// now keeps connecting until the listener accepts.
class BusyListener {
public:
    explicit BusyListener(const QString& name);
    ~BusyListener();
    BusyListener(const BusyListener&) = delete;
    BusyListener& operator=(const BusyListener&) = delete;

    bool ok() const { return ok_; }
    // Accepts the connection that took the place, then the client that
    // waited behind it.
    bool acceptClient();
    // What the client wrote to the accepted connection within timeoutMs.
    QByteArray received(int timeoutMs);

private:
    std::string path_;
    int listener_ = -1;
    int filler_ = -1;
    int accepted_ = -1;
    bool ok_ = false;
};
