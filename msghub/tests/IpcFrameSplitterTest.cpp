// The frame splitter of the local socket fed by hand: frames across reads,
// and a peer that never sends a separator.
#include <gtest/gtest.h>

#include "IpcFrameSplitter.h"

namespace {

using Frames = QList<QByteArray>;

// Joins the frames of every feed, so a case checks the sequence of frames and not which read
// completed each one.
Frames feedAll(IpcFrameSplitter& splitter, const QList<QByteArray>& reads) {
    Frames out;
    for (const QByteArray& read : reads) {
        out += splitter.feed(read);
    }
    return out;
}

// Empty frames between adjacent separators are not returned. A separator split over reads, even
// one byte at a time, still ends its frame.
TEST(IpcFrameSplitter, CutsFramesWhereverTheReadsEnd) {
    const struct {
        const char* what;
        QList<QByteArray> reads;
        Frames frames;
    } cases[] = {
        {"two in one read", {"A@VEKPCB@VEKPC"}, {"A", "B"}},
        {"only separators", {"@VEKPC@VEKPC"}, {}},
        {"separator cut in two", {"A@VE", "KPCB@VEKP", "C"}, {"A", "B"}},
        {"one byte a read", {"A", "@", "V", "E", "K", "P", "C"}, {"A"}},
        {"no separator yet", {"{\"data\""}, {}},
        {"empty read", {"", "A@VEKPC", ""}, {"A"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        IpcFrameSplitter splitter;
        EXPECT_EQ(feedAll(splitter, c.reads), c.frames);
    }
}

// Past the bound the half frame goes, with everything up to its separator;
// the frames after arrive whole, and the bound holds however long it goes on.
TEST(IpcFrameSplitter, AFrameLongerThanTheBoundIsDroppedUpToItsSeparator) {
    const int bound = 64;
    // A 64-byte frame is kept and a 65-byte one is dropped, so a frame may be as long as the bound
    // but no longer.
    const struct {
        const char* what;
        QList<QByteArray> reads;
        Frames frames;
    } cases[] = {
        {"whole in one read", {"A@VEKPC" + QByteArray(100, 'x') + "@VEKPCB@VEKPC"}, {"A", "B"}},
        {"many reads",
         {QByteArray(50, 'x'), QByteArray(50, 'x'), QByteArray(500, 'y'), "@VEKPCB@VEKPC"},
         {"B"}},
        {"separator cut at the trim", {QByteArray(100, 'x') + "@VEK", "PCB@VEKPC"}, {"B"}},
        {"exactly at the bound", {QByteArray(64, 'x') + "@VEKPC"}, {QByteArray(64, 'x')}},
        {"at the bound, separator in pieces",
         {QByteArray(64, 'x') + "@VEK", "PC"},
         {QByteArray(64, 'x')}},
        {"one past the bound, separator in pieces",
         {QByteArray(65, 'x') + "@VEK", "PCB@VEKPC"},
         {"B"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        IpcFrameSplitter splitter(bound);
        Frames out;
        for (const QByteArray& read : c.reads) {
            out += splitter.feed(read);
            // The slack of 5, one less than the six-byte separator, leaves room for the start of a
            // separator held past the bound, as after 64 'x' and "@VEK".
            EXPECT_LE(splitter.pendingSize(), bound + 5);
        }
        EXPECT_EQ(out, c.frames);
        // Every case ends on a separator, so nothing may stay pending.
        EXPECT_EQ(splitter.pendingSize(), 0);
    }
}

// Without clear, the first "A" would fall into the dropped oversized frame, and "B" would come out
// as "halfB".
TEST(IpcFrameSplitter, ClearingForgetsAHalfFrame) {
    IpcFrameSplitter splitter(8);
    splitter.feed(QByteArray(20, 'x'));
    splitter.clear();
    EXPECT_EQ(splitter.feed("A@VEKPC"), Frames{"A"});
    splitter.feed("half");
    splitter.clear();
    EXPECT_EQ(splitter.feed("B@VEKPC"), Frames{"B"});
}

}  // namespace
