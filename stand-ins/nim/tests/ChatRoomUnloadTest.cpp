// The stand-in chat-room runtime going away while its callback thread is busy
// with a task, as at the end of the process (the runtime is never unloaded
// before: the C++ library's unique objects keep it loaded): what the task
// goes on to use (the rooms, their state, the members' timers) is still there
// until the thread has stopped, and goes after it.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "ChatRoomCallbacks.h"

namespace {

using InitFn = bool (*)(const char*);
using RegEnterFn = void (*)(const char*, nim_chatroom_enter_cb_func, const void*);
using EnterFn = bool (*)(std::int64_t, const char*, const char*, const char*);
using ExitFn = void (*)(std::int64_t, const char*);

// A room of the runtime's catalogue, whose members welcome the user.
const std::int64_t kCatalogueRoom = 1001;
const int kEnterDone = 5;

// The enter callback, which can keep the callback thread until the runtime is
// being unloaded.
struct EnterGate {
    std::mutex mutex;
    std::condition_variable changed;
    int entered = 0;
    bool holdNext = false;
    bool held = false;
    bool unloading = false;
};
EnterGate gate;

void onEnter(std::int64_t, int step, int, const char*, const char*, const void*) {
    if (step != kEnterDone) {
        return;
    }
    std::unique_lock<std::mutex> lock(gate.mutex);
    ++gate.entered;
    gate.changed.notify_all();
    if (!gate.holdNext) {
        return;
    }
    gate.held = true;
    gate.changed.notify_all();
    gate.changed.wait(lock, [] { return gate.unloading; });
    lock.unlock();
    // The unload is under way: the runtime's own objects go, and then it
    // waits for this thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

template <class Fn>
Fn resolve(void* library, const char* name) {
    return reinterpret_cast<Fn>(dlsym(library, name));
}

// Held at exit: let the held enter go on while the runtime's objects are going,
// before the runtime stops its thread.
void releaseAtExit() {
    {
        std::lock_guard<std::mutex> lock(gate.mutex);
        if (!gate.held) {
            return;
        }
        gate.unloading = true;
    }
    gate.changed.notify_all();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// Runs in a process of its own, which it ends.
void enterTwiceAndExitWhileTheSecondIsHeld() {
    const std::string path =
        QCoreApplication::applicationDirPath().toStdString() + "/nim_chatroom.dll";
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto init = library ? resolve<InitFn>(library, "nim_chatroom_init") : nullptr;
    const auto regEnter =
        library ? resolve<RegEnterFn>(library, "nim_chatroom_reg_enter_cb") : nullptr;
    const auto enter = library ? resolve<EnterFn>(library, "nim_chatroom_enter") : nullptr;
    const auto leave = library ? resolve<ExitFn>(library, "nim_chatroom_exit") : nullptr;
    if (!init || !regEnter || !enter || !leave || !init("")) {
        std::_Exit(2);
    }
    regEnter("", &onEnter, nullptr);
    // Registered before the room state is made, so that at exit it runs after
    // the state's end and before the runtime's.
    std::atexit(&releaseAtExit);

    // A first stay, so that the room's state and timers hold something.
    const char* enterData = R"({"account":"unload_user"})";
    const char* enterInfo = R"({"nick":"U"})";
    std::unique_lock<std::mutex> lock(gate.mutex);
    if (!enter(kCatalogueRoom, enterData, enterInfo, "") ||
        !gate.changed.wait_for(lock, std::chrono::seconds(10), [] { return gate.entered == 1; })) {
        std::_Exit(3);
    }
    gate.holdNext = true;
    lock.unlock();
    leave(kCatalogueRoom, "");
    // The second enter's answer is held on the callback thread; when it goes
    // on, the room's members start their welcome and their comings and goings.
    lock.lock();
    if (!enter(kCatalogueRoom, enterData, enterInfo, "") ||
        !gate.changed.wait_for(lock, std::chrono::seconds(10), [] { return gate.held; })) {
        std::_Exit(4);
    }
    lock.unlock();
    std::exit(0);
}

TEST(ChatRoomUnload, ATaskRunningAtTheEndStillFindsTheRoomStateAndTimers) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(enterTwiceAndExitWhileTheSecondIsHeld(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
