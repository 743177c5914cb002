#include "MessageStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "JsonKit.h"
#include "StandInRuntime.h"

namespace {

using standin::compact;

// Finalizes a statement when it goes out of scope.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    // sqlite3_finalize on a null statement does nothing, so a failed prepare needs no special
    // case.
    ~Statement() { sqlite3_finalize(stmt); }
    explicit operator bool() const { return stmt != nullptr; }
};

void bindText(sqlite3_stmt* stmt, int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so temporaries may be bound; the explicit
    // length keeps any embedded NUL bytes.
    sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

bool parseColumn(sqlite3_stmt* stmt, int column, Json::Value& message) {
    // False for a NULL column, unreadable JSON or a value that is not an object.
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text && standin::read(text, message) && message.isObject();
}

}  // namespace

MessageStore& MessageStore::ins() {
    // Never destroyed at static exit; the release hook deletes it, which also closes the database.
    static MessageStore* store = new MessageStore;
    return *store;
}

MessageStore::MessageStore() {
    // The database is opened before the hooks are added; if opening fails, db_ stays null and
    // every later statement fails rather than crashing.
    open();
    StandInRuntime::ins().addReleaseHook([this] { delete this; });
    // A test starts logged out, whoever the test before logged in as.
    StandInRuntime::ins().addResetHook([this] {
        clear();
        setSelfAccount(std::string());
    });
}

MessageStore::~MessageStore() {
    sqlite3_close_v2(db_);
}

bool MessageStore::open() {
    // "" names SQLite's private temporary database: a file in the temporary
    // folder, removed when the connection closes. ":memory:" only where no
    // such file can be made (the log must work, even if it then costs memory).
    for (const char* name : {"", ":memory:"}) {
        sqlite3* db = nullptr;
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        // sqlite3_open_v2 may hand back a handle even when it fails, so it is closed before the
        // next name is tried.
        if (sqlite3_open_v2(name, &db, flags, nullptr) != SQLITE_OK) {
            sqlite3_close_v2(db);
            continue;
        }
        db_ = db;
        // A scratch log that is gone with the process needs neither a journal
        // on disk nor syncs; its page cache stays small (256 KiB), the rest
        // goes to the file.
        if (run("PRAGMA journal_mode=MEMORY") && run("PRAGMA synchronous=OFF") &&
            run("PRAGMA cache_size=-256") && run("PRAGMA temp_store=FILE") &&
            run("CREATE TABLE msg(id TEXT PRIMARY KEY, talk TEXT NOT NULL, time INTEGER NOT NULL,"
                " ord INTEGER NOT NULL, body TEXT NOT NULL)") &&
            run("CREATE INDEX msg_place ON msg(talk, time, ord)")) {
            return true;
        }
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    std::fprintf(stderr, "stand-in runtime: the message log can not be kept\n");
    return false;
}

sqlite3_stmt* MessageStore::prepare(const char* sql) const {
    sqlite3_stmt* stmt = nullptr;
    if (!db_ || sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return nullptr;
    }
    return stmt;
}

bool MessageStore::run(const char* sql) const {
    return db_ && sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void MessageStore::setSelfAccount(const std::string& account) {
    std::lock_guard<std::mutex> lock(mutex_);
    self_ = account;
}

std::string MessageStore::selfAccount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return self_;
}

// Strictly increasing even when the clock stands still or goes back: with now 1000 and the last
// tag 1000, the next is 1001.
std::int64_t MessageStore::nextTimetag() {
    const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    std::lock_guard<std::mutex> lock(mutex_);
    lastTimetag_ = std::max(now, lastTimetag_ + 1);
    return lastTimetag_;
}

// Restarts at 1 after clear, which zeroes the counter.
std::int64_t MessageStore::nextServerId() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ++lastServerId_;
}

bool MessageStore::add(const Json::Value& message) {
    if (!message.isObject() || !message["client_msg_id"].isString() ||
        !message["talk_id"].isString()) {
        return false;
    }
    const std::string clientMsgId = message["client_msg_id"].asString();
    const std::string talkId = message["talk_id"].asString();
    if (clientMsgId.empty() || talkId.empty()) {
        return false;
    }
    // A missing or non-integer "time" is stored as 0, which sorts it oldest.
    const Json::Int64 time = message["time"].isInt64() ? message["time"].asInt64() : 0;
    bool added = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Replacing is a delete then an insert, so a replaced message gets a fresh order and sorts
        // as the newest among equal times; added is false when an older copy was removed.
        added = !removeLocked(clientMsgId);
        if (!writeLocked(message, clientMsgId, talkId, time, false)) {
            return false;
        }
    }
    notify(message, added);
    return true;
}

bool MessageStore::writeLocked(const Json::Value& message, const std::string& clientMsgId,
                               const std::string& talkId, std::int64_t time, bool keepPlace) {
    const std::string body = compact(message);
    // An update keeps talk, time and order and rewrites only the body, which is why update passes
    // an empty talk id and time 0.
    if (keepPlace) {
        Statement update{prepare("UPDATE msg SET body = ?2 WHERE id = ?1")};
        if (!update) {
            return false;
        }
        bindText(update.stmt, 1, clientMsgId);
        bindText(update.stmt, 2, body);
        return sqlite3_step(update.stmt) == SQLITE_DONE;
    }
    Statement insert{
        prepare("INSERT INTO msg(id, talk, time, ord, body) VALUES(?1, ?2, ?3, ?4, ?5)")};
    if (!insert) {
        return false;
    }
    bindText(insert.stmt, 1, clientMsgId);
    bindText(insert.stmt, 2, talkId);
    sqlite3_bind_int64(insert.stmt, 3, time);
    // Every insert takes the next order, which clear does not reset, so orders keep rising for the
    // life of the store and later inserts sort first among equal times.
    sqlite3_bind_int64(insert.stmt, 4, ++lastOrder_);
    bindText(insert.stmt, 5, body);
    return sqlite3_step(insert.stmt) == SQLITE_DONE;
}

Json::Value MessageStore::session(const std::string& talkId) const {
    Json::Value out(Json::arrayValue);
    visit(talkId, [&out](const Json::Value& message) {
        out.append(message);
        return true;
    });
    return out;
}

void MessageStore::visit(const std::string& talkId,
                         const std::function<bool(const Json::Value& message)>& visit) const {
    // Read in pages, each under the lock but none held while visiting, so a
    // visitor may change the store (a message marked read, say).
    constexpr int kPage = 64;
    bool first = true;
    std::int64_t lastTime = 0;
    std::int64_t lastOrd = 0;
    for (;;) {
        std::vector<Json::Value> page;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Pages continue after the last row read, by time and then order: after a page ending
            // at time 5, order 9, the next takes rows with time below 5 or time 5 and order below
            // 9.
            Statement select{prepare(
                first ? "SELECT body, time, ord FROM msg WHERE talk = ?1"
                        " ORDER BY time DESC, ord DESC LIMIT ?2"
                      : "SELECT body, time, ord FROM msg WHERE talk = ?1 AND (time < ?3 OR"
                        " (time = ?3 AND ord < ?4)) ORDER BY time DESC, ord DESC LIMIT ?2")};
            if (!select) {
                return;
            }
            bindText(select.stmt, 1, talkId);
            sqlite3_bind_int(select.stmt, 2, kPage);
            if (!first) {
                sqlite3_bind_int64(select.stmt, 3, lastTime);
                sqlite3_bind_int64(select.stmt, 4, lastOrd);
            }
            while (sqlite3_step(select.stmt) == SQLITE_ROW) {
                Json::Value message;
                if (parseColumn(select.stmt, 0, message)) {
                    page.push_back(std::move(message));
                }
                // The cursor moves past every row read, including those whose body failed to
                // parse.
                lastTime = sqlite3_column_int64(select.stmt, 1);
                lastOrd = sqlite3_column_int64(select.stmt, 2);
            }
        }
        for (const Json::Value& message : page) {
            if (!visit(message)) {
                return;
            }
        }
        // A page shorter than 64 ends the walk.
        if (page.size() < static_cast<size_t>(kPage)) {
            return;
        }
        first = false;
    }
}

std::vector<std::string> MessageStore::talkIds() const {
    std::vector<std::string> ids;
    std::lock_guard<std::mutex> lock(mutex_);
    Statement select{prepare("SELECT DISTINCT talk FROM msg ORDER BY talk")};
    while (select && sqlite3_step(select.stmt) == SQLITE_ROW) {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(select.stmt, 0));
        // The length comes from sqlite3_column_bytes, so the id is taken whole even if it holds a
        // NUL byte.
        ids.emplace_back(text ? text : "",
                         static_cast<size_t>(sqlite3_column_bytes(select.stmt, 0)));
    }
    return ids;
}

bool MessageStore::readLocked(const std::string& clientMsgId, Json::Value& message) const {
    // The caller holds the mutex.
    Statement select{prepare("SELECT body FROM msg WHERE id = ?1")};
    if (!select) {
        return false;
    }
    bindText(select.stmt, 1, clientMsgId);
    return sqlite3_step(select.stmt) == SQLITE_ROW && parseColumn(select.stmt, 0, message);
}

Json::Value MessageStore::find(const std::string& clientMsgId) const {
    std::lock_guard<std::mutex> lock(mutex_);
    Json::Value message;
    return readLocked(clientMsgId, message) ? message : Json::Value();
}

bool MessageStore::update(const std::string& clientMsgId,
                          const std::function<void(Json::Value&)>& change) {
    Json::Value changed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // change runs with the mutex held, so it must not call back into the store; the mutex is
        // not recursive.
        if (!readLocked(clientMsgId, changed)) {
            return false;
        }
        change(changed);
        if (!writeLocked(changed, clientMsgId, std::string(), 0, true)) {
            return false;
        }
    }
    // Observers hear of the change with added false, after the lock is released.
    notify(changed, false);
    return true;
}

// No observer is told of a removal.
bool MessageStore::remove(const std::string& clientMsgId) {
    std::lock_guard<std::mutex> lock(mutex_);
    return removeLocked(clientMsgId);
}

bool MessageStore::removeLocked(const std::string& clientMsgId) {
    Statement erase{prepare("DELETE FROM msg WHERE id = ?1")};
    if (!erase) {
        return false;
    }
    bindText(erase.stmt, 1, clientMsgId);
    // True only when a row was actually deleted, so an unknown id gives false.
    return sqlite3_step(erase.stmt) == SQLITE_DONE && sqlite3_changes(db_) > 0;
}

void MessageStore::addObserver(Observer observer) {
    std::lock_guard<std::mutex> lock(mutex_);
    observers_.push_back(std::move(observer));
}

void MessageStore::notify(const Json::Value& message, bool added) const {
    std::vector<Observer> observers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The list is copied under the lock and called without it, so an observer may call into
        // the store or add another observer.
        observers = observers_;
    }
    for (const auto& observer : observers) {
        observer(message, added);
    }
}

void MessageStore::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    run("DELETE FROM msg");
    // The server id counter starts over, while time tags and insertion order keep rising, so later
    // messages still sort after earlier ones.
    lastServerId_ = 0;
}
