#pragma once

#include <QString>
#include <QStringList>

#include <atomic>

// The memory the two ends of the shared-memory channel share: a file of the
// segment's name in the user's private folder (platform/PrivateFolder.h),
// mapped by both processes. No other user can make, map or lock it; a file
// under the name that is not this user's or is open to others is refused
// with a critical log line and never mapped.
//
// Beside the segment's bytes the file carries the channel's roles: a process
// is the server or the client for as long as it holds that role's lock, which
// the system drops when the process ends, crashed or not. Each role also has
// a generation, counted up by every process that takes it, so that the other
// end can tell a new peer from the one it knew, and a mark of presence, a
// cheap hint that a process that crashed may leave set.
//
// It also carries the exchange lock that keeps the two sides from writing the
// one segment at the same time: a process-shared mutex that is taken and
// given back without a system call when nobody waits, and that a process
// dying while it holds it hands on to the next taker.
//
// And it carries the mark of the frame in the segment: the frame's number
// (counted up for every frame written, by either side), the role it is
// written for with that role's generation, and how far its reading has come:
// free (read out, taken back, or none yet), written (waiting for its reader)
// or taken (its reader is copying it out). Beside it, per role, the number of
// the last frame that role's reader has finished with, its answer.
class SharedSegment {
public:
    enum class Role { Server = 0, Client = 1 };
    enum class FrameState { Free = 0, Written = 1, Taken = 2 };
    struct FrameMark {
        quint64 number = 0;
        Role reader = Role::Server;
        FrameState state = FrameState::Free;
        bool operator==(const FrameMark& other) const {
            return number == other.number && reader == other.reader && state == other.state;
        }
    };

    SharedSegment(const QString& name, int size);
    ~SharedSegment();
    SharedSegment(const SharedSegment&) = delete;
    SharedSegment& operator=(const SharedSegment&) = delete;

    // Opens the segment, making it when it is missing.
    bool attach();
    // Lets go of the segment and of the role; the last process to let go
    // also removes the segment's file and the files of the names in
    // companions (the channel's other objects).
    void detach(const QStringList& companions = QStringList());

    bool isAttached() const { return data_ != nullptr; }
    QString name() const { return name_; }
    int size() const { return size_; }
    char* data() { return data_; }
    const char* constData() const { return data_; }

    // Takes the role if no process holds it; never waits.
    bool takeRole(Role role);
    bool holdsRole() const { return held_ >= 0; }
    // Whether some other holder of the segment has the role now.
    bool isRoleTaken(Role role) const;
    // How many times the role has been taken since the segment was made.
    quint32 generation(Role role) const;
    // False when the role is surely free; true when it is taken, or was
    // taken by a process that died (isRoleTaken tells for sure).
    bool mayBeTaken(Role role) const;
    // Whether some other process has the segment open now, whether or not it
    // holds a role: a paired process that speaks only the frames and the
    // semaphores takes none.
    bool othersAttached() const;

    // The generation of the role this process holds; 0 without one.
    quint32 ownGeneration() const { return ownGeneration_; }

    // A fresh frame number, never handed out before for this segment.
    quint64 nextFrameNumber();
    FrameMark frameMark() const;
    void setFrameMark(const FrameMark& mark);
    // Sets the mark to next if it still is expected; false when it is not.
    bool moveFrameMark(const FrameMark& expected, const FrameMark& next);
    // The generation of the reader role the frame in the segment is meant
    // for; written before the frame is marked written.
    quint32 frameReaderGeneration() const;
    void setFrameReaderGeneration(quint32 generation);
    // The number of the last frame reader has answered.
    quint64 answered(Role reader) const;
    void setAnswered(Role reader, quint64 number);

    // Takes the exchange lock, waiting at most timeoutMs (0: only when it is
    // free now); the thread that took it gives it back.
    bool lockExchange(int timeoutMs);
    void unlockExchange();

private:
    struct Control;
    bool lockByte(int which, short type, bool wait) const;
    Control* control() const;
    void setUpExchangeLock();

    QString name_;
    int size_;
    int fd_ = -1;
    char* data_ = nullptr;
    int held_ = -1;
    quint32 ownGeneration_ = 0;
};
