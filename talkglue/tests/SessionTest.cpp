// The recent-session family against the real stand-in runtime, and the
// readers of its texts.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <tuple>

#include "RuntimeFixture.h"
#include "sdk/JsonText.h"
#include "sdk/MsgLog.h"
#include "sdk/Session.h"
#include "sdk/SessionDataList.h"

namespace {

using nim::Session;
using nim::SessionData;

// One change callback's three arguments. In the scripted test below, total carries the reply's
// number field.
struct Change {
    int code;
    SessionData session;
    int total;
};

// The change callback captures an Inbox by reference, so TearDown unregisters it before the base
// teardown; later change reports then cannot reach an Inbox that is gone.
class SessionTest : public RuntimeFixture {
protected:
    void TearDown() override {
        Session::UnregisterSessionCb();
        RuntimeFixture::TearDown();
    }
    // The returned callback holds inbox only by reference, so inbox must outlive every answer
    // given to it.
    Session::ChangeCallback collect(Inbox<Change>& inbox) {
        return [&inbox](int code, const SessionData& session, int total) {
            inbox.push({code, session, total});
        };
    }
    // A message from `from` that the log takes as received in the session `from`.
    void receive(const std::string& from, const std::string& id, const std::string& body) {
        nim::IMMessage msg;
        msg.clientMsgId = id;
        msg.senderAccid = from;
        msg.receiverAccid = "me";
        msg.type = 0;
        msg.content = body;
        // The test stops here if the log refuses the insert, since every later count depends on
        // these messages.
        ASSERT_TRUE(nim::MsgLog::InsertMsglog(from, msg, false, nullptr));
    }
};

// Each of the four requests returns false on an empty id before reaching the runtime.
TEST_F(SessionTest, AnEmptyIdIsRefusedWithoutACall) {
    Inbox<Change> inbox(ctl);
    EXPECT_FALSE(Session::SetUnreadCountZero(0, "", collect(inbox)));
    EXPECT_FALSE(Session::DeleteRecentSession(0, "", collect(inbox)));
    EXPECT_FALSE(Session::SetTop(0, "", true, collect(inbox)));
    EXPECT_FALSE(Session::SetExtendData(0, "", "x", collect(inbox)));
    // Waiting for idle first means an empty journal cannot be explained by a call still in flight.
    ASSERT_TRUE(ctl.waitIdle());
    EXPECT_EQ(ctl.journal().size(), 0u);
    EXPECT_EQ(inbox.size(), 0u);
}

// Exactly 4096 bytes is accepted and 4097 refused. Only the accepted call is journaled, with its
// arguments in the order type, id, data, ext.
TEST_F(SessionTest, ExtendDataIsLimitedTo4096Bytes) {
    const std::string full(4096, 'x');
    EXPECT_TRUE(Session::SetExtendData(0, "bob", full, nullptr, "ext"));
    EXPECT_FALSE(Session::SetExtendData(0, "bob", full + "x", nullptr, "ext"));
    const Json::Value calls = ctl.calls("nim_session_set_extend_data");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][0].asInt(), 0);
    EXPECT_EQ(calls[0][1].asString(), "bob");
    EXPECT_EQ(calls[0][2].asString(), full);
    EXPECT_EQ(calls[0][3].asString(), "ext");
}

// Five change texts are fired directly: unreadable, null, an array, an empty object, and an object
// with wrongly typed fields. The first three still produce a callback, but with msgType 1000 and
// lastUpdatedMsg true. "{}" gives 0 and false. In the last, msg_type "x" reads as 0 and the object
// msg_time is ignored, while id and last_updated_msg are read.
TEST_F(SessionTest, ChangeTextsAreReadByTheRecordsRules) {
    Inbox<Change> inbox(ctl);
    Session::RegChangeCb(collect(inbox));
    const struct {
        Json::Value text;
        int msgType;
        bool lastUpdatedMsg;
        std::string id;
    } cases[] = {
        {"not json", 1000, true, ""},
        {Json::Value(), 1000, true, ""},  // a null text
        {"[1]", 1000, true, ""},
        {"{}", 0, false, ""},
        {R"({"id":"bob","msg_type":"x","last_updated_msg":true,"msg_time":{}})", 0, true, "bob"},
    };
    // Numbering the replies 1 to 5 lets each callback's total be matched to its reply, which also
    // checks that arrival order is kept.
    int number = 0;
    for (const auto& c : cases) {
        ASSERT_TRUE(ctl.fire("nim_session_reg_change_cb", reply(c.text, 200, ++number)));
    }
    ASSERT_TRUE(inbox.waitFor(std::size(cases)));
    const auto got = inbox.items();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].session.msgType, cases[i].msgType);
        EXPECT_EQ(got[i].session.lastUpdatedMsg, cases[i].lastUpdatedMsg);
        EXPECT_EQ(got[i].session.id, cases[i].id);
        EXPECT_EQ(got[i].total, static_cast<int>(i) + 1);
    }
    EXPECT_TRUE(inbox.allOnRuntimeThread());

    // After unregistering, a further fire must add nothing to the five already collected.
    Session::UnregisterSessionCb();
    ASSERT_TRUE(ctl.fire("nim_session_reg_change_cb", reply("{}")));
    ASSERT_TRUE(ctl.waitIdle());
    EXPECT_EQ(inbox.size(), std::size(cases));
}

// The entry for "b" comes first because the array lists it first, although only "a" has a message
// time. count and unread_counts are read from the top level.
TEST(SessionList, ReaderKeepsTheArraysOrder) {
    nim::SessionDataList list;
    ASSERT_TRUE(nim::ParseSessionList(
        R"({"count":2,"unread_counts":5,"content":[{"id":"b","unread_count":3,"top":true},)"
        R"({"id":"a","type":1,"msg_time":1577836800123,"msg_body":"hi"}]})",
        list));
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(list.unreadCount, 5);
    ASSERT_EQ(list.sessions.size(), 2u);
    EXPECT_EQ(list.sessions.front().id, "b");
    EXPECT_EQ(list.sessions.front().unreadCount, 3);
    EXPECT_TRUE(list.sessions.front().top);
    EXPECT_EQ(list.sessions.back().id, "a");
    EXPECT_EQ(list.sessions.back().type, 1);
    EXPECT_EQ(list.sessions.back().msgTime, 1577836800123LL);
    EXPECT_EQ(list.sessions.back().msgBody, "hi");

    // Text that is not an object and text that does not parse both return false, and the list's
    // sessions stay empty.
    nim::SessionDataList untouched;
    EXPECT_FALSE(nim::ParseSessionList("[]", untouched));
    EXPECT_FALSE(nim::ParseSessionList("{", untouched));
    EXPECT_TRUE(untouched.sessions.empty());
}

// Three received messages give three changes. The third is bob's first message: unread 1, and
// total 3 because amy already has 2 unread.
TEST_F(SessionTest, ReceivingRaisesTheUnreadCountAndSetUnreadCountZeroClearsIt) {
    Inbox<Change> changes(ctl);
    Session::RegChangeCb(collect(changes));
    receive("amy", "{a1}", "one");
    receive("amy", "{a2}", "two");
    receive("bob", "{b1}", "three");
    ASSERT_TRUE(changes.waitFor(3));
    EXPECT_EQ(changes.items()[2].session.id, "bob");
    EXPECT_EQ(changes.items()[2].session.unreadCount, 1);
    EXPECT_EQ(changes.items()[2].total, 3);

    Inbox<std::pair<int, std::string>> all(ctl);
    auto onAll = [&](int first, const std::string& text) { all.push({first, text}); };
    // The listing puts bob first as the latest message. amy keeps unread 2, with her last body
    // "two" from sender amy.
    Session::QueryAllRecentSession(onAll);
    ASSERT_TRUE(all.waitFor(1));
    nim::SessionDataList list;
    ASSERT_TRUE(nim::ParseSessionList(all.items()[0].second, list));
    EXPECT_EQ(list.unreadCount, 3);
    ASSERT_EQ(list.sessions.size(), 2u);
    EXPECT_EQ(list.sessions.front().id, "bob");  // the latest message first
    EXPECT_EQ(list.sessions.back().id, "amy");
    EXPECT_EQ(list.sessions.back().unreadCount, 2);
    EXPECT_EQ(list.sessions.back().msgBody, "two");
    EXPECT_EQ(list.sessions.back().msgFromAccount, "amy");

    Inbox<Change> cleared(ctl);
    // Clearing amy's count leaves total 1, which is bob's remaining unread message.
    EXPECT_TRUE(Session::SetUnreadCountZero(0, "amy", collect(cleared)));
    ASSERT_TRUE(cleared.waitFor(1));
    EXPECT_EQ(cleared.items()[0].code, 200);
    EXPECT_EQ(cleared.items()[0].session.id, "amy");
    EXPECT_EQ(cleared.items()[0].session.unreadCount, 0);
    EXPECT_EQ(cleared.items()[0].total, 1);

    Inbox<std::pair<int, SessionData>> one(ctl);
    // amy's entry now reads unread 0 and keeps "{a2}" as its last message id. An unknown id
    // answers 404 with default fields, such as msgType 1000.
    Session::QuerySessionDataById(0, "amy", [&](int code, const SessionData& session) {
        one.push({code, session});
    });
    Session::QuerySessionDataById(0, "nobody", [&](int code, const SessionData& session) {
        one.push({code, session});
    });
    ASSERT_TRUE(one.waitFor(2));
    EXPECT_EQ(one.items()[0].first, 200);
    EXPECT_EQ(one.items()[0].second.unreadCount, 0);
    EXPECT_EQ(one.items()[0].second.msgClientId, "{a2}");
    EXPECT_EQ(one.items()[1].first, 404);
    EXPECT_EQ(one.items()[1].second.msgType, 1000);  // the defaults
}

// Three one-shot requests each capture alive. Once all are answered and the runtime is idle, a use
// count of 1 shows every copy was released.
TEST_F(SessionTest, OneShotCopiesAreReleasedAfterTheirCall) {
    receive("amy", "{a1}", "one");
    ASSERT_TRUE(ctl.waitIdle());
    auto alive = std::make_shared<int>(0);
    Inbox<Change> inbox(ctl);
    EXPECT_TRUE(
        Session::SetUnreadCountZero(0, "amy", [alive, &inbox](int c, const SessionData& s, int t) {
            inbox.push({c, s, t});
        }));
    EXPECT_TRUE(
        Session::DeleteRecentSession(0, "amy", [alive, &inbox](int c, const SessionData& s, int t) {
            inbox.push({c, s, t});
        }));
    Session::DeleteAllRecentSession([alive, &inbox](int c, const SessionData& s, int t) {
        inbox.push({c, s, t});
    });
    ASSERT_TRUE(inbox.waitFor(3));
    ASSERT_TRUE(ctl.waitIdle());
    EXPECT_EQ(alive.use_count(), 1);
    // Index 1 is the delete, which names the session it removed and reports 200.
    EXPECT_EQ(inbox.items()[1].session.id, "amy");
    EXPECT_EQ(inbox.items()[1].code, 200);
}

// Each answer carries the changed entry. The later listing puts amy first, although bob's message
// is newer, because amy is on top.
TEST_F(SessionTest, TopAndExtendDataChangeTheEntry) {
    receive("amy", "{a1}", "one");
    receive("bob", "{b1}", "two");
    ASSERT_TRUE(ctl.waitIdle());
    Inbox<Change> inbox(ctl);
    EXPECT_TRUE(Session::SetTop(0, "amy", true, collect(inbox)));
    EXPECT_TRUE(Session::SetExtendData(0, "amy", "note", collect(inbox)));
    ASSERT_TRUE(inbox.waitFor(2));
    EXPECT_TRUE(inbox.items()[0].session.top);
    EXPECT_EQ(inbox.items()[1].session.extendData, "note");

    Inbox<std::string> all(ctl);
    Session::QueryAllRecentSession([&](int, const std::string& text) { all.push(text); });
    ASSERT_TRUE(all.waitFor(1));
    nim::SessionDataList list;
    ASSERT_TRUE(nim::ParseSessionList(all.items()[0], list));
    ASSERT_EQ(list.sessions.size(), 2u);
    EXPECT_EQ(list.sessions.front().id, "amy");  // on top, although older
}

// A single request produces one answer per session, each with unread 0 and total 0. The journal
// holds ext followed by two true flags.
TEST_F(SessionTest, ResetAllUnreadCountClearsEverySessionAndReportsEach) {
    receive("amy", "{a1}", "one");
    receive("bob", "{b1}", "two");
    receive("bob", "{b2}", "three");
    ASSERT_TRUE(ctl.waitIdle());
    Inbox<Change> inbox(ctl);
    EXPECT_TRUE(Session::ResetAllUnreadCount(collect(inbox), "ext"));
    ASSERT_TRUE(inbox.waitFor(2));
    ASSERT_TRUE(ctl.waitIdle());
    EXPECT_EQ(nim::WriteJsonCompact(ctl.calls("nim_session_reset_all_unread_count_async")),
              R"([["ext",true,true]])");
    const auto got = inbox.items();
    ASSERT_EQ(got.size(), 2u);
    // Answer order across sessions is not fixed, so ids are compared as a set.
    std::set<std::string> ids;
    for (const Change& c : got) {
        EXPECT_EQ(c.code, 200);
        EXPECT_EQ(c.session.unreadCount, 0);
        EXPECT_EQ(c.total, 0);
        ids.insert(c.session.id);
    }
    EXPECT_EQ(ids, (std::set<std::string>{"amy", "bob"}));
    EXPECT_TRUE(inbox.allOnRuntimeThread());
}

// The runtime may answer these requests more than once: each keeps its copy of
// the callback for every later answer, for the rest of the process.
TEST_F(SessionTest, KeptCopiesServeEveryAnswer) {
    receive("amy", "{a1}", "one");
    ASSERT_TRUE(ctl.waitIdle());
    // fn names the runtime function used both for the script and for the journal; call issues the
    // request with the given callback.
    struct Case {
        const char* fn;
        std::function<bool(const Session::ChangeCallback&)> call;
    };
    const Case cases[] = {
        {"nim_session_set_top",
         [](const Session::ChangeCallback& cb) { return Session::SetTop(0, "amy", true, cb); }},
        {"nim_session_set_extend_data",
         [](const Session::ChangeCallback& cb) {
             return Session::SetExtendData(0, "amy", "note", cb);
         }},
        {"nim_session_reset_all_unread_count_async",
         [](const Session::ChangeCallback& cb) { return Session::ResetAllUnreadCount(cb); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fn);
        Json::Value script;
        // The two replies differ in code, unread count and number, so each answer can be checked
        // separately, with number arriving as total.
        script["replies"].append(reply(R"({"id":"amy","unread_count":2})", 200, 3));
        script["replies"].append(reply(R"({"id":"amy","unread_count":0})", 201, 1));
        ctl.script(c.fn, script);
        // A fresh alive per case, so each case's count reflects only its own kept copy.
        auto alive = std::make_shared<int>(0);
        Inbox<Change> inbox(ctl);
        EXPECT_TRUE(c.call([alive, &inbox](int code, const SessionData& session, int total) {
            inbox.push({code, session, total});
        }));
        ASSERT_TRUE(inbox.waitFor(2));
        ASSERT_TRUE(ctl.waitIdle());
        const auto got = inbox.items();
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].code, 200);
        EXPECT_EQ(got[0].session.unreadCount, 2);
        EXPECT_EQ(got[0].total, 3);
        EXPECT_EQ(got[1].code, 201);
        EXPECT_EQ(got[1].session.unreadCount, 0);
        EXPECT_EQ(got[1].total, 1);
        // Still held for a third answer.
        EXPECT_EQ(alive.use_count(), 2);
    }
}

}  // namespace
