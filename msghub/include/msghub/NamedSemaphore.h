#pragma once

#include <QString>

#include <semaphore.h>

#include <atomic>

// A counting semaphore shared between processes by name, in the manner of a
// named semaphore of the Windows kernel: the first process to open a name
// creates it with a count of 0 and later ones open the same object. Unlike
// QSystemSemaphore on this platform it keeps no per-process undo record, so a
// process may take what another one gives for as long as both run, and a wait
// can be bounded.
//
// The object is a small file of the name in the user's private folder
// (platform/PrivateFolder.h), mapped by every process that opens it: no other
// user can make, open or count it. A file under the name that is not this
// user's, is open to others or is no semaphore is refused with a critical log
// line, and the object stays invalid.
class NamedSemaphore {
public:
    // Not open until open() is called.
    NamedSemaphore() = default;
    explicit NamedSemaphore(const QString& name);
    ~NamedSemaphore();
    // Opens (or makes) the semaphore of name, letting go of any open before.
    bool open(const QString& name);
    NamedSemaphore(const NamedSemaphore&) = delete;
    NamedSemaphore& operator=(const NamedSemaphore&) = delete;

    bool isValid() const { return shared_ != nullptr; }
    QString name() const { return name_; }

    bool release(int n = 1);
    // Waits until the count can be taken; timeoutMs < 0 waits for good.
    bool acquire(int timeoutMs = -1);
    // Takes the count if there is one, without waiting.
    bool tryAcquire();
    // Tries to take the count for a short, bounded while without sleeping in
    // the kernel, as adaptive locks do, so that a peer that answers within
    // microseconds is not made to pay two wake-ups. With adapt, the spin
    // shortens while it keeps failing (see the .cpp). False when the count
    // did not come; the caller then sleeps in acquire(), which gives the
    // processor to whoever needs it.
    bool tryAcquireBriefly(bool adapt);
    // Takes whatever count there is; returns how much that was.
    int drain();

    // Removes the name, so that the next open makes a new object; processes
    // that have the old one open keep it until they close it.
    static bool remove(const QString& name);
    static bool exists(const QString& name);

    struct Shared;

private:
    QString name_;
    Shared* shared_ = nullptr;
    // How far the next tryAcquireBriefly spins.
    std::atomic<int> spinLimit_{4000};
};
