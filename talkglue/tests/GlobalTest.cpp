// The runtime's global services against the stand-in runtime loaded from disk.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>

#include "ClientFixture.h"
#include "Collector.h"
#include "sdk/Global.h"

namespace {

using nim::Global;

// Each test drives the fixture's ctl: script sets the reply a runtime call gets, fire raises an
// event, and calls returns the recorded arguments of each call in order.
class GlobalTest : public ClientFixture {};

TEST_F(GlobalTest, CachedFileInfoReachesTheCallerOnlyWhenItIsAnObject) {
    // The token is captured by value into every callback, so its use_count counts the live copies
    // of that callback and shows when the binding has released the copies it made.
    auto token = std::make_shared<int>(0);
    Collector<std::pair<int, Global::CachedFileInfo>> infos;
    Global::GetSDKCachedFileInfoCallback fn = [token, &infos](nim::NIMResCode code,
                                                              const Global::CachedFileInfo& info) {
        infos.add({code, info});
    };

    Json::Value info;
    info["file_type"] = "image";
    info["file_path"] = "/cache/acc/image";
    info["file_count"] = 12;
    // 5000000000 does not fit in 32 bits, so the check on total_size_ shows the size is read as a
    // 64-bit integer and not cut short.
    info["total_size"] = Json::Int64(5000000000);
    ctl.script("nim_global_get_sdk_cache_file_info_async", reply(info));
    Global::GetSDKCachedFileInfo("acc", "image", 1700000000000, "info-ext", fn);
    ASSERT_TRUE(infos.waitFor(1));
    const auto [code, got] = infos.values().at(0);
    EXPECT_EQ(code, 200);
    EXPECT_EQ(got.file_type_, "image");
    EXPECT_EQ(got.file_path_, "/cache/acc/image");
    EXPECT_EQ(got.file_count_, 12);
    EXPECT_EQ(got.total_size_, 5000000000);
    // One entry per call, each an array of the arguments as passed: account, file type, the
    // numeric value and the extension text, at indices 0 to 3.
    const Json::Value sent = ctl.calls("nim_global_get_sdk_cache_file_info_async");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0].asString(), "acc");
    EXPECT_EQ(sent[0][1].asString(), "image");
    EXPECT_EQ(sent[0][2].asInt64(), 1700000000000);
    EXPECT_EQ(sent[0][3].asString(), "info-ext");

    // Whatever the runtime's code, a text that is no object calls nothing.
    for (const Json::Value& bad :
         {Json::Value("cache {"), Json::Value(Json::arrayValue), Json::Value()}) {
        // Each bad answer is scripted just before its own call, so every call meets a different
        // one: a text that is not an object, an empty array and a null value.
        ctl.script("nim_global_get_sdk_cache_file_info_async", reply(bad));
        Global::GetSDKCachedFileInfo("acc", "image", 0, "", fn);
    }
    // Waiting for idle first makes sure all three answers have been handled, so a late callback
    // cannot arrive after the count is checked.
    ASSERT_TRUE(ctl.waitIdle());
    EXPECT_EQ(infos.size(), 1u);
    fn = nullptr;
    EXPECT_EQ(token.use_count(), 1);  // every copy released
}

// Both registrations are kept, token plus two copies giving 3, yet only the later one is called
// with events.
TEST_F(GlobalTest, EachExceptionReportRegistrationKeepsItsOwnCopy) {
    auto token = std::make_shared<int>(0);
    Collector<std::tuple<std::string, int, std::string>> reports;
    Global::RegExceptionReportCb(
        [token, &reports](nim::NIMSDKException e, const std::string& log) {
            reports.add({"first", e, log});
        },
        "exc-ext");
    Global::RegExceptionReportCb([token, &reports](nim::NIMSDKException e, const std::string& log) {
        reports.add({"second", e, log});
    });
    EXPECT_EQ(token.use_count(), 3);
    // The extension of the first registration reaches the runtime as the call's first argument.
    EXPECT_EQ(ctl.calls("nim_global_reg_exception_report_cb")[0][0].asString(), "exc-ext");

    Json::Value event;
    event["code"] = 3;
    event["json"] = "disk full";
    ASSERT_TRUE(ctl.fire("nim_global_reg_exception_report_cb", event));
    // A null json reaches the callback as an empty log text, with the code still 3.
    event["json"] = Json::Value();
    ASSERT_TRUE(ctl.fire("nim_global_reg_exception_report_cb", event));
    ASSERT_TRUE(reports.waitFor(2));
    EXPECT_EQ(reports.values()[0],
              std::make_tuple(std::string("second"), 3, std::string("disk full")));
    EXPECT_EQ(reports.values()[1], std::make_tuple(std::string("second"), 3, std::string()));
    // Still 3 after both events: the registrations are held, not released after each event.
    EXPECT_EQ(token.use_count(), 3);
}

TEST_F(GlobalTest, ProxyDetectionPassesItsAnswerOnAndReleasesItsCopy) {
    auto token = std::make_shared<int>(0);
    Collector<std::tuple<bool, int, std::string>> answers;
    Global::DetectProxyCallback fn = [token, &answers](bool connected, nim::NIMProxyDetectStep step,
                                                       const std::string& ext) {
        answers.add({connected, step, ext});
    };
    // This first call is not scripted, and its answer, checked below, comes back connected at step
    // 0 with an empty extension.
    Global::DetectProxy(5, "proxy.local", 1080, "user", "secret", fn);
    Json::Value failed;
    failed["replies"][0]["code"] = 0;
    failed["replies"][0]["number"] = 3;
    failed["replies"][0]["ext"] = "refused";
    // Scripted after the first call, so only the second one gets the failure: code 0 reads as not
    // connected, number as the step, ext as the extension.
    ctl.script("nim_global_detect_proxy", failed);
    Global::DetectProxy(5, "proxy.local", 1080, "", "", fn);
    ASSERT_TRUE(answers.waitFor(2));
    ASSERT_TRUE(ctl.waitIdle());
    EXPECT_EQ(answers.values()[0], std::make_tuple(true, 0, std::string()));
    EXPECT_EQ(answers.values()[1], std::make_tuple(false, 3, std::string("refused")));
    fn = nullptr;
    // Back to 1: the binding dropped each copy once its single answer was delivered.
    EXPECT_EQ(token.use_count(), 1);

    const Json::Value sent = ctl.calls("nim_global_detect_proxy");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0][0].asInt(), 5);
    EXPECT_EQ(sent[0][1].asString(), "proxy.local");
    EXPECT_EQ(sent[0][2].asInt(), 1080);
    EXPECT_EQ(sent[0][3].asString(), "user");
    EXPECT_EQ(sent[0][4].asString(), "secret");
    EXPECT_TRUE(sent[0][5].asBool());
    EXPECT_TRUE(sent[0][6].asBool());

    // SetProxy takes no callback; its five arguments are recorded just as passed.
    Global::SetProxy(2, "10.0.0.1", 3128, "u", "p");
    const Json::Value set = ctl.calls("nim_global_set_proxy");
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0][0].asInt(), 2);
    EXPECT_EQ(set[0][1].asString(), "10.0.0.1");
    EXPECT_EQ(set[0][2].asInt(), 3128);
    EXPECT_EQ(set[0][3].asString(), "u");
    EXPECT_EQ(set[0][4].asString(), "p");
}

TEST_F(GlobalTest, CacheDeletionAndFeedbackDeliverTheRuntimesCode) {
    auto token = std::make_shared<int>(0);
    Collector<int> codes;
    std::function<void(nim::NIMResCode)> fn = [token, &codes](nim::NIMResCode code) {
        codes.add(code);
    };
    // Not scripted, so the deletion gets code 200, while the feedback below is scripted to answer
    // 414.
    Global::DeleteSDKCacheFile("acc", "audio", 1700000000000, "del-ext", fn);
    Json::Value failed;
    failed["replies"][0]["code"] = 414;
    ctl.script("nim_global_sdk_feedback_async", failed);
    Global::SDKFeedback("https://feedback.example/upload", "fb-ext", fn);
    ASSERT_TRUE(codes.waitFor(2));
    ASSERT_TRUE(ctl.waitIdle());
    EXPECT_EQ(codes.values(), (std::vector<int>{200, 414}));
    // Both copies stay alive for further answers.
    fn = nullptr;
    // 3 is the test's own token plus one copy kept for each of the two calls, unlike the proxy
    // detection, which releases its copies.
    EXPECT_EQ(token.use_count(), 3);

    const Json::Value del = ctl.calls("nim_global_del_sdk_cache_file_async");
    ASSERT_EQ(del.size(), 1u);
    EXPECT_EQ(del[0][0].asString(), "acc");
    EXPECT_EQ(del[0][1].asString(), "audio");
    EXPECT_EQ(del[0][2].asInt64(), 1700000000000);
    EXPECT_EQ(del[0][3].asString(), "del-ext");
    const Json::Value fb = ctl.calls("nim_global_sdk_feedback_async");
    ASSERT_EQ(fb.size(), 1u);
    EXPECT_EQ(fb[0][0].asString(), "https://feedback.example/upload");
    EXPECT_EQ(fb[0][1].asString(), "fb-ext");
}

TEST_F(GlobalTest, BuffersGoBackToTheRuntime) {
    // Even null buffers are passed on, and each free reaches the runtime exactly once.
    Global::FreeStrBuf(nullptr);
    Global::FreeBuf(nullptr);
    EXPECT_EQ(ctl.count("nim_global_free_str_buf"), 1);
    EXPECT_EQ(ctl.count("nim_global_free_buf"), 1);
    // Nothing ctl tracks as handed out is still unreturned.
    EXPECT_EQ(ctl.outstanding(), 0);
}

}  // namespace
