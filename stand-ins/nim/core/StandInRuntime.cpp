#include "StandInRuntime.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// A test that runs the runtime in another process reads its journal from the
// file named by NIM_STANDIN_JOURNAL: one compact JSON entry a line, each
// written at once and whole, so that both runtimes of a process may share it.
const std::string& journalFile() {
    // Read once, on first use, so later changes to the environment are not seen; an unset variable
    // gives an empty path, which means no file.
    static const std::string path = [] {
        const char* given = std::getenv("NIM_STANDIN_JOURNAL");
        return std::string(given ? given : "");
    }();
    return path;
}

void appendToJournalFile(const Json::Value& entry) {
    const std::string& path = journalFile();
    Json::FastWriter writer;
    const std::string line = writer.write(entry);
    // The file is opened for each entry with O_APPEND, so every line lands at the current end even
    // when another runtime or process appends to it too; a new file is readable by its owner only.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    // A failed or short write is dropped: the entry is not retried and record does not learn of
    // it.
    const ssize_t written = write(fd, line.data(), line.size());
    (void)written;
    close(fd);
}

}  // namespace

StandInRuntime& StandInRuntime::ins() {
    static StandInRuntime runtime;
    return runtime;
}

void StandInRuntime::record(const std::string& fn, const Json::Value& args) {
    // Read once, so the early return and the keep branch below agree even if recording is switched
    // while this call runs.
    const bool keep = recording_.load(std::memory_order_relaxed);
    // Neither memory nor file wants the entry, so no JSON is built at all.
    if (!keep && journalFile().empty()) {
        return;
    }
    Json::Value entry(Json::objectValue);
    entry["fn"] = fn;
    entry["args"] = args;
    // The lock also serialises the file appends, so lines from this runtime's threads never
    // interleave.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!journalFile().empty()) {
        appendToJournalFile(entry);
    }
    if (keep) {
        // At the limit the oldest entry goes: with 100000 kept, the 100001st call evicts the
        // first.
        if (journal_.size() == kJournalLimit) {
            journal_.pop_front();
        }
        journal_.push_back(std::move(entry));
    }
}

// Returns a copy, so a test can read it while calls keep being recorded.
Json::Value StandInRuntime::journal() const {
    Json::Value out(Json::arrayValue);
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Json::Value& entry : journal_) {
        out.append(entry);
    }
    return out;
}

void StandInRuntime::setRecording(bool on) {
    recording_.store(on, std::memory_order_relaxed);
}

bool StandInRuntime::recording() const {
    return recording_.load(std::memory_order_relaxed);
}

// A non-object gives the default Reply: code 200 and empty, non-null text. "json" may be a string,
// taken as is, or any other value, written compactly: {"json":{"a":1}} gives the text {"a":1}.
Reply StandInRuntime::replyFrom(const Json::Value& v) {
    Reply r;
    if (!v.isObject()) {
        return r;
    }
    r.code = v.get("code", 200).asInt();
    // isMember tells an explicit null, which becomes a null text, from an absent member, which
    // leaves the text empty; indexing alone reads both as null.
    if (v.isMember("json") && v["json"].isNull()) {
        r.jsonNull = true;
    } else if (v["json"].isString()) {
        r.json = v["json"].asString();
    } else if (!v["json"].isNull()) {
        Json::FastWriter writer;
        r.json = writer.write(v["json"]);
        if (!r.json.empty() && r.json.back() == '\n') {
            r.json.pop_back();
        }
    }
    r.ext = v.get("ext", "").asString();
    r.number = v.get("number", 0).asInt64();
    r.number2 = v.get("number2", 0).asInt64();
    r.delayMs = v.get("delay_ms", 0).asInt();
    return r;
}

void StandInRuntime::script(const std::string& fn, const Json::Value& scriptValue) {
    // "during" events are queued apart from scripts, so a value holding only "during" does not
    // shift the replies and results queued for fn.
    if (scriptValue.isMember("during")) {
        std::lock_guard<std::mutex> lock(mutex_);
        during_[fn].push_back(scriptValue["during"]);
    }
    Script s;
    if (scriptValue.isMember("replies")) {
        s.hasReplies = true;
        for (const auto& r : scriptValue["replies"]) {
            s.replies.push_back(replyFrom(r));
        }
    }
    if (scriptValue.isMember("result")) {
        s.hasResult = true;
        s.result = scriptValue["result"];
    }
    if (!s.hasReplies && !s.hasResult) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    scripts_[fn].push_back(std::move(s));
}

void StandInRuntime::answer(const std::string& fn, const std::vector<Reply>& defaults,
                            Deliver deliver) {
    // Scripted replies replace the defaults wholly; a scripted empty list means no delivery at
    // all.
    std::vector<Reply> replies = defaults;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = scripts_.find(fn);
        if (it != scripts_.end() && !it->second.empty() && it->second.front().hasReplies) {
            replies = it->second.front().replies;
            it->second.pop_front();
        }
    }
    // Delays add up: replies of 2, 2 and 2 ms are posted 2, 4 and 6 ms after this call, keeping
    // their order and spacing.
    int delay = 0;
    for (const Reply& r : replies) {
        delay += r.delayMs;
        thread_.post([deliver, r] { deliver(r); }, delay);
    }
}

Json::Value StandInRuntime::result(const std::string& fn, const Json::Value& fallback) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = scripts_.find(fn);
    // Only a front script with a result is taken; a replies-only script at the front makes this
    // return the fallback and hides later results until answer consumes it.
    if (it != scripts_.end() && !it->second.empty() && it->second.front().hasResult) {
        Json::Value v = it->second.front().result;
        it->second.pop_front();
        return v;
    }
    return fallback;
}

void StandInRuntime::raiseDuring(const std::string& fn) {
    Json::Value events;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = during_.find(fn);
        if (it == during_.end() || it->second.empty()) {
            return;
        }
        events = it->second.front();
        it->second.pop_front();
    }
    // Events run on this thread through their handlers; waiting up to 5 s lets the deliveries they
    // post finish before the call returns. A timeout is ignored.
    for (const Json::Value& e : events) {
        event(e.get("event", "").asString(), e["data"]);
    }
    thread_.waitIdle(5000);
}

// A later registration under the same regFn replaces the earlier handler.
void StandInRuntime::registerHandler(const std::string& regFn, Deliver deliver) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (deliver) {
        handlers_[regFn] = std::move(deliver);
    } else {
        handlers_.erase(regFn);
    }
}

StandInRuntime::Deliver StandInRuntime::handlerOf(const std::string& regFn) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = handlers_.find(regFn);
    return it == handlers_.end() ? Deliver() : it->second;
}

bool StandInRuntime::fire(const std::string& regFn, const Reply& reply) {
    Deliver deliver = handlerOf(regFn);
    if (!deliver) {
        return false;
    }
    // The task holds its own copy of the handler, so removing the registration afterwards does not
    // stop a delivery already posted.
    thread_.post([deliver, reply] { deliver(reply); }, reply.delayMs);
    return true;
}

bool StandInRuntime::call(const std::string& regFn, const Reply& reply) {
    Deliver deliver = handlerOf(regFn);
    if (!deliver) {
        return false;
    }
    // Runs with no lock held, so the handler may call back into the runtime.
    deliver(reply);
    return true;
}

void StandInRuntime::addEventHandler(const std::string& name, EventHandler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    eventHandlers_[name] = std::move(handler);
}

bool StandInRuntime::event(const std::string& name, const Json::Value& data) {
    EventHandler handler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = eventHandlers_.find(name);
        if (it == eventHandlers_.end()) {
            return false;
        }
        handler = it->second;
    }
    // Runs outside the lock: the mutex is not recursive, so a handler that fires or posts would
    // otherwise deadlock. Returns the handler's own verdict.
    return handler(data);
}

bool StandInRuntime::hasHandler(const std::string& regFn) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return handlers_.count(regFn) != 0;
}

void StandInRuntime::noteAnswer(const std::string& regFn, const Json::Value& answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    Json::Value& list = answers_[regFn];
    if (!list.isArray()) {
        // operator[] created the entry as null; the first note turns it into an array.
        list = Json::Value(Json::arrayValue);
    }
    list.append(answer);
}

Json::Value StandInRuntime::answers(const std::string& regFn) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = answers_.find(regFn);
    return it == answers_.end() ? Json::Value(Json::arrayValue) : it->second;
}

void StandInRuntime::post(std::function<void()> task, int delayMs) {
    thread_.post(std::move(task), delayMs);
}

bool StandInRuntime::waitIdle(int timeoutMs) {
    return thread_.waitIdle(timeoutMs);
}

bool StandInRuntime::waitDue(int timeoutMs) {
    return thread_.waitDue(timeoutMs);
}

bool StandInRuntime::onCallbackThread() const {
    return thread_.isCurrent();
}

char* StandInRuntime::allocText(const std::string& text) {
    char* buffer = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    // Each buffer handed out raises the count; freeBuffer lowers it, and a null buffer leaves it
    // as it is, so zero means every buffer came back.
    ++outstanding_;
    return buffer;
}

void StandInRuntime::freeBuffer(void* buffer) {
    if (buffer) {
        std::free(buffer);
        --outstanding_;
    }
}

int StandInRuntime::outstanding() const {
    return outstanding_;
}

void StandInRuntime::addResetHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    resetHooks_.push_back(std::move(hook));
}

void StandInRuntime::addReleaseHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    releaseHooks_.hooks.push_back(std::move(hook));
}

// Hooks run in the reverse of their registration order.
StandInRuntime::ReleaseHooks::~ReleaseHooks() {
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) {
        (*it)();
    }
}

void StandInRuntime::reset() {
    // Tasks already queued finish first, waiting at most 5 s, so they do not run against cleared
    // state. Handlers, event handlers, the recording flag and the buffer count are kept.
    thread_.waitIdle(5000);
    std::vector<std::function<void()>> hooks;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        journal_.clear();
        scripts_.clear();
        during_.clear();
        answers_.clear();
        hooks = resetHooks_;
    }
    // Hooks were copied and run outside the lock, so they may call back into the runtime.
    for (auto& hook : hooks) {
        hook();
    }
}
