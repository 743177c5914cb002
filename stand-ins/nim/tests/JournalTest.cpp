// The runtime's journal of calls: off unless a test turns it on, bounded when on.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "NimControl.h"
#include "StandInRuntime.h"

namespace {

using ClientInit = bool (*)(const char*, const char*, const char*);

// The runtime as the binding loads it: the library file on disk, one instance
// shared with every control handle of this process.
class JournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = dlopen((NimControl::binDir() + "nim.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module_, nullptr) << dlerror();
        init_ = reinterpret_cast<ClientInit>(dlsym(module_, "nim_client_init"));
        ASSERT_NE(init_, nullptr);
        control_.setRecording(false);
        control_.reset();
    }
    void TearDown() override {
        control_.setRecording(false);
        control_.reset();
        if (module_) {
            dlclose(module_);
        }
    }

    void* module_ = nullptr;
    ClientInit init_ = nullptr;
    NimControl control_{"nim.dll", NimControl::Journal::Leave};
};

TEST_F(JournalTest, KeepsNothingUntilATestTurnsItOnThenEveryCall) {
    for (int i = 0; i < 1000; ++i) {
        init_("data", "install", "{}");
    }
    EXPECT_FALSE(control_.recording());
    EXPECT_EQ(control_.journal().size(), 0u);

    control_.setRecording(true);
    init_("data", nullptr, "{\"a\":1}");
    init_("more", "install", "");
    const Json::Value calls = control_.calls("nim_client_init");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0][0].asString(), "data");
    EXPECT_TRUE(calls[0][1].isNull());
    EXPECT_EQ(calls[0][2].asString(), "{\"a\":1}");
    EXPECT_EQ(calls[1][0].asString(), "more");

    // Off again: what was kept stays, nothing more is added.
    control_.setRecording(false);
    init_("late", "", "");
    EXPECT_EQ(control_.count("nim_client_init"), 2);
}

TEST_F(JournalTest, ATestsHandleTurnsItOnAndALookupHandleLeavesIt) {
    { NimControl lookup("nim.dll", NimControl::Journal::Leave); }
    EXPECT_FALSE(control_.recording());
    { NimControl test("nim.dll"); }
    // On for the rest of the process: a handle made after the calls still
    // reads every one of them.
    EXPECT_TRUE(control_.recording());
    init_("x", "y", "z");
    EXPECT_EQ(NimControl("nim.dll").count("nim_client_init"), 1);
}

TEST_F(JournalTest, KeepsOnlyTheNewestCallsWhenOn) {
    control_.setRecording(true);
    const int calls = static_cast<int>(StandInRuntime::kJournalLimit) + 25;
    for (int i = 0; i < calls; ++i) {
        init_(std::to_string(i).c_str(), "", "");
    }
    const Json::Value journal = control_.journal();
    ASSERT_EQ(journal.size(), StandInRuntime::kJournalLimit);
    EXPECT_EQ(journal[0]["args"][0].asString(), "25");
    EXPECT_EQ(journal[journal.size() - 1]["args"][0].asString(), std::to_string(calls - 1));
}

}  // namespace
