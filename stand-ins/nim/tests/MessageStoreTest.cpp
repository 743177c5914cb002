// The stand-in runtime's message log, which the talk and message-log functions share.
#include <gtest/gtest.h>

#include "MessageStore.h"
#include "ResidentMemory.h"
#include "StandInRuntime.h"

namespace {

// The body repeats the id, so a test can tell replaced bodies from original ones.
Json::Value message(const std::string& id, const std::string& talkId, Json::Int64 time) {
    Json::Value m(Json::objectValue);
    m["client_msg_id"] = id;
    m["talk_id"] = talkId;
    m["time"] = time;
    m["msg_body"] = id;
    return m;
}

// Collects the client ids in list order, so order checks compare plain strings.
std::vector<std::string> idsOf(const Json::Value& list) {
    std::vector<std::string> ids;
    for (const auto& m : list) {
        ids.push_back(m["client_msg_id"].asString());
    }
    return ids;
}

class MessageStoreTest : public ::testing::Test {
protected:
    // Resetting the runtime also empties the shared store (checked in UpdateRemoveAndReset), so
    // every test starts from an empty log.
    void SetUp() override { StandInRuntime::ins().reset(); }
    MessageStore& store = MessageStore::ins();
};

TEST_F(MessageStoreTest, SessionsAreNewestFirstAndLaterAddedFirstAmongEqualTimes) {
    EXPECT_TRUE(store.add(message("a", "bob", 10)));
    EXPECT_TRUE(store.add(message("b", "bob", 30)));
    EXPECT_TRUE(store.add(message("c", "bob", 20)));
    EXPECT_TRUE(store.add(message("d", "bob", 20)));
    EXPECT_TRUE(store.add(message("x", "ann", 5)));
    // The order is by time, newest first: b (30), then d before c because at equal time 20 the one
    // added later comes first, then a (10).
    EXPECT_EQ(idsOf(store.session("bob")), (std::vector<std::string>{"b", "d", "c", "a"}));
    EXPECT_EQ(store.talkIds(), (std::vector<std::string>{"ann", "bob"}));
    EXPECT_EQ(store.session("nobody").size(), 0u);
    EXPECT_TRUE(store.session("nobody").isArray());
}

TEST_F(MessageStoreTest, SameClientIdReplacesAndMessagesWithoutIdsAreRefused) {
    store.add(message("a", "bob", 10));
    // The same client id under another session replaces the entry and moves it from "bob" to
    // "ann".
    Json::Value moved = message("a", "ann", 40);
    moved["msg_body"] = "new";
    EXPECT_TRUE(store.add(moved));
    EXPECT_EQ(store.session("bob").size(), 0u);
    EXPECT_EQ(store.find("a")["msg_body"].asString(), "new");
    // Refused: an empty client id, an empty talk id, and a value that is not an object.
    EXPECT_FALSE(store.add(message("", "bob", 1)));
    EXPECT_FALSE(store.add(message("z", "", 1)));
    EXPECT_FALSE(store.add(Json::Value("text")));
}

TEST_F(MessageStoreTest, UpdateRemoveAndReset) {
    store.add(message("a", "bob", 10));
    EXPECT_TRUE(store.update("a", [](Json::Value& m) { m["log_status"] = MessageStore::kRead; }));
    // `MessageStore::kRead` is 2.
    EXPECT_EQ(store.find("a")["log_status"].asInt(), 2);
    EXPECT_FALSE(store.update("none", [](Json::Value&) {}));
    EXPECT_TRUE(store.remove("a"));
    EXPECT_FALSE(store.remove("a"));
    EXPECT_TRUE(store.find("a").isNull());

    store.add(message("b", "bob", 10));
    StandInRuntime::ins().reset();
    EXPECT_TRUE(store.find("b").isNull());
    EXPECT_TRUE(store.talkIds().empty());
}

TEST_F(MessageStoreTest, ReplacedAndRemovedMessagesLeaveTheOthersInPlace) {
    for (int i = 0; i < 50; ++i) {
        // Odd i go to bob and even i to ann; the time is 100 + i / 4, so i 0 to 3 share time 100,
        // i 4 to 7 share 101, and so on.
        store.add(message("m" + std::to_string(i), i % 2 ? "bob" : "ann", 100 + i / 4));
    }
    // Replaced with the same time: now the latest added among its equals.
    store.add(message("m1", "bob", 100));
    EXPECT_TRUE(store.remove("m25"));
    EXPECT_TRUE(store.update("m7", [](Json::Value& m) { m["msg_body"] = "changed"; }));
    std::vector<std::string> bob;
    for (int i = 49; i >= 1; i -= 2) {
        if (i != 25 && i != 1) {
            bob.push_back("m" + std::to_string(i));
        }
    }
    // bob's list runs from m49 down to m3, skipping m25 and m1. m1, re-added at time 100 after m3,
    // now comes just before m3.
    bob.insert(bob.end() - 1, "m1");  // m3 (time 100) was added before m1's replacement
    EXPECT_EQ(idsOf(store.session("bob")), bob);
    EXPECT_EQ(store.session("ann").size(), 25u);
    EXPECT_EQ(store.find("m7")["msg_body"].asString(), "changed");
    EXPECT_EQ(store.find("m8")["talk_id"].asString(), "ann");
    EXPECT_TRUE(store.find("m25").isNull());
}

TEST_F(MessageStoreTest, TimeTagsOnlyGrow) {
    std::int64_t last = store.nextTimetag();
    // The first tag must lie above a fixed floor; each later tag must be strictly larger.
    EXPECT_GT(last, 1577836800000LL);
    for (int i = 0; i < 100; ++i) {
        const std::int64_t next = store.nextTimetag();
        EXPECT_GT(next, last);
        last = next;
    }
    const std::int64_t first = store.nextServerId();
    EXPECT_LT(first, store.nextServerId());
}

TEST_F(MessageStoreTest, VisitingReadsNewestFirstStopsWhenToldAndLetsTheVisitorChangeTheStore) {
    for (int i = 0; i < 200; ++i) {
        // Time 1000 + i makes m199 the newest.
        store.add(message("m" + std::to_string(i), "bob", 1000 + i));
    }
    std::vector<std::string> seen;
    store.visit("bob", [&](const Json::Value& m) {
        const std::string id = m["client_msg_id"].asString();
        seen.push_back(id);
        // The visitor writes to the store while being visited, so `visit` must allow re-entrant
        // updates.
        store.update(id, [](Json::Value& kept) { kept["log_status"] = MessageStore::kRead; });
        // Returning false stops the visit: 150 messages are seen, m199 down to m50, and m49 is
        // never touched.
        return seen.size() < 150;
    });
    ASSERT_EQ(seen.size(), 150u);
    EXPECT_EQ(seen.front(), "m199");
    EXPECT_EQ(seen.back(), "m50");
    EXPECT_EQ(store.find("m50")["log_status"].asInt(), MessageStore::kRead);
    EXPECT_TRUE(store.find("m49")["log_status"].isNull());
    EXPECT_EQ(store.session("bob").size(), 200u);
}

// A client left open all day sends and receives without end: the log goes to
// the disk, and the process keeps only a small cache of it.
TEST_F(MessageStoreTest, AGrowingLogStaysOnDiskNotInMemory) {
    const std::string body(16 * 1024, 'x');
    // One message is added before measuring, so the store's first-use setup is not counted.
    store.add(message("warm", "bob", 1));
    const qint64 before = residentKb();
    // 4000 messages of 16 KiB each make 64 MiB; the resident set may grow by less than 16 MiB.
    constexpr int kMessages = 4000;  // 64 MiB of bodies
    for (int i = 0; i < kMessages; ++i) {
        Json::Value m = message("m" + std::to_string(i), i % 2 ? "bob" : "ann", 10 + i);
        m["msg_body"] = body;
        ASSERT_TRUE(store.add(m));
    }
    const qint64 grown = residentKb() - before;
    EXPECT_LT(grown, 16 * 1024) << "KiB kept for 64 MiB of messages";
    EXPECT_EQ(store.session("ann").size(), size_t(kMessages / 2));
    // The last message's full body is still read back, so nothing was dropped to save memory.
    EXPECT_EQ(store.find("m3999")["msg_body"].asString(), body);
}

}  // namespace
