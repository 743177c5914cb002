/*
 * Tests two things in CATMonitor's reporting. First, how one CatRecord becomes a tab-separated
 * line: field order, the scheme flag, path decoding, the version without dots, the result text,
 * byte sizes and the blanking of separators. Second, how records are gathered and posted as gzip
 * batches to a local TLS broker. The Batches fixture points the monitor at that broker through an
 * environment variable, stops its timer and drains leftover records, so each test runs the batch
 * step itself through CATMonitorTestAccess; Ticks keeps the timer running to check it. Batch
 * bodies are inflated with zlib, and each record's time is checked against a window and masked
 * before comparison.
 */
#include <gtest/gtest.h>

#include "CATMonitor.h"
#include "CATMonitorTestAccess.h"
#include "CatRecord.h"
#include "HttpManager.h"
#include "LogCapture.h"
#include "QtPrinters.h"
#include "TestHttpServer.h"
#include "TestTlsServer.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QSet>
#include <QSysInfo>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>
#include <vector>

#include <zlib.h>

namespace {

// Every batch is posted to this path of the broker; the fixture routes it and counts the requests
// made to it.
const QString kBatchPath = "/broker-service/commandbatch";

// The operating-system field that every line carries, built here the same way so the expected
// lines hold on any host.
QString system() {
    return QSysInfo::productType() + " " + QSysInfo::productVersion();
}

// Builds a record with a fixed default time so line tests can compare the first field exactly;
// batch tests get real times from addRecord instead.
CatRecord record(const QString& url, int error, int status, const QByteArray& request,
                 const QByteArray& response, int elapsed, qint64 time = 1700000000123) {
    return CatRecord{url, time, error, status, request, response, elapsed};
}

// Inflates one gzip stream; 16 + MAX_WBITS makes zlib expect a gzip header and trailer rather than
// a raw zlib stream. Output is gathered 1024 bytes at a time until inflate stops returning Z_OK. A
// marker text comes back instead of data when setup fails, when the stream did not end, or when
// bytes remain after its end, so a malformed body fails the comparison visibly.
QByteArray gunzip(const QByteArray& compressed) {
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        return "<inflateInit2 failed>";
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    QByteArray text;
    char chunk[1024];
    int result;
    do {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        result = inflate(&stream, Z_NO_FLUSH);
        // Appends only what this round produced: the chunk size minus what inflate left unfilled.
        text.append(chunk, int(sizeof chunk - stream.avail_out));
    } while (result == Z_OK);
    inflateEnd(&stream);
    return result == Z_STREAM_END && stream.avail_in == 0 ? text : "<not one gzip stream>";
}

// ----- one record as one batch line -----

TEST(CatRecordLine, HasThirteenTabSeparatedFieldsAndEndsInALineFeed) {
    // The request {"id":1} is 8 bytes and the response 27, which appear as fields 8 and 9. Version
    // 2.3.1 becomes 231, https gives 8 in field 4, and the path after the host gives user/info.
    const CatRecord r = record("https://api.example/user/info", 0, 200, R"({"id":1})",
                               R"({"code":"8000","result":{}})", 87);
    EXPECT_EQ(r.line("2.3.1"),
              "1700000000123\t0\t231\t8\tuser/info\t8000\t3\t8\t27\t87\t\t" + system() + "\t\n");
}

TEST(CatRecordLine, SchemeAndPathFields) {
    struct Case {
        QString url;
        QString tunnel;  // field 4
        QString path;    // field 5
    };
    const Case cases[] = {
        {"https://h/x", "8", "x"},
        {"http://h/", "0", ""},
        {"http://h", "0", ""},
        {"HTTP://h/a", "8", "a"},  // the scheme test is case-sensitive
        {"http://h/a/b?q=1#f", "0", "a/b"},
        {"http://h/a%20b/%E4%BD%A0%2Fc", "0", QString::fromUtf8("a b/\xE4\xBD\xA0/c")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        // Status 404 keeps field 6 from depending on a body. Thirteen parts means twelve tabs, the
        // last part being the closing line feed.
        const QStringList fields = record(c.url, 0, 404, "", "", 1).line("1").split('\t');
        ASSERT_EQ(fields.size(), 13);
        EXPECT_EQ(fields[3], c.tunnel);
        EXPECT_EQ(fields[4], c.path);
    }
}

// Only dots are dropped: 10.0 gives 100, three dots give an empty field, and other characters
// stay.
TEST(CatRecordLine, VersionLosesItsDots) {
    const struct {
        QString version;
        QString written;
    } cases[] = {{"2.3.1", "231"}, {"", ""}, {"10.0", "100"}, {"...", ""}, {"v1-beta", "v1-beta"}};
    for (const auto& c : cases) {
        EXPECT_EQ(record("http://h/a", 0, 200, "", "", 0).line(c.version).split('\t')[2],
                  c.written);
    }
}

// Pins the result field case by case. Any error other than 0 gives -1009 whatever the status. A
// status of -1001 is written as is, and any status other than 200 is written as its number. With
// 200 the body decides: anything but a JSON object gives -4002, a null result gives -4001, a
// string code is copied unchanged, and a non-string or missing code leaves the field empty.
TEST(CatRecordLine, ResultText) {
    struct Case {
        int error;
        int status;
        QByteArray response;
        QString result;
    };
    const Case cases[] = {
        {0, 200, R"({"code":"8000","result":null})", "-4001"},
        {0, 200, R"({"code":"8000","result":{}})", "8000"},
        {0, 200, R"({"code":"8000","result":0})", "8000"},
        {0, 200, R"({"code":"8000"})", "8000"},
        {0, 200, R"({"code":"1001"})", "1001"},
        {0, 200, R"({"code":"8000 "})", "8000 "},
        {0, 200, R"({"code":8000})", ""},
        {0, 200, R"({"result":null})", ""},
        {0, 200, "not json", "-4002"},
        {0, 200, "", "-4002"},
        {0, 200, "[1,2]", "-4002"},
        {0, 200, "null", "-4002"},
        {0, 200, R"({"code":"1001")", "-4002"},
        {0, 201, R"({"code":"1001"})", "201"},
        {0, 302, "", "302"},
        {0, -1001, "", "-1001"},  // time-out
        {1, 0, "", "-1009"},      // network error
        {203, 0, "", "-1009"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.response.toStdString());
        const CatRecord r = record("http://h/a", c.error, c.status, "", c.response, 0);
        EXPECT_EQ(r.resultText(), c.result);
        // resultText and field 6 of the line must agree.
        EXPECT_EQ(r.line("1").split('\t')[5], c.result);
    }
}

TEST(CatRecordLine, SizesAndElapsedTime) {
    // A timed-out request: its 10-byte sent body still counts in field 8, the response size is 0,
    // and the elapsed 30004 ms lands in field 10.
    const QStringList timeout =
        record("http://h/a", 0, -1001, "0123456789", "", 30004).line("1").split('\t');
    EXPECT_EQ(timeout[5], "-1001");
    EXPECT_EQ(timeout[7], "10");
    EXPECT_EQ(timeout[8], "0");
    EXPECT_EQ(timeout[9], "30004");
    // Sizes count bytes, not characters.
    const QStringList utf8 =
        record("http://h/a", 0, 200, QString::fromUtf8("\xE4\xBD\xA0").toUtf8(), "abcd", 5)
            .line("1")
            .split('\t');
    // One CJK character is 3 bytes in UTF-8, so field 8 reads 3, not 1.
    EXPECT_EQ(utf8[7], "3");
    EXPECT_EQ(utf8[8], "4");
}

// A tab or line break inside a field, from the caller's URL or the server's
// answer, must not split the record into extra fields or lines.
TEST(CatRecordLine, SeparatorsInsideFieldsAreBlanked) {
    // The URL decodes to a tab, a line feed and a carriage return, and the JSON code holds an
    // escaped tab and line feed. Each one becomes a single space rather than being removed.
    const CatRecord fromUrl =
        record("http://h/a%09b%0Ac%0Dd", 0, 200, "", "{\"code\":\"x\\ty\\nz\"}", 1);
    // The version also carries a tab and a line feed, so one line tests three fields.
    const QString line = fromUrl.line("1.\t2\n");
    // Twelve tabs and one final line feed show that no field added a separator.
    EXPECT_EQ(line.count('\t'), 12);
    EXPECT_EQ(line.count('\n'), 1);
    EXPECT_TRUE(line.endsWith("\t\n"));
    const QStringList fields = line.split('\t');
    EXPECT_EQ(fields[2], "1 2 ");
    EXPECT_EQ(fields[4], "a b c d");
    EXPECT_EQ(fields[5], "x y z");
}

// ----- batches posted to the broker -----

class Batches : public ::testing::Test {
protected:
    // The order matters. The broker's TLS certificate is trusted and its address set before the
    // monitor could post. The timer is held so no real tick takes records, and leftovers from
    // earlier tests are drained. Only then is identity union-7 with version 2.3.1 set, for the
    // query and field 3.
    void SetUp() override {
        TestTlsServer::trustCertificate();
        qputenv("CORVALA_CAT_BROKER", QStringLiteral("127.0.0.1:%1").arg(broker.port()).toUtf8());
        broker.route(kBatchPath, {200, "OK", R"({"code":0})", 0});
        if (holdsTimer()) {
            CATMonitorTestAccess::holdTimer(monitor(), true);
        }
        CATMonitorTestAccess::take(monitor());
        monitor()->initCAT("union-7", "2.3.1");
    }
    // Restarts the timer held in SetUp and removes the broker address, so later tests do not post
    // to a closed server.
    void TearDown() override {
        if (holdsTimer()) {
            CATMonitorTestAccess::holdTimer(monitor(), false);
        }
        qunsetenv("CORVALA_CAT_BROKER");
    }
    // Ticks overrides this to false to keep the real timer.
    virtual bool holdsTimer() const { return true; }

    static CATMonitor* monitor() { return CATMonitor::GetInstance(); }
    // Blocks until the batch step has run on the monitor's thread; the upload it starts may still
    // be under way, hence the waits on the broker.
    static void batch() { CATMonitorTestAccess::batch(monitor()); }

    // Waits up to 10 s for at least count posts to the batch path.
    bool waitForBatches(int count) {
        return QTest::qWaitFor([&] { return broker.requests(kBatchPath) >= count; }, 10000);
    }
    QVector<TestHttpServer::Request> batches() const { return broker.received(kBatchPath); }

    // The decompressed text of a batch, with each record's time (field 1)
    // checked to lie in [from, to] and then replaced by "T".
    QString text(const TestHttpServer::Request& request, qint64 from, qint64 to) {
        // The batch text is read as local 8-bit. The empty lines between records have no tab, so
        // they pass through unchanged.
        const QString raw = QString::fromLocal8Bit(gunzip(request.body));
        QStringList lines = raw.split('\n');
        for (QString& line : lines) {
            const int tab = line.indexOf('\t');
            if (tab < 0) {
                continue;
            }
            bool number = false;
            const qint64 time = line.left(tab).toLongLong(&number);
            EXPECT_TRUE(number && time >= from && time <= to) << line.toStdString();
            line = "T" + line.mid(tab);
        }
        return lines.join('\n');
    }

    // A TLS server, which is why SetUp trusts the test certificate.
    TestHttpServer broker{TestHttpServer::Transport::Tls};
    // Captures log output; most tests require it to stay empty.
    LogCapture log;
};

// Three records in this order. First, an https success whose result is null, giving -4001 with
// sizes 7 and 29. Second, a timed-out http request with an empty path and a 4-byte body. Third, a
// network error (error 99), giving -1009. Each record line ends in a tab and a line feed, and the
// batch adds one more line feed after it.
TEST_F(Batches, RecordsArePostedAsOneGzipBatchOfTabSeparatedLinesOldestFirst) {
    const qint64 from = QDateTime::currentMSecsSinceEpoch();
    monitor()->addRecord("https://api.example/a/b", 0, 200, R"({"q":1})",
                         R"({"code":"8000","result":null})", 40);
    monitor()->addRecord("http://api.example/", 0, -1001, "body", "", 30000);
    monitor()->addRecord("http://api.example/c", 99, 0, "", "", 3);
    const qint64 to = QDateTime::currentMSecsSinceEpoch();
    batch();

    ASSERT_TRUE(waitForBatches(1));
    // A short extra wait, so a second, unexpected post would be counted.
    QTest::qWait(100);
    const auto posted = batches();
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].method, "POST");
    // The query carries a fixed v=5 and p=1 around the union id set in SetUp.
    EXPECT_EQ(posted[0].query, "v=5&unionId=union-7&p=1");
    EXPECT_EQ(posted[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(text(posted[0], from, to),
              "T\t0\t231\t8\ta/b\t-4001\t3\t7\t29\t40\t\t" + system() + "\t\n\n" +
                  "T\t0\t231\t0\t\t-1001\t3\t4\t0\t30000\t\t" + system() + "\t\n\n" +
                  "T\t0\t231\t0\tc\t-1009\t3\t0\t0\t3\t\t" + system() + "\t\n\n");

    // Taken records are gone: the next tick has nothing to send.
    batch();
    QTest::qWait(200);
    EXPECT_EQ(batches().size(), 1);
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

// Two empty ticks: not even a connection is made to the broker.
TEST_F(Batches, ATickWithoutRecordsSendsNothing) {
    batch();
    batch();
    QTest::qWait(300);
    EXPECT_EQ(broker.connections(), 0);
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

TEST_F(Batches, WithoutIdentityTheBatchIsStillSent) {
    // With an empty identity the query still names unionId with nothing after it, and field 3 is
    // empty.
    monitor()->initCAT("", "");  // as before any initCAT
    monitor()->addRecord("https://h/x", 0, 201, "", "", 1);
    batch();
    ASSERT_TRUE(waitForBatches(1));
    EXPECT_EQ(batches()[0].query, "v=5&unionId=&p=1");
    EXPECT_EQ(text(batches()[0], 0, QDateTime::currentMSecsSinceEpoch()),
              "T\t0\t\t8\tx\t201\t3\t0\t0\t1\t\t" + system() + "\t\n\n");
}

// The second batch uses union-8 and version 3.0, written as 30, which were set between the two
// batches.
TEST_F(Batches, TheIdentityIsReadAtEveryBatch) {
    monitor()->addRecord("https://h/x", 0, 201, "", "", 1);
    batch();
    ASSERT_TRUE(waitForBatches(1));
    monitor()->initCAT("union-8", "3.0");
    monitor()->addRecord("https://h/x", 0, 201, "", "", 1);
    batch();
    ASSERT_TRUE(waitForBatches(2));
    EXPECT_EQ(batches()[1].query, "v=5&unionId=union-8&p=1");
    EXPECT_EQ(text(batches()[1], 0, QDateTime::currentMSecsSinceEpoch()).split('\t')[2], "30");
}

// Compressed output larger than one 4096-byte round of deflate.
TEST_F(Batches, ALargeBatchIsCompressedWhole) {
    QString expected;
    // A seeded generator gives the same 2000 hard-to-compress paths on every run, so the gzip body
    // spans several deflate rounds. The expected text is built alongside, with the elapsed time i
    // in field 10.
    QRandomGenerator random(7);
    for (int i = 0; i < 2000; ++i) {
        const QString path =
            QString::number(random.generate64(), 36) + QString::number(random.generate64(), 36);
        monitor()->addRecord("https://h/" + path, 0, 404, "", "", i);
        expected += "T\t0\t231\t8\t" + path + "\t404\t3\t0\t0\t" + QString::number(i) + "\t\t" +
                    system() + "\t\n\n";
    }
    batch();
    ASSERT_TRUE(waitForBatches(1));
    // More than three 4096-byte rounds of output.
    EXPECT_GT(batches()[0].body.size(), 3 * 4096);
    EXPECT_EQ(text(batches()[0], 0, QDateTime::currentMSecsSinceEpoch()), expected);
}

TEST_F(Batches, AFailedUploadIsLoggedAndTheBatchIsDropped) {
    // The broker answers 500; the upload's error is logged under Qt's error name.
    broker.route(kBatchPath, {500, "Internal Server Error", "", 0});
    monitor()->addRecord("https://h/x", 0, 200, "", "", 1);
    batch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.lines().isEmpty(); }, 10000));
    EXPECT_EQ(log.lines(), QStringList{"CAT Report Net Error: InternalServerError"});

    // Nothing is retried: the next tick has nothing to send.
    batch();
    QTest::qWait(200);
    EXPECT_EQ(batches().size(), 1);
}

TEST_F(Batches, AnUnreachableBrokerIsLogged) {
    // Binds a free local port, then closes it as the probe's scope ends, so the broker address
    // points at a port where nothing listens.
    QString closedPort;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = QStringLiteral("127.0.0.1:%1").arg(probe.serverPort());
    }
    // Overrides the SetUp address, which shows the address is read when the batch is sent.
    qputenv("CORVALA_CAT_BROKER", closedPort.toUtf8());
    monitor()->addRecord("https://h/x", 0, 200, "", "", 1);
    batch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.lines().isEmpty(); }, 10000));
    EXPECT_EQ(log.lines(), QStringList{"CAT Report Net Error: ConnectionRefusedError"});
}

// A real request through HttpManager ends up as a line of the next batch.
TEST_F(Batches, CompletedRequestsOfTheHttpManagerAreReported) {
    // A plain HTTP server, so field 4 reads 0.
    TestHttpServer api;
    api.route("/user/info", {200, "OK", R"({"code":"1001","msg":"no"})", 0});
    const qint64 from = QDateTime::currentMSecsSinceEpoch();
    QObject receiver;
    bool done = false;
    // Posts {"uid":42}, which is 10 bytes. The 26-byte answer {"code":"1001","msg":"no"} has the
    // string code 1001, which becomes field 6.
    HttpManager::GetInstance()->Post(api.url("/user/info"), {{"Content-Type", "application/json"}},
                                     R"({"uid":42})", &receiver,
                                     [&done](int, const QByteArray&) { done = true; });
    // The callback runs on this thread, so done needs no lock.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    const qint64 to = QDateTime::currentMSecsSinceEpoch();
    batch();
    ASSERT_TRUE(waitForBatches(1));
    const QStringList fields = text(batches()[0], from, to).split('\t');
    ASSERT_EQ(fields.size(), 13);
    EXPECT_EQ(fields[3], "0");
    EXPECT_EQ(fields[4], "user/info");
    EXPECT_EQ(fields[5], "1001");
    EXPECT_EQ(fields[7], "10");
    EXPECT_EQ(fields[8], "26");
    bool number = false;
    // The elapsed time must lie within the window measured around the whole request.
    EXPECT_LE(fields[9].toInt(&number), to - from);
    EXPECT_TRUE(number);
}

// Records arrive from many threads while batches are taken: none is lost or
// sent twice.
TEST_F(Batches, RecordsAddedWhileBatchingAreNeitherLostNorDuplicated) {
    // Four threads add 300 records each, all with distinct paths, while this thread keeps running
    // the batch step; one last batch after the joins takes the rest. 1200 lines show that none was
    // lost, and 1200 distinct paths show that none was sent twice.
    constexpr int kThreads = 4;
    constexpr int kEach = 300;
    std::atomic<int> running{kThreads};
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                monitor()->addRecord(QStringLiteral("https://h/%1-%2").arg(t).arg(i), 0, 200, "",
                                     "", 0);
            }
            // Each writer counts itself out only after its last record is added.
            --running;
        });
    }
    int ticks = 0;
    while (running > 0) {
        batch();
        ++ticks;
    }
    for (auto& writer : writers) {
        writer.join();
    }
    // Takes whatever was added after the loop's last batch.
    batch();
    QTest::qWait(300);
    QSet<QString> paths;
    int lines = 0;
    for (const auto& posted : batches()) {
        for (const QString& line : QString::fromLocal8Bit(gunzip(posted.body)).split('\n')) {
            if (!line.isEmpty()) {
                ++lines;
                paths.insert(line.split('\t')[4]);
            }
        }
    }
    EXPECT_EQ(lines, kThreads * kEach);
    EXPECT_EQ(paths.size(), kThreads * kEach);
    EXPECT_GE(ticks, 1);
}

// The timer drives the batch step on the monitor's own thread every 15 s.
class Ticks : public Batches {
protected:
    // Keeps the real timer running, as the application would.
    bool holdsTimer() const override { return false; }
};

// The timer must repeat every 15000 ms and live on a running thread other than the test's. It must
// share that thread with the network manager that posts batches.
TEST_F(Ticks, TheTimerTicksEveryFifteenSecondsOnTheMonitorsThread) {
    QTimer* timer = CATMonitorTestAccess::timer(monitor());
    QThread* thread = CATMonitorTestAccess::thread(monitor());
    ASSERT_TRUE(QTest::qWaitFor([&] { return timer->isActive(); }, 5000));
    EXPECT_EQ(timer->interval(), 15000);
    EXPECT_FALSE(timer->isSingleShot());
    EXPECT_TRUE(thread->isRunning());
    EXPECT_NE(thread, QThread::currentThread());
    EXPECT_EQ(timer->thread(), thread);
    EXPECT_EQ(CATMonitorTestAccess::manager(monitor())->thread(), thread);

    // A tick, without the wait: the timer's own timeout signal on its thread.
    monitor()->addRecord("https://h/tick", 0, 200, "", "", 1);
    // Emits the timer's timeout on its own thread at once instead of waiting 15 s, so the batch
    // step connected to it runs for real.
    QMetaObject::invokeMethod(timer, "timeout", Qt::QueuedConnection);
    ASSERT_TRUE(waitForBatches(1));
    EXPECT_TRUE(text(batches()[0], 0, QDateTime::currentMSecsSinceEpoch()).contains("\ttick\t"));
}

}  // namespace
