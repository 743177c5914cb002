#pragma once

#include <json/json.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "CallbackThread.h"
#include "Reply.h"

// The heart of a stand-in runtime library: it journals the calls the binding
// makes while a test asks for it, answers one-shot requests on its own callback thread (by default
// or as a test scripted), keeps the registered callbacks so that tests can fire them, and counts
// the buffers it hands out until they are given back.
class StandInRuntime {
public:
    using Deliver = std::function<void(const Reply&)>;
    using EventHandler = std::function<bool(const Json::Value& data)>;

    static StandInRuntime& ins();

    // Journal: {"fn": name, "args": [...]}; texts as strings (null as null),
    // numbers as numbers, callback and user-data pointers as true/false. Calls
    // are kept only while recording is on, which a test turns on through the
    // control interface; a runtime used as the program's own keeps nothing, so
    // that its memory does not grow with every call of a long run. Even while
    // recording, only the newest kJournalLimit entries stay. With
    // NIM_STANDIN_JOURNAL set, each entry is also appended to that file.
    static constexpr std::size_t kJournalLimit = 100000;
    void record(const std::string& fn, const Json::Value& args);
    Json::Value journal() const;
    void setRecording(bool on);
    bool recording() const;

    // Answers a one-shot request: a scripted answer queued for fn when there is
    // one, else the defaults. Each reply is delivered on the callback thread.
    void answer(const std::string& fn, const std::vector<Reply>& defaults, Deliver deliver);
    // The scripted "result" of a synchronous call, or the fallback.
    Json::Value result(const std::string& fn, const Json::Value& fallback);
    void script(const std::string& fn, const Json::Value& scriptValue);
    // Raises the events scripted "during" the next call of fn and waits until
    // the callback thread has delivered them: the binding hears of them before
    // that call returns.
    void raiseDuring(const std::string& fn);

    // Registrations: an empty deliver (null C callback) removes the handler.
    void registerHandler(const std::string& regFn, Deliver deliver);
    bool fire(const std::string& regFn, const Reply& reply);
    bool hasHandler(const std::string& regFn) const;
    // Runs the registered callback at once on the calling thread (a family's own
    // answer, already on the callback thread); false when none is registered.
    bool call(const std::string& regFn, const Reply& reply);

    // Things that happen on the runtime's side without a call from the binding
    // (another member's message, a dropped link...): a family names each kind
    // and handles its data; tests raise them through the control interface.
    void addEventHandler(const std::string& name, EventHandler handler);
    bool event(const std::string& name, const Json::Value& data);

    // What the binding's callbacks handed back to the runtime (a filter's
    // verdict), in order, per registration function.
    void noteAnswer(const std::string& regFn, const Json::Value& answer);
    Json::Value answers(const std::string& regFn) const;

    void post(std::function<void()> task, int delayMs = 0);
    bool waitIdle(int timeoutMs);
    // Waits until every answer due by now has been delivered (see CallbackThread).
    bool waitDue(int timeoutMs);
    bool onCallbackThread() const;

    // Buffers handed to the caller, given back through the free functions.
    char* allocText(const std::string& text);
    void freeBuffer(void* buffer);
    int outstanding() const;

    // Family state that a test reset clears.
    void addResetHook(std::function<void()> hook);
    void reset();
    // Family state made once for the library's life is released by its hook
    // when the runtime itself goes (library unloaded, process ending), after
    // the callback thread has stopped, so that no task can still reach it.
    void addReleaseHook(std::function<void()> hook);

    static Reply replyFrom(const Json::Value& v);

private:
    StandInRuntime() = default;
    // The handler registered through regFn; empty when there is none.
    Deliver handlerOf(const std::string& regFn) const;

    struct Script {
        bool hasReplies = false;
        std::vector<Reply> replies;
        bool hasResult = false;
        Json::Value result;
    };

    mutable std::mutex mutex_;
    std::atomic<bool> recording_{false};
    std::deque<Json::Value> journal_;
    std::map<std::string, std::deque<Script>> scripts_;
    std::map<std::string, std::deque<Json::Value>> during_;
    std::map<std::string, Deliver> handlers_;
    std::map<std::string, Json::Value> answers_;
    std::map<std::string, EventHandler> eventHandlers_;
    std::vector<std::function<void()>> resetHooks_;
    std::atomic<int> outstanding_{0};
    // Declared before the thread, so they run once it has been joined.
    struct ReleaseHooks {
        ~ReleaseHooks();
        std::vector<std::function<void()>> hooks;
    };
    ReleaseHooks releaseHooks_;
    CallbackThread thread_;
};

// Builds a journal argument list: Args().text(a).num(b).ptr(cb).ptr(ud).
class Args {
public:
    Args& text(const char* s) {
        v_.append(s ? Json::Value(s) : Json::Value(Json::nullValue));
        return *this;
    }
    Args& num(Json::Int64 n) {
        v_.append(Json::Value(n));
        return *this;
    }
    Args& flag(bool b) {
        v_.append(Json::Value(b));
        return *this;
    }
    Args& ptr(const void* p) {
        v_.append(Json::Value(p != nullptr));
        return *this;
    }
    template <class F>
    Args& fn(F f) {
        v_.append(Json::Value(f != nullptr));
        return *this;
    }
    // The address itself, for tests that must tell one pointer from another.
    template <class P>
    Args& addr(P p) {
        v_.append(Json::Value(Json::UInt64(reinterpret_cast<std::uintptr_t>(p))));
        return *this;
    }
    operator const Json::Value&() const { return v_; }

private:
    Json::Value v_{Json::arrayValue};
};
