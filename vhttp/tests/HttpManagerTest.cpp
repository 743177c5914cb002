/*
 * Tests the HttpManager singleton end to end against a local TestHttpServer. Each test registers
 * routes, sends requests through HttpManager's Get and Post (with a slot name or a callback) and
 * waits on a Replies receiver. It then checks what the server received, the records the CATMonitor
 * took and the lines LogCapture caught. Records are taken with CATMonitorTestAccess::take, and the
 * fixture takes the leftovers at setup so a test sees only its own. Tests that shrink the pool
 * with Init(1) restore it to QThread::idealThreadCount() before asserting, because the manager is
 * shared by every test in the process.
 */
#include <gtest/gtest.h>

#include "CATMonitor.h"
#include "CATMonitorTestAccess.h"
#include "HttpManager.h"
#include "LogCapture.h"
#include "QtPrinters.h"
#include "RequestTask.h"
#include "ResidentMemory.h"
#include "TestHttpServer.h"

#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTest>
#include <QThread>

#include <functional>
#include <iostream>
#include <memory>

namespace {

using Headers = QVector<QPair<QByteArray, QByteArray>>;

// What reached the receiver (through its slot or a callback), and where.
class Replies : public QObject {
    Q_OBJECT
public:
    // One delivery: status code, body, the thread the delivery ran on, and a tag telling which
    // path delivered it ("slot", a callback's tag, or empty).
    struct Reply {
        int code;
        QByteArray body;
        QThread* thread;
        QString tag;
    };

    // The returned callback captures this, so the Replies object must outlive every request that
    // may still call it.
    std::function<void(int, const QByteArray&)> callback(const QString& tag = QString()) {
        return [this, tag](int code, const QByteArray& body) { add(code, body, tag); };
    }
    // Returns a copy taken under the lock, so a test can read while deliveries land from another
    // thread.
    QVector<Reply> seen() const {
        QMutexLocker lock(&mutex);
        return replies;
    }
    bool waitFor(int count, int timeoutMs = 10000) const {
        // qWaitFor processes events while polling, which lets queued deliveries to this thread
        // run; it returns false if count is not reached within timeoutMs.
        return QTest::qWaitFor([&] { return seen().size() >= count; }, timeoutMs);
    }

public slots:
    // Target of kSlot; its deliveries are tagged "slot" so they can be told from callback ones.
    void onReply(int code, const QByteArray& body) { add(code, body, "slot"); }

private:
    // Can run on whatever thread the receiver lives on, hence the lock shared with seen().
    void add(int code, const QByteArray& body, const QString& tag) {
        QMutexLocker lock(&mutex);
        replies << Reply{code, body, QThread::currentThread(), tag};
    }

    // Mutable so the const seen() and waitFor() can lock it.
    mutable QMutex mutex;
    QVector<Reply> replies;
};

// SLOT() yields the signature string the slot overloads of Get and Post take; it must match
// onReply exactly.
const char* const kSlot = SLOT(onReply(int, const QByteArray&));

// Lets deliveries that should not come have their chance to arrive.
void settle() {
    // A duplicate delivery that arrives within these 150 ms shows up in the size checks that
    // follow a settle().
    QTest::qWait(150);
}

// Keeps record order, so a whole deque compares against one QStringList.
QStringList urls(const std::deque<CatRecord>& records) {
    QStringList urls;
    for (const CatRecord& record : records) {
        urls << record.url;
    }
    return urls;
}

class HttpRequests : public ::testing::Test {
protected:
    void SetUp() override {
        // Set here and cleared in TearDown, so the hold never outlasts one test.
        CATMonitorTestAccess::holdTimer(monitor(), true);
        // Records of earlier tests in this process are not ours.
        CATMonitorTestAccess::take(monitor());
        // Lower bound for the record time checks; each record's time must fall between this and
        // the moment it is checked.
        startedAt = QDateTime::currentMSecsSinceEpoch();
    }
    void TearDown() override { CATMonitorTestAccess::holdTimer(monitor(), false); }

    static HttpManager* http() { return HttpManager::GetInstance(); }
    static CATMonitor* monitor() { return CATMonitor::GetInstance(); }
    // Each call takes what the monitor holds; the in-flight test accumulates across calls because
    // a second call does not return the same records again.
    std::deque<CatRecord> records() { return CATMonitorTestAccess::take(monitor()); }

    // Every line logged, split into request lines, response lines and the rest.
    QStringList logged(const char* prefix) const {
        QStringList matching;
        for (const QString& line : log.lines()) {
            if (line.startsWith(prefix)) {
                matching << line;
            }
        }
        return matching;
    }
    // Every test expects this to be empty, so any stray warning caught by LogCapture fails it and
    // is printed.
    QStringList unexpectedLog() const {
        QStringList other;
        for (const QString& line : log.lines()) {
            if (!line.startsWith("request -- ") && !line.startsWith("response -- ")) {
                other << line;
            }
        }
        return other;
    }

    // A fresh server per test, so received() and requests() counts start at zero.
    TestHttpServer server;
    LogCapture log;
    qint64 startedAt = 0;
};

// The four entry points, each driven the same way.
enum class Entry { GetSlot, GetCallback, PostSlot, PostCallback };

// Runs each parameterized test once per Entry; send() is the only place the parameter picks the
// call.
class EveryEntry : public HttpRequests, public ::testing::WithParamInterface<Entry> {
protected:
    // Expectations on method, server-side body and recorded request depend on this, since GET
    // sends no body.
    bool posts() const {
        return GetParam() == Entry::PostSlot || GetParam() == Entry::PostCallback;
    }
    // The GET branches drop body, so for them the server and the record must see an empty body.
    void send(const QString& url, const Headers& headers, const QByteArray& body,
              Replies* receiver) {
        switch (GetParam()) {
            case Entry::GetSlot:
                http()->Get(url, headers, receiver, kSlot);
                break;
            case Entry::GetCallback:
                http()->Get(url, headers, receiver, receiver->callback("callback"));
                break;
            case Entry::PostSlot:
                http()->Post(url, headers, body, receiver, kSlot);
                break;
            case Entry::PostCallback:
                http()->Post(url, headers, body, receiver, receiver->callback("callback"));
                break;
        }
    }
};

TEST_P(EveryEntry, RequestArrivesAsSentAndOneResultComesBackOnTheCallersThread) {
    server.route("/api/echo", {200, "OK", R"({"code":"8000","result":{"n":1}})", 0});
    const Headers headers{{"X-Trace", "t-1"},
                          {"Authorization", "Bearer abc"},
                          {"Content-Type", "application/json"},
                          {"X-Multi", "one, two"}};
    const QByteArray body = R"({"name":"corvala","n":1})";
    // The percent-encoded space must reach the server unchanged, as the raw query comparison
    // checks.
    const QString url = server.url("/api/echo") + "?a=1&b=x%20y";
    Replies replies;
    send(url, headers, body, &replies);

    ASSERT_TRUE(replies.waitFor(1));
    // Waiting after the first reply gives a second delivery time to show, so size 1 proves exactly
    // one result.
    settle();
    const auto seen = replies.seen();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].code, 200);
    EXPECT_EQ(seen[0].body, R"({"code":"8000","result":{"n":1}})");
    // The receiver lives on the test thread, so the delivery must run there, whichever pool thread
    // did the request.
    EXPECT_EQ(seen[0].thread, QThread::currentThread());

    const auto arrived = server.received("/api/echo");
    ASSERT_EQ(arrived.size(), 1);
    EXPECT_EQ(arrived[0].method, posts() ? "POST" : "GET");
    EXPECT_EQ(arrived[0].query, "a=1&b=x%20y");
    EXPECT_EQ(arrived[0].body, posts() ? body : QByteArray());
    // Our headers, in our order, among those Qt adds itself.
    Headers ours;
    // Names compare case-insensitively, but headers are collected in the server's arrival order,
    // so the comparison checks both presence and order; Qt's own headers are skipped.
    for (const auto& header : arrived[0].headers) {
        for (const auto& sent : headers) {
            if (header.first.toLower() == sent.first.toLower()) {
                ours << header;
            }
        }
    }
    EXPECT_EQ(ours, headers);

    const auto recorded = records();
    ASSERT_EQ(recorded.size(), 1u);
    const CatRecord& record = recorded.front();
    EXPECT_EQ(record.url, url);
    EXPECT_EQ(record.error, 0);
    EXPECT_EQ(record.status, 200);
    // The record keeps the raw request body, and for GET it is empty.
    EXPECT_EQ(record.request, posts() ? body : QByteArray());
    EXPECT_EQ(record.response, seen[0].body);
    EXPECT_GE(record.elapsed, 0);
    // Record time must fall between the fixture's start and now.
    EXPECT_GE(record.time, startedAt);
    EXPECT_LE(record.time, QDateTime::currentMSecsSinceEpoch());

    // Exactly one request line and one response line per request.
    EXPECT_EQ(logged("request -- ").size(), 1);
    EXPECT_EQ(logged("response -- ").size(), 1);
    EXPECT_TRUE(unexpectedLog().isEmpty()) << unexpectedLog().join('\n').toStdString();
}

TEST_P(EveryEntry, ResultsReachAReceiverLivingOnAnotherThread) {
    server.route("/t", {200, "OK", "body", 0});
    QThread other;
    other.start();
    Replies replies;
    // Deliveries must now run on other, not on the test thread.
    replies.moveToThread(&other);
    send(server.url("/t"), {{"Content-Type", "text/plain"}}, "x", &replies);
    // The result is kept and the thread stopped before any ASSERT can return early; destroying a
    // QThread that is still running is an error in Qt.
    const bool arrived = replies.waitFor(1);
    settle();
    other.quit();
    other.wait();
    ASSERT_TRUE(arrived);
    ASSERT_EQ(replies.seen().size(), 1);
    EXPECT_EQ(replies.seen()[0].thread, &other);
    EXPECT_EQ(replies.seen()[0].body, "body");
}

INSTANTIATE_TEST_SUITE_P(AllFour, EveryEntry,
                         ::testing::Values(Entry::GetSlot, Entry::GetCallback, Entry::PostSlot,
                                           Entry::PostCallback),
                         [](const ::testing::TestParamInfo<Entry>& info) {
                             switch (info.param) {
                                 case Entry::GetSlot:
                                     return "GetSlot";
                                 case Entry::GetCallback:
                                     return "GetCallback";
                                 case Entry::PostSlot:
                                     return "PostSlot";
                                 default:
                                     return "PostCallback";
                             }
                         });

// What each kind of answer turns into: the result, the log line and the
// monitoring record.
TEST_F(HttpRequests, EveryOutcomeGivesOneResultOneLogLineAndOneRecord) {
    server.route("/created", {201, "Created", R"({"id":7})", 0});
    server.route("/text", {200, "OK", "plain <b>text</b>", 0});
    server.route("/moved", {302, "Found", "see elsewhere", 0});
    server.route("/broken", {500, "Internal Server Error", R"({"why":"x"})", 0});
    // A port that nobody listens on: bound, then closed again.
    QString refused;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        refused = QStringLiteral("http://127.0.0.1:%1/r").arg(probe.serverPort());
    }
    // code and body are what the caller gets; error and status are what the record holds. For
    // failures the caller gets kFailed with an empty body and the record's status is 0.
    struct Case {
        QString url;
        int code;
        QByteArray body;
        int error;
        int status;
        QString logTail;  // what follows the quoted URL; for errors a prefix
    };
    const Case cases[] = {
        {server.url("/created"), 201, R"({"id":7})", 0, 201,
         " \r\n reply:  QJsonObject({\"id\":7}) \r\n"},
        // Not JSON: the caller still gets it unchanged; only the log is empty.
        {server.url("/text"), 200, "plain <b>text</b>", 0, 200, " \r\n reply:  QJsonObject() \r\n"},
        {server.url("/moved"), 302, "see elsewhere", 0, 302, " \r\n reply:  QJsonObject() \r\n"},
        {server.url("/missing"), RequestTask::kFailed, "", 203, 0, " , error:  203 ,  \""},
        {server.url("/broken"), RequestTask::kFailed, "", 401, 0, " , error:  401 ,  \""},
        {refused, RequestTask::kFailed, "", 1, 0, " , error:  1 ,  \"Connection refused\" \r\n"},
    };
    // Records are taken per iteration, so each holds one; log lines accumulate across cases, so
    // they are filtered by the quoted URL.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        Replies replies;
        http()->Get(c.url, {}, &replies, replies.callback());
        ASSERT_TRUE(replies.waitFor(1));
        EXPECT_EQ(replies.seen()[0].code, c.code);
        EXPECT_EQ(replies.seen()[0].body, c.body);

        const auto recorded = records();
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded.front().url, c.url);
        EXPECT_EQ(recorded.front().error, c.error);
        EXPECT_EQ(recorded.front().status, c.status);
        EXPECT_EQ(recorded.front().request, QByteArray());
        EXPECT_EQ(recorded.front().response, c.body);

        const QString head = "response --  \"" + c.url + "\"";
        QStringList responses;
        for (const QString& line : logged("response -- ")) {
            if (line.startsWith(head)) {
                responses << line;
            }
        }
        ASSERT_EQ(responses.size(), 1);
        // Exact match when there is no error or the tail is complete (the refused case); otherwise
        // only the start and end are fixed. E.g. /missing must start with head plus " , error:
        // 203 ,  \"" and end with "\" \r\n".
        if (c.error == 0 || c.logTail.endsWith("\r\n")) {
            EXPECT_EQ(responses[0], head + c.logTail);
        } else {
            // The error line ends with Qt's own error text.
            EXPECT_TRUE(responses[0].startsWith(head + c.logTail)) << responses[0].toStdString();
            EXPECT_TRUE(responses[0].endsWith("\" \r\n")) << responses[0].toStdString();
        }
    }
    EXPECT_TRUE(unexpectedLog().isEmpty()) << unexpectedLog().join('\n').toStdString();
}

TEST_F(HttpRequests, RequestLinesShowTheBodyAsAJsonObject) {
    server.route("/p", {200, "OK", "", 0});
    struct Case {
        bool post;
        QByteArray body;
        QString logged;
    };
    // The logged object lists keys sorted, "a" before "k", whatever the sent order; an array or
    // form body logs an empty object.
    const Case cases[] = {
        {false, "", "QJsonObject()"},
        {true, R"({"k":"v","a":[1,2]})", "QJsonObject({\"a\":[1,2],\"k\":\"v\"})"},
        {true, "[1,2]", "QJsonObject()"},
        {true, "a=1&b=2", "QJsonObject()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        // Clears records left by the previous case so front() below is this case's.
        CATMonitorTestAccess::take(monitor());
        Replies replies;
        const QString url = server.url("/p");
        if (c.post) {
            http()->Post(url, {{"Content-Type", "text/plain"}}, c.body, &replies, kSlot);
        } else {
            http()->Get(url, {}, &replies, kSlot);
        }
        ASSERT_TRUE(replies.waitFor(1));
        // last(), because lines from earlier cases stay in the log.
        EXPECT_EQ(logged("request -- ").last(),
                  "request --  \"" + url + "\" \nbody: " + c.logged + " \r\n");
        EXPECT_EQ(logged("response -- ").last(),
                  "response --  \"" + url + "\" \r\n reply:  QJsonObject() \r\n");
        // The record keeps the raw body even where the log shows an empty object.
        EXPECT_EQ(records().front().request, c.body);
    }
    EXPECT_TRUE(unexpectedLog().isEmpty()) << unexpectedLog().join('\n').toStdString();
}

// An answer of 33 KB that repeats one key, its value an object each time, as a
// hostile server sends it. Each answer is read for the log and for the
// monitor's record; neither read may keep what the repeated key replaced (Qt's
// own reader kept about 175 KB a request: 600 requests, 105 MB).
TEST_F(HttpRequests, AnswersRepeatingAKeyLeaveMemoryFlat) {
    QByteArray answer = "{";
    // Each chunk is 32 bytes; starting from "{" (1 byte), 1056 chunks reach 33793 bytes, the first
    // size not below 33 × 1024 = 33792. The trailing comma is valid because more keys follow.
    while (answer.size() < 33 * 1024) {
        answer += R"("k":{"a":[1,2,3],"b":"padding"},)";
    }
    answer += R"("code":"8000","result":{}})";
    TestHttpServer::Response response;
    response.body = answer;
    response.contentType = "application/json";
    server.route("/repeat", response);

    // Only counted: keeping 700 answers would itself hold 23 MB.
    QObject receiver;
    int sent = 0;
    int answered = 0;
    // Every 50 sends it waits until all are answered and takes the records, so outstanding work
    // and held records stay bounded; answered counts only replies that are 200 with the exact
    // answer.
    const auto requests = [&](int count) {
        for (int i = 0; i < count; ++i) {
            http()->Get(server.url("/repeat"), {}, &receiver,
                        [&](int code, const QByteArray& body) {
                            answered += code == 200 && body == answer;
                        });
            ++sent;
            if (sent % 50 == 0) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return answered == sent; }, 10000));
                // The monitor reads each record's answer as it sends them.
                for (const CatRecord& record : records()) {
                    EXPECT_EQ(record.resultText(), "8000");
                }
            }
        }
    };
    // 100 warm-up requests before the baseline keep one-time allocations out of the growth
    // measured for the next 600.
    requests(100);
    const qint64 before = residentKb();
    requests(600);
    const qint64 grown = residentKb() - before;
    std::cout << "resident memory grown by 600 requests: " << grown << " KiB" << std::endl;
    // The log shows each answer as one object: its last "k" and the rest.
    const QStringList lines = logged("response -- ");
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().contains("padding")) << lines.last().toStdString();
    // 16 MiB ceiling for 600 requests.
    EXPECT_LT(grown, 16 * 1024) << "KiB kept by 600 requests";
}

TEST_F(HttpRequests, AReceiverDestroyedBeforeItsRequestStartsCausesNoTrafficAtAll) {
    server.route("/slow", {200, "OK", "s", 400});
    server.route("/skipped", {200, "OK", "k", 0});
    // A single thread lets /slow occupy it, so both /skipped requests are still queued when gone
    // is destroyed.
    http()->Init(1);
    Replies first;
    http()->Get(server.url("/slow"), {}, &first, kSlot);
    // Captured by value in the callback, so the counter stays valid even if the callback ran after
    // this scope.
    auto calls = std::make_shared<int>(0);
    {
        QObject gone;
        http()->Get(server.url("/skipped"), {}, &gone, kSlot);
        http()->Post(server.url("/skipped"), {}, "b", &gone,
                     [calls](int, const QByteArray&) { ++*calls; });
    }
    const bool arrived = first.waitFor(1);
    settle();
    // Restored before the asserts, so a failure cannot leave later tests with one thread.
    http()->Init(QThread::idealThreadCount());
    ASSERT_TRUE(arrived);
    EXPECT_EQ(server.requests("/skipped"), 0);
    EXPECT_EQ(*calls, 0);
    EXPECT_EQ(urls(records()), QStringList{server.url("/slow")});
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains("/skipped")) << line.toStdString();
    }
}

TEST_F(HttpRequests, AReceiverDestroyedInFlightGetsNothingButTheRequestCompletes) {
    server.route("/inflight", {200, "OK", "late", 300});
    auto calls = std::make_shared<int>(0);
    auto* receiver = new QObject;
    http()->Get(server.url("/inflight"), {}, receiver,
                [calls](int, const QByteArray&) { ++*calls; });
    // Deleting only once the server has the request makes the receiver die mid-flight, not while
    // queued.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests("/inflight") == 1; }, 10000));
    delete receiver;

    std::deque<CatRecord> recorded;
    // Each records() call takes what is there, so results are gathered until the record appears.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (CatRecord& record : records()) {
                recorded.push_back(record);
            }
            return !recorded.empty();
        },
        10000));
    settle();
    EXPECT_EQ(*calls, 0);
    // The request still completes and is monitored; only the delivery is dropped.
    EXPECT_EQ(recorded.front().status, 200);
    EXPECT_EQ(recorded.front().response, "late");
    EXPECT_EQ(logged("response -- ").size(), 1);
}

// Without a receiver, a slot or a callback there is no one to deliver to: the
// request still runs and is monitored, nothing is delivered, nothing breaks.
TEST_F(HttpRequests, MissingReceiverSlotOrCallbackStillRunsTheRequest) {
    server.route("/quiet", {200, "OK", "q", 0});
    const QString url = server.url("/quiet");
    Replies replies;
    http()->Get(url, {}, nullptr, kSlot);
    // The cast picks the slot overload; a bare nullptr could convert to both const char* and
    // std::function.
    http()->Get(url, {}, &replies, static_cast<const char*>(nullptr));
    http()->Get(url, {}, nullptr, replies.callback());
    http()->Post(url, {{"Content-Type", "text/plain"}}, "b", &replies,
                 std::function<void(int, const QByteArray&)>());

    // Nothing is delivered, so the four response log lines are what is waited on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return logged("response -- ").size() == 4; }, 10000));
    settle();
    EXPECT_EQ(server.requests("/quiet"), 4);
    EXPECT_TRUE(replies.seen().isEmpty());
    EXPECT_EQ(records().size(), 4u);
    EXPECT_TRUE(unexpectedLog().isEmpty()) << unexpectedLog().join('\n').toStdString();
}

TEST_F(HttpRequests, WithOneThreadRequestsRunOneAfterAnotherInStartOrder) {
    server.route("/slow", {200, "OK", "s", 300});
    server.route("/fast", {200, "OK", "f", 0});
    // GetInstance returns the same object each call.
    EXPECT_EQ(http(), HttpManager::GetInstance());
    // One thread makes requests run strictly in start order.
    http()->Init(1);
    Replies replies;
    http()->Get(server.url("/slow"), {}, &replies, replies.callback("slow"));
    http()->Get(server.url("/fast"), {}, &replies, replies.callback("fast"));
    http()->Post(server.url("/fast"), {{"Content-Type", "text/plain"}}, "x", &replies,
                 replies.callback("fast post"));
    const bool arrived = replies.waitFor(3);
    http()->Init(QThread::idealThreadCount());
    ASSERT_TRUE(arrived);
    const auto seen = replies.seen();
    // /slow comes first although both /fast routes answer at once, which only serial execution
    // gives.
    EXPECT_EQ(seen[0].tag, "slow");
    EXPECT_EQ(seen[1].tag, "fast");
    EXPECT_EQ(seen[2].tag, "fast post");
}

// Qt Network registers some of its types on first use; requests that start
// together on several pool threads must not race in that (Qt would warn).
TEST_F(HttpRequests, ManyRequestsStartingTogetherLogNothingButTheirOwnLines) {
    server.route("/many", {200, "OK", R"({"ok":true})", 0});
    constexpr int kRequests = 24;
    Replies replies;
    for (int i = 0; i < kRequests; ++i) {
        // Odd i posts with a callback, even i gets with the slot, so both paths start together on
        // pool threads.
        if (i % 2) {
            http()->Post(server.url("/many"), {{"Content-Type", "application/json"}},
                         QByteArray::number(i), &replies, replies.callback());
        } else {
            http()->Get(server.url("/many"), {{"X-N", QByteArray::number(i)}}, &replies, kSlot);
        }
    }
    // A longer wait than the default for 24 requests.
    ASSERT_TRUE(replies.waitFor(kRequests, 20000));
    for (const auto& reply : replies.seen()) {
        EXPECT_EQ(reply.code, 200);
    }
    EXPECT_EQ(records().size(), size_t(kRequests));
    EXPECT_TRUE(unexpectedLog().isEmpty()) << unexpectedLog().join('\n').toStdString();
}

// The time-out is a fixed 30 seconds, so this case waits that long; ctest runs
// it beside the others.
TEST_F(HttpRequests, AServerThatNeverAnswersGivesTheTimeOutResult) {
    TestHttpServer::Response silent;
    silent.silent = true;
    server.route("/silent", silent);
    Replies replies;
    const QString url = server.url("/silent");
    http()->Post(url, {{"Content-Type", "application/json"}}, R"({"a":1})", &replies, kSlot);
    // The wait allows the full time-out plus a 10-second margin.
    ASSERT_TRUE(replies.waitFor(1, RequestTask::kTimeoutMs + 10000));
    EXPECT_EQ(replies.seen()[0].code, RequestTask::kTimedOut);
    EXPECT_EQ(replies.seen()[0].body, QByteArray());
    const auto recorded = records();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded.front().error, 0);
    EXPECT_EQ(recorded.front().status, -1001);
    EXPECT_EQ(recorded.front().request, R"({"a":1})");
    EXPECT_EQ(recorded.front().response, QByteArray());
    // The elapsed time must cover the whole time-out.
    EXPECT_GE(recorded.front().elapsed, RequestTask::kTimeoutMs);
    // A timed-out request logs " time out" instead of a reply.
    EXPECT_EQ(logged("response -- "), QStringList{"response --  \"" + url + "\"  time out\r\n"});
}

}  // namespace

#include "HttpManagerTest.moc"
