// The loader's name cache when a library is unloaded while a lookup is still
// asking the old one.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "sdk/NameCache.h"

namespace {

using namespace std::chrono_literals;

// A lookup that began before the unload, in the old library, finishes after
// the unload has started: the unload waits for it, and what it found is not
// kept past the unload, so the next load asks its own library.
TEST(NameCache, AnUnloadNeverKeepsWhatALookupFoundInTheOldLibrary) {
    nim::NameCache cache;
    int oldFunction = 0;
    int newFunction = 0;
    std::promise<void> asking;
    std::promise<void> answer;
    std::shared_future<void> answered = answer.get_future().share();
    cache.SetGetter([&](const std::string&) -> void* {
        asking.set_value();
        answered.wait();
        return &oldFunction;
    });

    std::future<void*> lookup = std::async(std::launch::async, [&] { return cache.Resolve("fn"); });
    asking.get_future().wait();
    // As the loader unloads: the getter goes, then every name.
    std::atomic<bool> unloaded{false};
    std::thread unload([&] {
        cache.SetGetter(nullptr);
        cache.Clear();
        unloaded = true;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(unloaded) << "the unload did not wait for the lookup in progress";
    answer.set_value();
    EXPECT_EQ(lookup.get(), &oldFunction);  // the library was still loaded when it asked
    unload.join();

    EXPECT_EQ(cache.Resolve("fn"), nullptr);  // nothing loaded: nothing to find
    cache.Clear();
    cache.SetGetter([&](const std::string&) -> void* { return &newFunction; });
    EXPECT_EQ(cache.Resolve("fn"), &newFunction);
}

// Lookups of different names do not wait for each other, so a lookup held up
// in the system's loader holds up no other thread.
TEST(NameCache, ALookupInProgressDoesNotHoldUpAnother) {
    nim::NameCache cache;
    int slow = 0;
    int quick = 0;
    std::promise<void> asking;
    std::promise<void> answer;
    std::shared_future<void> answered = answer.get_future().share();
    cache.SetGetter([&](const std::string& name) -> void* {
        if (name == "slow") {
            asking.set_value();
            answered.wait();
            return &slow;
        }
        return &quick;
    });
    std::future<void*> held = std::async(std::launch::async, [&] { return cache.Resolve("slow"); });
    asking.get_future().wait();
    std::future<void*> other =
        std::async(std::launch::async, [&] { return cache.Resolve("quick"); });
    EXPECT_EQ(other.wait_for(5s), std::future_status::ready);
    answer.set_value();
    EXPECT_EQ(held.get(), &slow);
    EXPECT_EQ(other.get(), &quick);
    EXPECT_EQ(cache.Resolve("slow"), &slow);
}

}  // namespace
