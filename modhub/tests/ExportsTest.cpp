// The registry as other libraries see it: the C exports of the loaded library.
// The tables are process-wide and cannot be emptied, so every test run uses
// names no other test or run has used.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ModHub.h"

namespace {

// Each test names its table entries after itself and a run number, as the library's tables outlive
// every test.
class Exports : public testing::Test {
protected:
    // Counts every test started, so repeated runs of one test get fresh names.
    void SetUp() override { ++run_; }

    // A name of this test and run only.
    std::string name(const std::string& local) const {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        // For example, if this is the third test set up in the program, name("creator") inside a
        // test named Foo gives "Foo.creator#3".
        return std::string(info->name()) + "." + local + "#" + std::to_string(run_);
    }

private:
    // Static, so the count runs on across every test of the program.
    static int run_;
};

int Exports::run_ = 0;

TEST_F(Exports, UnregisteredOrEmptyCreatorGivesNull) {
    EXPECT_EQ(GetCoreInstance(name("never").c_str()), nullptr);
    // A default-constructed function is stored, yet the lookup yields null instead of calling it.
    AddCreateInstanceFunc(name("empty").c_str(), std::function<void*()>());
    EXPECT_EQ(GetCoreInstance(name("empty").c_str()), nullptr);
}

TEST_F(Exports, SecondCreatorUnderOneNameReplacesTheFirst) {
    const std::string key = name("creator");
    int first = 0;
    int second = 0;
    int firstCalls = 0;
    int secondCalls = 0;
    AddCreateInstanceFunc(key.c_str(), [&]() -> void* {
        ++firstCalls;
        return &first;
    });
    EXPECT_EQ(GetCoreInstance(key.c_str()), &first);
    AddCreateInstanceFunc(key.c_str(), [&]() -> void* {
        ++secondCalls;
        return &second;
    });
    EXPECT_EQ(GetCoreInstance(key.c_str()), &second);
    // Replacing a creator calls neither one; each was called only by its own lookup.
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 1);
}

TEST_F(Exports, CreatorNamesAreExactAndCaseSensitive) {
    int object = 0;
    AddCreateInstanceFunc(name("Exact").c_str(), [&]() -> void* { return &object; });
    EXPECT_EQ(GetCoreInstance(name("Exact").c_str()), &object);
    EXPECT_EQ(GetCoreInstance(name("exact").c_str()), nullptr);
    // A trailing space makes a different name.
    EXPECT_EQ(GetCoreInstance((name("Exact") + " ").c_str()), nullptr);
}

TEST_F(Exports, CreatorMayReplaceItselfWhileRunning) {
    const std::string key = name("self");
    int replacement = 0;
    AddCreateInstanceFunc(key.c_str(), [&]() -> void* {
        // This replaces the creator that is running. The registry called a copy, so the running
        // lambda stays alive until it returns.
        AddCreateInstanceFunc(key.c_str(), [&]() -> void* { return &replacement; });
        return nullptr;
    });
    // The first lookup gets the old creator's null, and the second gets the replacement's object.
    EXPECT_EQ(GetCoreInstance(key.c_str()), nullptr);
    EXPECT_EQ(GetCoreInstance(key.c_str()), &replacement);
}

TEST_F(Exports, ActivationCallsListedCreatorsInInsertionOrder) {
    const std::string a = name("a"), b = name("b"), c = name("c"), list = name("list");
    std::vector<std::string> calls;
    for (const std::string& creator : {a, b, c}) {
        AddCreateInstanceFunc(creator.c_str(), [&calls, creator]() -> void* {
            calls.push_back(creator);
            return nullptr;
        });
    }
    // The list name comes first, the creator name second.
    for (const std::string& creator : {c, a, name("never"), b, a}) {
        AddNotifyInstance(list.c_str(), creator.c_str());
    }
    ActiveNotifyInstance(list.c_str());
    EXPECT_EQ(calls, (std::vector<std::string>{c, a, b, a}));

    calls.clear();
    // Creators and notify lists are separate tables, so a creator's name finds no list.
    ActiveNotifyInstance(c.c_str());  // a creator name is not a list
    ActiveNotifyInstance(name("missing").c_str());
    // Neither call finds a list, so nothing runs.
    EXPECT_TRUE(calls.empty());
}

TEST_F(Exports, EntriesAddedDuringActivationWaitForTheNextOne) {
    const std::string creator = name("grow"), list = name("growing");
    int calls = 0;
    AddCreateInstanceFunc(creator.c_str(), [&]() -> void* {
        ++calls;
        // Each call appends one more entry. The first activation walks one entry (calls 1, list
        // 2), and the second walks two (calls 3, list 4).
        AddNotifyInstance(list.c_str(), creator.c_str());
        return nullptr;
    });
    AddNotifyInstance(list.c_str(), creator.c_str());
    ActiveNotifyInstance(list.c_str());
    EXPECT_EQ(calls, 1);
    ActiveNotifyInstance(list.c_str());
    EXPECT_EQ(calls, 3);
}

TEST_F(Exports, SameInterfaceTwiceIsStoredTwiceAndRemovedOnceAtATime) {
    const std::string dup = name("dup"), order = name("order");
    int a = 0;
    int b = 0;
    AddInterface(dup.c_str(), &a);
    // Equal pointers are not merged.
    AddInterface(dup.c_str(), &a);
    EXPECT_EQ(GetInterfaceCount(dup.c_str()), 2);
    RemoveInterface(dup.c_str(), &a);
    EXPECT_EQ(GetInterfaceCount(dup.c_str()), 1);
    EXPECT_EQ(GetInterface(dup.c_str(), 0), &a);

    // Only the first equal entry goes; the others keep their order.
    AddInterface(order.c_str(), &a);
    AddInterface(order.c_str(), &b);
    AddInterface(order.c_str(), &a);
    // The list is a, b, a; the first a goes, leaving b, a.
    RemoveInterface(order.c_str(), &a);
    ASSERT_EQ(GetInterfaceCount(order.c_str()), 2);
    EXPECT_EQ(GetInterface(order.c_str(), 0), &b);
    EXPECT_EQ(GetInterface(order.c_str(), 1), &a);
}

TEST_F(Exports, RemovingAnInterfaceThatIsNotThereChangesNothing) {
    const std::string keep = name("keep"), none = name("none");
    int a = 0;
    int other = 0;
    AddInterface(keep.c_str(), &a);
    RemoveInterface(keep.c_str(), &other);
    RemoveInterface(none.c_str(), &a);
    EXPECT_EQ(GetInterfaceCount(keep.c_str()), 1);
    EXPECT_EQ(GetInterface(keep.c_str(), 0), &a);
    // Removing from an unknown name does not create its list, which still counts 0.
    EXPECT_EQ(GetInterfaceCount(none.c_str()), 0);
}

TEST_F(Exports, InterfaceIndexOutsideTheListGivesNull) {
    const std::string range = name("range"), missing = name("missing");
    int a = 0;
    int b = 0;
    AddInterface(range.c_str(), &a);
    AddInterface(range.c_str(), &b);
    const int count = GetInterfaceCount(range.c_str());
    ASSERT_EQ(count, 2);
    struct Case {
        // Held by reference; the strings outlive the loop below.
        const std::string& list;
        int index;
        void* expected;
    };
    // count is one past the last index and -1 is below the first; both give null, as does any
    // index of a list never added.
    const Case cases[] = {
        {range, 0, &a},       {range, count - 1, &b}, {range, count, nullptr},
        {range, -1, nullptr}, {missing, 0, nullptr},
    };
    for (const Case& c : cases) {
        // Names the failing case by list and index.
        SCOPED_TRACE(testing::Message() << c.list << " " << c.index);
        EXPECT_EQ(GetInterface(c.list.c_str(), c.index), c.expected);
    }
    EXPECT_EQ(GetInterfaceCount(missing.c_str()), 0);
}

// A null name is no name anybody registered: ignored, or null and 0.
TEST_F(Exports, NullNamesAreIgnored) {
    int a = 0;
    AddInterface(nullptr, &a);
    AddCreateInstanceFunc(nullptr, [&]() -> void* { return &a; });
    // A null in either argument leaves the lists untouched.
    AddNotifyInstance(nullptr, name("x").c_str());
    AddNotifyInstance(name("list").c_str(), nullptr);
    ActiveNotifyInstance(nullptr);
    RemoveInterface(nullptr, &a);
    EXPECT_EQ(GetInterfaceCount(nullptr), 0);
    EXPECT_EQ(GetInterface(nullptr, 0), nullptr);
    // Null even though a creator was offered under a null name above, since that registration was
    // ignored.
    EXPECT_EQ(GetCoreInstance(nullptr), nullptr);
}

}  // namespace
