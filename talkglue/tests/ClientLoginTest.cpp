// Login, logout and the link events of the IM client against the stand-in
// runtime loaded from disk.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <utility>

#include "ClientFixture.h"
#include "Collector.h"
#include "sdk/Client.h"

namespace {

using nim::Client;
using PushResult = std::pair<int, bool>;

// One element of other_clients_pres with every member the reader fills; only device and type vary
// between calls.
Json::Value otherClient(const std::string& device, int type) {
    Json::Value v;
    v["app_account"] = "acc";
    v["client_type"] = type;
    v["client_os"] = "Debian 12";
    v["mac"] = "00:11:22:33:44:55";
    v["device_id"] = device;
    // The value is beyond 32-bit range, so it is stored as Int64 and must reach login_time_
    // unchanged.
    v["login_time"] = Json::Int64(1700000000123);
    // custom_tag is JSON text held as a string and delivered as it is in custom_data_.
    v["custom_tag"] = "{\"seat\":3}";
    return v;
}

// The smallest login reply: an error code and the step it belongs to.
Json::Value step(int code, int loginStep) {
    Json::Value v;
    v["err_code"] = code;
    v["login_step"] = loginStep;
    return v;
}

// Uses ClientFixture as it is: ctl, reply and the login-state constants come from there.
class ClientLoginTest : public ClientFixture {};

// Any empty text among app key, account and password makes Login return false without calling the
// runtime or the callback.
TEST_F(ClientLoginTest, LoginWithAnEmptyTextReachesNothing) {
    // The callback captures token, so token.use_count() counts live copies of the callback: 2 here
    // is token plus fn.
    auto token = std::make_shared<int>(0);
    Client::LoginCallback fn = [token](const nim::LoginRes&) { ADD_FAILURE() << "called"; };
    EXPECT_FALSE(Client::Login("", "acc", "pw", fn));
    EXPECT_FALSE(Client::Login("app-key", "", "pw", fn));
    EXPECT_FALSE(Client::Login("app-key", "acc", "", fn));
    EXPECT_EQ(token.use_count(), 2);  // no copy made
    // Waiting for idle first, so a login call, had one been made, would already be in the record.
    ASSERT_TRUE(ctl.waitIdle());
    EXPECT_EQ(ctl.count("nim_client_login"), 0);
}

// Login keeps one copy of its callback and feeds every login step to it; its arguments are
// recorded in order.
TEST_F(ClientLoginTest, EveryLoginStepReachesTheOneKeptCopy) {
    Collector<nim::LoginRes> steps;
    auto token = std::make_shared<int>(0);
    {
        Client::LoginCallback fn = [token, &steps](const nim::LoginRes& res) { steps.add(res); };
        EXPECT_TRUE(Client::Login("app-key", "acc", "pw", fn, "login-ext"));
    }
    // Without a script the runtime answers with three steps, 0, 1 and 3, each with code 200.
    ASSERT_TRUE(steps.waitFor(3));
    ASSERT_TRUE(ctl.waitIdle());
    const auto got = steps.values();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].login_step_, 0);
    EXPECT_EQ(got[1].login_step_, 1);
    EXPECT_EQ(got[2].login_step_, 3);
    for (const auto& res : got) {
        EXPECT_EQ(res.res_code_, 200);
        EXPECT_FALSE(res.relogin_);
        EXPECT_FALSE(res.retrying_);
        EXPECT_TRUE(res.other_clients_.empty());
    }
    // One copy served all steps and stays for whatever the runtime still sends.
    EXPECT_EQ(token.use_count(), 2);
    EXPECT_EQ(Client::GetLoginState(), kLoggedIn);

    // Recorded arguments: app key, account, password and the extra text, followed by two values
    // that are true here.
    const Json::Value sent = ctl.calls("nim_client_login");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0].asString(), "app-key");
    EXPECT_EQ(sent[0][1].asString(), "acc");
    EXPECT_EQ(sent[0][2].asString(), "pw");
    EXPECT_EQ(sent[0][3].asString(), "login-ext");
    EXPECT_TRUE(sent[0][4].asBool());
    EXPECT_TRUE(sent[0][5].asBool());
}

// Each scripted reply is read into one LoginRes, and the login state after it is checked.
TEST_F(ClientLoginTest, LoginOutcomesAreReadIntoTheRecord) {
    struct Case {
        const char* name;
        Json::Value json;
        int code;
        int loginStep;
        bool relogin;
        bool retrying;
        size_t others;
        int stateAfter;
    };
    Json::Value online = step(200, 3);
    online["other_clients_pres"].append(otherClient("dev-1", 4));
    online["other_clients_pres"].append(otherClient("dev-2", 1));
    Json::Value relogin = step(200, 3);
    relogin["relogin"] = true;
    Json::Value unreachable = step(503, 1);
    unreachable["retrying"] = true;
    // An object, not an array, where other clients belong: no clients are read.
    Json::Value notArray = step(200, 3);
    notArray["other_clients_pres"]["device_id"] = "dev-1";
    // Every member has the wrong JSON type.
    Json::Value wrongTypes;
    wrongTypes["err_code"] = "200";
    wrongTypes["login_step"] = Json::Value(Json::objectValue);
    wrongTypes["relogin"] = "yes";
    wrongTypes["other_clients_pres"] = "none";

    // Only code 200 leaves the client logged in; 10010 at step 3 does not. Text that does not
    // parse, null or an array leaves retrying_ true, while an object lacking retrying gives false,
    // as the last case shows.
    const Case cases[] = {
        {"wrong password", step(302, 1), 302, 1, false, false, 0, kLoggedOut},
        {"timed out", step(408, 1), 408, 1, false, false, 0, kLoggedOut},
        {"too many attempts", step(415, 1), 415, 1, false, false, 0, kLoggedOut},
        {"service unavailable", unreachable, 503, 1, false, true, 0, kLoggedOut},
        {"other device", step(10010, 3), 10010, 3, false, false, 0, kLoggedOut},
        {"relogin", relogin, 200, 3, true, false, 0, kLoggedIn},
        {"other clients online", online, 200, 3, false, false, 2, kLoggedIn},
        {"other clients not an array", notArray, 200, 3, false, false, 0, kLoggedIn},
        // Unreadable answers keep the record's defaults and still reach the caller.
        {"not JSON", "login {", 0, 0, false, true, 0, kLoggedOut},
        {"null text", Json::Value::null, 0, 0, false, true, 0, kLoggedOut},
        {"array", Json::Value(Json::arrayValue), 0, 0, false, true, 0, kLoggedOut},
        {"wrong member types", wrongTypes, 0, 0, false, false, 0, kLoggedOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Scripts this case's reply before its Login, so each case reads its own answer.
        ctl.script("nim_client_login", reply(c.json));
        Collector<nim::LoginRes> results;
        ASSERT_TRUE(Client::Login("app-key", "acc", "pw",
                                  [&](const nim::LoginRes& res) { results.add(res); }));
        ASSERT_TRUE(results.waitFor(1));
        // Wait for idle so the login state reflects this case's reply before it is read.
        ASSERT_TRUE(ctl.waitIdle());
        const nim::LoginRes res = results.values().at(0);
        EXPECT_EQ(res.res_code_, c.code);
        EXPECT_EQ(res.login_step_, c.loginStep);
        EXPECT_EQ(res.relogin_, c.relogin);
        EXPECT_EQ(res.retrying_, c.retrying);
        EXPECT_EQ(res.other_clients_.size(), c.others);
        EXPECT_EQ(Client::GetLoginState(), c.stateAfter);
    }
}

// Clients keep the array's order, and each member lands in its field of OtherClientPres.
TEST_F(ClientLoginTest, OtherClientsAreReadInArrayOrderWithEveryField) {
    Json::Value online = step(200, 3);
    online["other_clients_pres"].append(otherClient("dev-1", 4));
    online["other_clients_pres"].append(otherClient("dev-2", 1));
    ctl.script("nim_client_login", reply(online));
    Collector<nim::LoginRes> results;
    Client::Login("app-key", "acc", "pw", [&](const nim::LoginRes& res) { results.add(res); });
    ASSERT_TRUE(results.waitFor(1));
    const auto clients = results.values().at(0).other_clients_;
    ASSERT_EQ(clients.size(), 2u);
    const nim::OtherClientPres& first = clients.front();
    EXPECT_EQ(first.app_account_, "acc");
    EXPECT_EQ(first.client_type_, 4);
    EXPECT_EQ(first.client_os_, "Debian 12");
    EXPECT_EQ(first.mac_address_, "00:11:22:33:44:55");
    EXPECT_EQ(first.device_id_, "dev-1");
    // The full 64-bit time survives the read.
    EXPECT_EQ(first.login_time_, 1700000000123);
    EXPECT_EQ(first.custom_data_, "{\"seat\":3}");
    EXPECT_EQ(clients.back().device_id_, "dev-2");
    EXPECT_EQ(clients.back().client_type_, 1);
}

// Six logouts go out back to back, each with its own scripted reply; text that does not parse or
// is not an object reads as 200, while an object without err_code reads as 0.
TEST_F(ClientLoginTest, LogoutReadsItsCodeAndReleasesItsCopy) {
    struct Case {
        const char* name;
        Json::Value json;
        int code;
    };
    Json::Value failed;
    failed["err_code"] = 408;
    const Case cases[] = {
        {"success", step(200, 0), 200},
        {"failure", failed, 408},
        {"not JSON", "bye {", 200},
        {"not an object", Json::Value(Json::arrayValue), 200},
        {"null text", Json::Value::null, 200},
        {"no code", Json::Value(Json::objectValue), 0},
    };
    auto token = std::make_shared<int>(0);
    Collector<int> codes;
    // Results are compared by index below, so this relies on answers arriving in call order.
    for (const Case& c : cases) {
        ctl.script("nim_client_logout", reply(c.json));
        Client::Logout(
            2, [token, &codes](nim::NIMResCode code) { codes.add(code); }, "logout-ext");
    }
    ASSERT_TRUE(codes.waitFor(std::size(cases)));
    ASSERT_TRUE(ctl.waitIdle());
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(codes.values().at(i), cases[i].code);
    }
    // Only token remains: each logout released its copy of the callback after its one answer.
    EXPECT_EQ(token.use_count(), 1);
    const Json::Value sent = ctl.calls("nim_client_logout");
    ASSERT_EQ(sent.size(), std::size(cases));
    // The first argument and the extra text reach the runtime as given.
    EXPECT_EQ(sent[0][0].asInt(), 2);
    EXPECT_EQ(sent[0][1].asString(), "logout-ext");
    EXPECT_EQ(Client::GetLoginState(), kLoggedOut);
}

// Relogin steps reach the callback registered with RegAutoReloginCb, each marked relogin_, and the
// extra texts of both calls are passed through.
TEST_F(ClientLoginTest, ReloginStepsComeThroughTheAutoReloginRegistration) {
    Collector<nim::LoginRes> steps;
    Client::RegAutoReloginCb([&](const nim::LoginRes& res) { steps.add(res); }, "reg-ext");
    Client::Relogin("relogin-ext");
    ASSERT_TRUE(steps.waitFor(3));
    ASSERT_TRUE(ctl.waitIdle());
    EXPECT_EQ(ctl.calls("nim_client_relogin")[0][0].asString(), "relogin-ext");
    EXPECT_EQ(ctl.calls("nim_client_reg_auto_relogin_cb")[0][0].asString(), "reg-ext");
    for (const auto& res : steps.values()) {
        EXPECT_TRUE(res.relogin_);
    }
    EXPECT_EQ(steps.values().back().login_step_, 3);
    EXPECT_EQ(Client::GetLoginState(), kLoggedIn);

    // A scripted failure arrives through the same registration as a fourth record, with code 302.
    Json::Value failed = step(302, 1);
    failed["relogin"] = true;
    ctl.script("nim_client_relogin", reply(failed));
    Client::Relogin();
    ASSERT_TRUE(steps.waitFor(4));
    EXPECT_EQ(steps.values().back().res_code_, 302);
}

// An empty list is refused without a call; otherwise the ids go out as one JSON text in list
// order, and the answer comes through the registered kick-out-other callback.
TEST_F(ClientLoginTest, KickOtherClientSendsTheIdsInListOrder) {
    Collector<nim::KickOtherRes> results;
    Client::RegKickoutOtherClientCb([&](const nim::KickOtherRes& res) { results.add(res); });

    EXPECT_FALSE(Client::KickOtherClient({}));
    ASSERT_TRUE(ctl.waitIdle());
    EXPECT_EQ(ctl.count("nim_client_kick_other_client"), 0);

    EXPECT_TRUE(Client::KickOtherClient({"a", "b"}));
    ASSERT_TRUE(results.waitFor(1));
    const Json::Value sent = ctl.calls("nim_client_kick_other_client");
    ASSERT_EQ(sent.size(), 1u);
    // One recorded argument: the JSON text carries every id.
    ASSERT_EQ(sent[0].size(), 1u);
    EXPECT_EQ(sent[0][0].asString(), R"({"device_ids":["a","b"]})");
    const nim::KickOtherRes res = results.values().at(0);
    EXPECT_EQ(res.res_code_, 200);
    EXPECT_EQ(res.device_ids_, (std::list<std::string>{"a", "b"}));
}

// The switch reads as on only when the code is 200 and switch_open is 1; setting on sends
// switch_open 1, setting off sends 2.
TEST_F(ClientLoginTest, PushSwitchIsOnOnlyForSuccessWithSwitchOpenOne) {
    auto token = std::make_shared<int>(0);
    Collector<PushResult> results;
    // token again counts live copies of fn, checked once fn is cleared.
    Client::MultiportPushConfigCallback fn = [token, &results](int code, bool on) {
        results.add({code, on});
    };

    // The stand-in answers with what was asked, and reports the switch it keeps.
    Client::SetMultiportPushConfig(false, fn, "push-ext");
    ASSERT_TRUE(results.waitFor(1));
    Client::GetMultiportPushConfig(fn, "get-ext");
    ASSERT_TRUE(results.waitFor(2));
    Client::SetMultiportPushConfig(true, fn);
    ASSERT_TRUE(results.waitFor(3));
    Client::GetMultiportPushConfig(fn);
    ASSERT_TRUE(results.waitFor(4));
    EXPECT_EQ(results.values(),
              (std::vector<PushResult>{{200, false}, {200, false}, {200, true}, {200, true}}));
    const Json::Value sets = ctl.calls("nim_client_set_multiport_push_config");
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0][0].asString(), R"({"switch_open":2})");
    EXPECT_EQ(sets[0][1].asString(), "push-ext");
    EXPECT_EQ(sets[1][0].asString(), R"({"switch_open":1})");
    EXPECT_EQ(ctl.calls("nim_client_get_multiport_push_config")[0][0].asString(), "get-ext");

    struct Case {
        const char* name;
        int code;
        Json::Value json;
        PushResult expected;
    };
    Json::Value open;
    open["switch_open"] = 1;
    Json::Value closed;
    closed["switch_open"] = 2;
    // A failure code reads as off even with switch_open 1; text that does not parse or is not an
    // object keeps the code and reads as off.
    const Case cases[] = {
        {"open", 200, open, {200, true}},
        {"closed", 200, closed, {200, false}},
        {"failure", 408, open, {408, false}},
        {"not JSON", 200, "switch", {200, false}},
        {"not an object", 200, Json::Value(Json::arrayValue), {200, false}},
        {"null text", 200, Json::Value::null, {200, false}},
    };
    // The table runs twice, through get and then through set, so results 4 to 9 and 10 to 15 map
    // back to a case by i % 6.
    for (const Case& c : cases) {
        ctl.script("nim_client_get_multiport_push_config", reply(c.json, c.code));
        Client::GetMultiportPushConfig(fn);
    }
    for (const Case& c : cases) {
        ctl.script("nim_client_set_multiport_push_config", reply(c.json, c.code));
        Client::SetMultiportPushConfig(true, fn);
    }
    // 4 + 2 * 6 = 16 results in all.
    ASSERT_TRUE(results.waitFor(4 + 2 * std::size(cases)));
    ASSERT_TRUE(ctl.waitIdle());
    const auto got = results.values();
    for (size_t i = 0; i < 2 * std::size(cases); ++i) {
        const Case& c = cases[i % std::size(cases)];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(got.at(4 + i), c.expected);
    }
    // Clearing fn drops the test's own copy; a count of 1 then shows every copy kept by the
    // sixteen calls was released.
    fn = nullptr;
    EXPECT_EQ(token.use_count(), 1);
}

// Each registration passes its extra text to the runtime, and each fired event reaches its
// callback as the matching record; after UnregisterAllCb only the push-config sync still reaches
// its callback.
TEST_F(ClientLoginTest, RegistrationsDeliverTheirRecords) {
    Collector<int> disconnects;
    Collector<nim::KickoutRes> kickouts;
    Collector<nim::KickOtherRes> kickOthers;
    Collector<nim::MultiSpotLoginRes> multispots;
    Collector<nim::LoginRes> relogins;
    Collector<PushResult> pushes;
    Client::RegDisconnectCb([&] { disconnects.add(1); }, "d-ext");
    Client::RegKickoutCb([&](const nim::KickoutRes& r) { kickouts.add(r); }, "k-ext");
    Client::RegKickoutOtherClientCb([&](const nim::KickOtherRes& r) { kickOthers.add(r); },
                                    "ko-ext");
    Client::RegMultispotLoginNotifyCb([&](const nim::MultiSpotLoginRes& r) { multispots.add(r); },
                                      "m-ext");
    Client::RegAutoReloginCb([&](const nim::LoginRes& r) { relogins.add(r); }, "a-ext");
    Client::RegSyncMultiportPushConfigCb(
        [&](int code, bool on) {
            pushes.add({code, on});
        },
        "s-ext");
    const std::pair<const char*, const char*> regs[] = {
        {"nim_client_reg_disconnect_cb", "d-ext"},
        {"nim_client_reg_kickout_cb", "k-ext"},
        {"nim_client_reg_kickout_other_client_cb", "ko-ext"},
        {"nim_client_reg_multispot_login_notify_cb", "m-ext"},
        {"nim_client_reg_auto_relogin_cb", "a-ext"},
        {"nim_client_reg_sync_multiport_push_config_cb", "s-ext"},
    };
    // Each registration is recorded once, with its extra text first and two values that are true
    // here.
    for (const auto& [fn, ext] : regs) {
        SCOPED_TRACE(fn);
        const Json::Value sent = ctl.calls(fn);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0][0].asString(), ext);
        EXPECT_TRUE(sent[0][1].asBool());
        EXPECT_TRUE(sent[0][2].asBool());
    }

    Json::Value event;
    // The disconnect callback takes no record, so unreadable text still fires it once.
    event["json"] = "ignored {";
    ASSERT_TRUE(ctl.fire("nim_client_reg_disconnect_cb", event));
    // Each event starts from a fresh object so members of the previous event do not carry over.
    event["json"] = Json::Value();
    event["json"]["client_type"] = 2;
    event["json"]["reason_code"] = 5;
    ASSERT_TRUE(ctl.fire("nim_client_reg_kickout_cb", event));
    event["json"] = Json::Value();
    event["json"]["err_code"] = 200;
    event["json"]["device_ids"].append("x");
    ASSERT_TRUE(ctl.fire("nim_client_reg_kickout_other_client_cb", event));
    event["json"] = Json::Value();
    event["json"]["multi_spot_notiy_type"] = 1;
    event["json"]["other_clients_pres"].append(otherClient("dev-9", 16));
    ASSERT_TRUE(ctl.fire("nim_client_reg_multispot_login_notify_cb", event));
    event["json"] = step(200, 3);
    event["json"]["relogin"] = true;
    ASSERT_TRUE(ctl.fire("nim_client_reg_auto_relogin_cb", event));
    event["json"] = Json::Value();
    event["json"]["switch_open"] = 2;
    ASSERT_TRUE(ctl.fire("nim_client_reg_sync_multiport_push_config_cb", event));

    ASSERT_TRUE(ctl.waitIdle());
    ASSERT_EQ(disconnects.size(), 1u);
    ASSERT_EQ(kickouts.size(), 1u);
    EXPECT_EQ(kickouts.values()[0].client_type_, 2);
    EXPECT_EQ(kickouts.values()[0].kick_reason_, 5);
    ASSERT_EQ(kickOthers.size(), 1u);
    EXPECT_EQ(kickOthers.values()[0].device_ids_, (std::list<std::string>{"x"}));
    ASSERT_EQ(multispots.size(), 1u);
    EXPECT_EQ(multispots.values()[0].notify_type_, 1);
    ASSERT_EQ(multispots.values()[0].other_clients_.size(), 1u);
    EXPECT_EQ(multispots.values()[0].other_clients_.front().device_id_, "dev-9");
    ASSERT_EQ(relogins.size(), 1u);
    EXPECT_TRUE(relogins.values()[0].relogin_);
    // switch_open 2 reads as off.
    EXPECT_EQ(pushes.values(), (std::vector<PushResult>{{200, false}}));

    // The events keep coming after unregistering; only the push switch is still heard.
    Client::UnregisterAllCb();
    // These events reuse the last one, still carrying switch_open 2, so the push callback records
    // a second {200, false} before the {200, true} below.
    for (const auto& [fn, ext] : regs) {
        (void)ext;
        ASSERT_TRUE(ctl.fire(fn, event));
    }
    event["json"]["switch_open"] = 1;
    ASSERT_TRUE(ctl.fire("nim_client_reg_sync_multiport_push_config_cb", event));
    ASSERT_TRUE(ctl.waitIdle());
    EXPECT_EQ(disconnects.size(), 1u);
    EXPECT_EQ(kickouts.size(), 1u);
    EXPECT_EQ(kickOthers.size(), 1u);
    EXPECT_EQ(multispots.size(), 1u);
    EXPECT_EQ(relogins.size(), 1u);
    EXPECT_EQ(pushes.values(), (std::vector<PushResult>{{200, false}, {200, false}, {200, true}}));
}

// Logout called from inside the kick-out callback, on the runtime's thread, still gets its 200
// answer.
TEST_F(ClientLoginTest, KickedOutClientMayLogOutFromInsideTheEvent) {
    Collector<int> logouts;
    Client::RegKickoutCb([&](const nim::KickoutRes&) {
        Client::Logout(1, [&](nim::NIMResCode code) { logouts.add(code); });
    });
    ASSERT_TRUE(ctl.fire("nim_client_reg_kickout_cb"));
    ASSERT_TRUE(logouts.waitFor(1));
    EXPECT_EQ(logouts.values()[0], 200);
}

// The tag is written as a JSON string with its quotes escaped, replacing what out held; an empty
// tag still produces the member.
TEST_F(ClientLoginTest, CustomTagIsCompactJson) {
    std::string out = "old";
    Client::MakeCustomTagJson("seat \"3\"", out);
    EXPECT_EQ(out, R"({"custom_tag":"seat \"3\""})");
    Client::MakeCustomTagJson("", out);
    EXPECT_EQ(out, R"({"custom_tag":""})");
}

}  // namespace
