/*
 * Tests file downloads through both entry points, DownloadManager::Download and the free
 * VEK::Download, against a local TestHttpServer; the parameterised Downloads suite runs each case
 * through both. Calls collects results and progress together with the thread each arrived on,
 * under a mutex, since they may come from any thread. The cases check several things: the written
 * file, the delivery thread, the log line of each failure, and that a failed download leaves the
 * target as it was with no stray file. Others cover symbolic links and sealed folders, memory use
 * for large or compressed bodies, and DownloadLimits bounds and idle time. DownloadSources tests
 * the lower pieces and the free function's limits directly.
 */
#include <gtest/gtest.h>

#include "Download.h"
#include "DownloadManager.h"
#include "DownloadTask.h"
#include "Downloader.h"
#include "FileSizeLimit.h"
#include "HostileImages.h"
#include "LogCapture.h"
#include "ResidentMemory.h"
#include "TestHttpServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <iostream>

namespace {

using Done = std::function<void(int, const QString&, const QString&)>;
using Progress = std::function<void(qint64, qint64)>;

// What the callbacks (or the slot) saw, and on which thread.
class Calls : public QObject {
    Q_OBJECT
public:
    // One delivered result, with the thread it ran on, so tests can check that delivery happens on
    // the context's thread.
    struct Result {
        int code;
        QString tag;
        QString path;
        QThread* thread;
    };

    // Forwards to the slot, so the callback and slot forms record results the same way.
    Done done() {
        return [this](int code, const QString& tag, const QString& path) {
            onDownload(code, tag, path);
        };
    }
    Progress progress() {
        return [this](qint64 received, qint64 total) {
            QMutexLocker lock(&mutex);
            progressCalls << qMakePair(received, total);
            progressThreads << QThread::currentThread();
        };
    }
    QVector<Result> results() const {
        QMutexLocker lock(&mutex);
        return resultCalls;
    }
    QVector<QPair<qint64, qint64>> progressSeen() const {
        QMutexLocker lock(&mutex);
        return progressCalls;
    }
    QVector<QThread*> progressThreadsSeen() const {
        QMutexLocker lock(&mutex);
        return progressThreads;
    }
    // Polls under the mutex while the event loop runs, so queued deliveries to this thread can
    // arrive.
    bool waitForResults(int count, int timeoutMs = 10000) const {
        return QTest::qWaitFor([&] { return results().size() >= count; }, timeoutMs);
    }

public slots:
    void onDownload(int code, const QString& tag, const QString& path) {
        QMutexLocker lock(&mutex);
        resultCalls << Result{code, tag, path, QThread::currentThread()};
    }

private:
    // Mutable so the const readers can lock it.
    mutable QMutex mutex;
    QVector<Result> resultCalls;
    QVector<QPair<qint64, qint64>> progressCalls;
    QVector<QThread*> progressThreads;
};

// The slot in Qt's string form, as the slot-taking entry points expect it.
const char* const kSlot = SLOT(onDownload(int, const QString&, const QString&));

// An unreadable file yields a marker that no expected content equals.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Cycles through a to z, so each byte is known from its offset and a shifted or cut body shows.
QByteArray pattern(int size) {
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i) {
        data[i] = static_cast<char>('a' + i % 26);
    }
    return data;
}

// A folder in which no new file can be made while the files already in it
// can still be written: closed to writing for an ordinary user, marked
// immutable for root, whom permissions do not stop. Undone when it goes.
class SealedFolder {
public:
    // A non-root user loses write permission on the folder. Root ignores permissions, so for root
    // the immutable flag is set through the file-system ioctl on an open directory descriptor
    // instead.
    explicit SealedFolder(const QString& path) : path(path) {
        if (geteuid() != 0) {
            sealed = QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
            // Set whatever the outcome; it is read only when holds() reports false.
            why = "the folder's permissions could not be changed";
            return;
        }
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            sealed = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        why = "the file system or the process's capabilities do not allow the immutable flag";
    }
    // Undoes whichever seal was tried. Either the immutable flag is cleared through the descriptor
    // kept open for that, or the owner's read, write and search permissions are given back.
    ~SealedFolder() {
        if (fd >= 0) {
            int flags = 0;
            if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            ::close(fd);
        } else if (sealed) {
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }
    SealedFolder(const SealedFolder&) = delete;
    SealedFolder& operator=(const SealedFolder&) = delete;

    // Whether the seal holds: a new file cannot be made in the folder.
    bool holds() const {
        // Setting the seal can succeed without taking effect, so a file is actually tried; one
        // that opens is removed again.
        if (!sealed) {
            return false;
        }
        QFile probe(path + "/probe");
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            return false;
        }
        return true;
    }
    std::string whyNot() const { return why; }

private:
    const QString path;
    int fd = -1;
    bool sealed = false;
    std::string why;
};

// Lets queued deliveries that should not come have their chance to arrive.
void settle() {
    // A 150 ms wait in which deliveries already queued would run, so the absence of one means
    // something.
    QTest::qWait(150);
}

class DownloadTestBase : public ::testing::Test {
protected:
    // Each test gets its own server, temporary folder and log capture.
    QString file(const QString& name) const { return dir.filePath(name); }

    TestHttpServer server;
    QTemporaryDir dir;
    LogCapture log;
};

// The two entry points share their transfer and binding rules; every case
// below runs through both.
enum class Entry { Manager, Free };

class Downloads : public DownloadTestBase, public ::testing::WithParamInterface<Entry> {
protected:
    void download(const QString& url, const QString& path, const QString& tag,
                  const QObject* context, Done done, Progress progress) {
        // Dispatches by the parameter, so one test body covers both entry points.
        if (GetParam() == Entry::Manager) {
            DownloadManager::GetInstance()->Download(url, path, tag, context, done, progress);
        } else {
            VEK::Download(url, path, tag, context, done, progress);
        }
    }
    void downloadToSlot(const QString& url, const QString& path, const QString& tag,
                        const QObject* receiver, const char* slot) {
        if (GetParam() == Entry::Manager) {
            DownloadManager::GetInstance()->Download(url, path, tag, receiver, slot);
        } else {
            VEK::Download(url, path, tag, receiver, slot);
        }
    }
};

TEST_P(Downloads, WritesTheFileAndReportsOnTheCallersThread) {
    // A 300 KiB body, big enough to arrive in several parts. The last progress report must be the
    // full size out of the full size, and every report as well as the result must arrive on this
    // test thread.
    const QByteArray body = pattern(300 * 1024);
    server.route("/big.bin", {200, "OK", body, 0});
    Calls calls;
    const QString path = file("big.bin");
    download(server.url("/big.bin"), path, "the tag", &calls, calls.done(), calls.progress());

    ASSERT_TRUE(calls.waitForResults(1));
    settle();
    const auto results = calls.results();
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].code, 200);
    EXPECT_EQ(results[0].tag, "the tag");
    EXPECT_EQ(results[0].path, path);
    EXPECT_EQ(results[0].thread, QThread::currentThread());
    EXPECT_EQ(readFile(path), body);

    const auto progress = calls.progressSeen();
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), qMakePair(qint64(body.size()), qint64(body.size())));
    for (QThread* thread : calls.progressThreadsSeen()) {
        EXPECT_EQ(thread, QThread::currentThread());
    }
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

TEST_P(Downloads, SlotFormReportsTheResultButNoProgress) {
    // The slot form has no progress parameter; only the result is checked.
    server.route("/a.txt", {200, "OK", "hello", 0});
    Calls calls;
    const QString path = file("a.txt");
    downloadToSlot(server.url("/a.txt"), path, "tag-a", &calls, kSlot);

    ASSERT_TRUE(calls.waitForResults(1));
    settle();
    ASSERT_EQ(calls.results().size(), 1);
    EXPECT_EQ(calls.results()[0].code, 200);
    EXPECT_EQ(calls.results()[0].tag, "tag-a");
    EXPECT_EQ(calls.results()[0].path, path);
    EXPECT_EQ(readFile(path), "hello");
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

TEST_P(Downloads, EmptyBodyCreatesAnEmptyFileAndSucceeds) {
    // Passing no progress callback is allowed; a zero-byte body still produces the file and code
    // 200.
    server.route("/empty", {200, "OK", "", 0});
    Calls calls;
    const QString path = file("empty");
    download(server.url("/empty"), path, "t", &calls, calls.done(), nullptr);

    ASSERT_TRUE(calls.waitForResults(1));
    EXPECT_EQ(calls.results()[0].code, 200);
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(QFile(path).size(), 0);
}

TEST_P(Downloads, FailedAnswersReportNothingAndLeaveTheTargetAlone) {
    // Four cases. A route the server does not know is logged with the reply's error text, Not
    // Found, and is tried both with and without an existing target. Answers of 201 and 301 are not
    // errors to Qt Network, yet they are refused with their reason phrase. None of the cases
    // reports a result; an existing target keeps its old content and an absent one is not created.
    server.route("/created", {201, "Created", "not the file", 0});
    server.route("/moved", {301, "Moved Permanently", "elsewhere", 0});
    struct Case {
        const char* route;
        bool targetExists;
        const char* logTail;  // what follows the quoted URL
    };
    const Case cases[] = {
        {"/gone", false, " , error: "},
        {"/gone", true, " , error: "},
        {"/created", false, " , server returned invalid response:  \"Created\""},
        {"/moved", true, " , server returned invalid response:  \"Moved Permanently\""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        const QString url = server.url(c.route);
        // Each case gets its own target name, so no case sees another's file.
        const QString path = file(QString("target%1").arg(n++));
        if (c.targetExists) {
            writeFile(path, "old content");
        }
        Calls calls;
        download(url, path, "t", &calls, calls.done(), nullptr);

        const QString expected = "download --  \"" + url + "\"" + c.logTail;
        // Matched by its start, since the error text after the prefix comes from Qt.
        ASSERT_TRUE(QTest::qWaitFor([&] { return log.hasLineStartingWith(expected); }, 10000))
            << log.lines().join('\n').toStdString();
        settle();
        EXPECT_TRUE(calls.results().isEmpty());
        if (c.targetExists) {
            EXPECT_EQ(readFile(path), "old content");
        } else {
            EXPECT_FALSE(QFile::exists(path));
        }
    }
    // An error line carries the reply's own error text after the prefix; the
    // other lines are exact.
    for (const QString& line : log.lines()) {
        if (line.contains("invalid response")) {
            EXPECT_TRUE(line.endsWith("\"Created\"") || line.endsWith("\"Moved Permanently\""));
        } else {
            EXPECT_TRUE(line.contains("Not Found")) << line.toStdString();
        }
    }
}

TEST_P(Downloads, TargetThatCannotBeWrittenReportsNothing) {
    server.route("/f", {200, "OK", "payload", 0});
    struct Case {
        QString path;
        const char* logTail;
    };
    // A path in a missing folder cannot be opened; /dev/full opens but every write to it fails.
    // Each has its own log line.
    QVector<Case> cases{{file("no/such/folder/f"), " , local file can not be created."}};
    if (QFile::exists("/dev/full")) {
        cases.push_back({"/dev/full", " , local file can not be written."});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        Calls calls;
        const QString url = server.url("/f");
        download(url, c.path, "t", &calls, calls.done(), nullptr);
        const QString expected = "download --  \"" + url + "\"" + c.logTail;
        ASSERT_TRUE(QTest::qWaitFor([&] { return log.lines().contains(expected); }, 10000))
            << log.lines().join('\n').toStdString();
        settle();
        EXPECT_TRUE(calls.results().isEmpty());
    }
}

TEST_P(Downloads, AWriteThatFailsLeavesNoFileBehindAndReportsNothing) {
    // Bodies that fail as they are written, and one that fails only as the
    // file's buffer goes out.
    for (const int size : {64 * 1024, 8 * 1024}) {
        // While the FileSizeLimit of 4096 lives, both a fresh target and an existing one fail,
        // with no result and one log line each. Afterwards the folder holds only the earlier file,
        // unchanged. Hidden files are listed too, so a left-over temporary file would show.
        SCOPED_TRACE(size);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QByteArray body = pattern(size);
        const QString route = QStringLiteral("/body%1").arg(size);
        server.route(route, {200, "OK", body, 0});
        const QString url = server.url(route);
        const QString fresh = folder.filePath("fresh");
        const QString kept = folder.filePath("kept");
        writeFile(kept, "an earlier download");
        const QString expected = "download --  \"" + url + "\" , local file can not be written.";
        {
            FileSizeLimit limit(4096);
            int failures = 0;
            for (const QString& path : {fresh, kept}) {
                Calls calls;
                download(url, path, "t", &calls, calls.done(), nullptr);
                // The expected count rises with each attempt, so each attempt waits for its own
                // log line.
                ++failures;
                ASSERT_TRUE(
                    QTest::qWaitFor([&] { return log.lines().count(expected) == failures; }, 10000))
                    << log.lines().join('\n').toStdString();
                settle();
                EXPECT_TRUE(calls.results().isEmpty());
            }
        }
        // No partial file and no temporary one; the earlier file is untouched.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kept"});
        EXPECT_EQ(readFile(kept), "an earlier download");

        // With room again the same downloads write whole files.
        for (const QString& path : {fresh, kept}) {
            // Once the limit's scope has ended, the same two downloads succeed whole and no other
            // file is left.
            Calls calls;
            download(url, path, "t", &calls, calls.done(), nullptr);
            ASSERT_TRUE(calls.waitForResults(1));
            EXPECT_EQ(readFile(path), body);
        }
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{"fresh", "kept"}));
    }
}

TEST_P(Downloads, AcceptanceIsAPlainCaseSensitiveSubstringTest) {
    // Only a URL containing lower-case http anywhere is fetched. Empty, ftp and upper-case HTTP
    // URLs are dropped with no connection, no log line and no result, in both the callback and
    // slot forms. An ftp URL with http in its path is tried.
    server.route("/file", {200, "OK", "x", 0});
    const QString host = QString("127.0.0.1:%1").arg(server.port());
    Calls calls;
    // Ignored: not even a connection is made.
    download("", file("empty-url"), "t", &calls, calls.done(), nullptr);
    download("ftp://" + host + "/file", file("ftp"), "t", &calls, calls.done(), nullptr);
    download("HTTP://" + host + "/file", file("upper"), "t", &calls, calls.done(), nullptr);
    downloadToSlot("HTTP://" + host + "/file", file("upper-slot"), "t", &calls, kSlot);
    // Accepted: "http" appears in the path. The server is no FTP server, so
    // the transfer fails after connecting, which shows that it ran.
    const QString accepted = "ftp://" + host + "/http/file";
    download(accepted, file("ftp-http"), "t", &calls, calls.done(), nullptr);

    const QString expected = "download --  \"" + accepted + "\" , error: ";
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.hasLineStartingWith(expected); }, 10000))
        << log.lines().join('\n').toStdString();
    settle();
    // Exactly one connection: only the accepted URL reached the server.
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(log.lines().size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(calls.results().isEmpty());
    for (const char* name : {"empty-url", "ftp", "upper", "upper-slot", "ftp-http"}) {
        EXPECT_FALSE(QFile::exists(file(name))) << name;
    }
}

TEST_P(Downloads, WithoutContextOrReceiverTheFileIsWrittenButNothingIsCalled) {
    // Three silent forms: no context for the callbacks, no receiver for the slot, and no slot
    // name. Each file is still written in full.
    server.route("/quiet", {200, "OK", pattern(64 * 1024), 0});
    Calls calls;
    download(server.url("/quiet"), file("ctx"), "t", nullptr, calls.done(), calls.progress());
    downloadToSlot(server.url("/quiet"), file("recv"), "t", nullptr, kSlot);
    downloadToSlot(server.url("/quiet"), file("slot"), "t", &calls, nullptr);

    for (const char* name : {"ctx", "recv", "slot"}) {
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return readFile(file(name)) == pattern(64 * 1024); }, 10000))
            << name;
    }
    settle();
    EXPECT_TRUE(calls.results().isEmpty());
    EXPECT_TRUE(calls.progressSeen().isEmpty());
    // No refused connection either: nothing was connected at all.
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

TEST_P(Downloads, TwoDownloadsToOnePathRunIndependentlyAndTheLaterWriterWins) {
    // The slow route is set to answer late, so the second download finishes first. Both report,
    // and the slow one's body is written last.
    server.route("/slow", {200, "OK", "first", 400});
    server.route("/fast", {200, "OK", "second, longer", 0});
    Calls calls;
    const QString path = file("shared");
    download(server.url("/slow"), path, "slow", &calls, calls.done(), nullptr);
    download(server.url("/fast"), path, "fast", &calls, calls.done(), nullptr);

    ASSERT_TRUE(calls.waitForResults(2));
    EXPECT_EQ(calls.results()[0].tag, "fast");
    EXPECT_EQ(calls.results()[1].tag, "slow");
    // The shorter, later body replaces the whole file, not just its start.
    EXPECT_EQ(readFile(path), "first");
}

TEST_P(Downloads, CallbacksAndSlotsRunOnTheThreadOfTheirContext) {
    server.route("/t", {200, "OK", pattern(128 * 1024), 0});
    // The receiver lives on another running thread; the callback result, the slot result and every
    // progress report must all run there.
    QThread other;
    other.start();
    Calls calls;
    calls.moveToThread(&other);
    download(server.url("/t"), file("cb"), "cb", &calls, calls.done(), calls.progress());
    downloadToSlot(server.url("/t"), file("slot"), "slot", &calls, kSlot);

    const bool arrived = calls.waitForResults(2);
    // The thread is stopped before any assertion, so a failed wait cannot leave it running when
    // other and calls go out of scope.
    other.quit();
    other.wait();
    ASSERT_TRUE(arrived);
    for (const auto& result : calls.results()) {
        EXPECT_EQ(result.thread, &other) << result.tag.toStdString();
    }
    ASSERT_FALSE(calls.progressThreadsSeen().isEmpty());
    for (QThread* thread : calls.progressThreadsSeen()) {
        EXPECT_EQ(thread, &other);
    }
}

TEST_P(Downloads, ABodyGoesToItsFileAsItArrivesNotIntoMemory) {
    // 128 MiB is streamed. The first, a middle and the last offset must each hold the server's
    // pattern byte. Resident memory may grow by less than 48 MiB, so the body cannot have been
    // buffered whole.
    const qint64 size = 128 * 1024 * 1024;
    TestHttpServer::Response big;
    big.streamBytes = size;
    server.route("/big", big);
    Calls calls;
    const QString path = file("big");
    // residentKb gives KiB; the values here are kept in bytes.
    const qint64 before = residentKb() * 1024;
    qint64 peak = before;
    download(server.url("/big"), path, "t", &calls, calls.done(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Sampled at each poll, so the peak is only as fine as the polling.
            peak = qMax(peak, residentKb() * 1024);
            return !calls.results().isEmpty();
        },
        120000));

    EXPECT_EQ(QFile(path).size(), size);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    for (const qint64 at : {qint64(0), size / 3 + 7, size - 1}) {
        ASSERT_TRUE(written.seek(at));
        EXPECT_EQ(written.read(1), QByteArray(1, TestHttpServer::patternByte(at))) << at;
    }
#ifdef CORVALA_SANITIZE_BUILD
    // The address sanitizer keeps freed blocks resident for a while.
    std::cout << "resident memory not checked in the sanitizer build\n";
#else
    EXPECT_LT(peak - before, 48 * 1024 * 1024) << "resident before " << before << ", peak " << peak;
#endif
}

TEST_P(Downloads, ASymbolicLinkAtTheTargetsNameIsReplacedNeverFollowed) {
    // Links to an existing file and to a missing one. After the download the name is a regular
    // file holding the body, the existing pointee is untouched and the missing one is not created,
    // so the link was replaced rather than written through.
    server.route("/f", {200, "OK", "the body", 0});
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString victim = elsewhere.filePath("victim");
    writeFile(victim, "the victim's own");
    const QString absent = elsewhere.filePath("absent");
    for (const QString& pointee : {victim, absent}) {
        SCOPED_TRACE(pointee.toStdString());
        const QString path = file("link-to-" + QFileInfo(pointee).fileName());
        ASSERT_TRUE(QFile::link(pointee, path));
        Calls calls;
        download(server.url("/f"), path, "t", &calls, calls.done(), nullptr);
        ASSERT_TRUE(calls.waitForResults(1));

        EXPECT_FALSE(QFileInfo(path).isSymLink());
        EXPECT_EQ(readFile(path), "the body");
        EXPECT_EQ(readFile(victim), "the victim's own");
        EXPECT_FALSE(QFileInfo::exists(absent));
    }
}

// A folder that cannot take a new file: the target is overwritten in place,
// never through a symbolic link, and a name too long to have a temporary
// name beside it is written all the same.
TEST_P(Downloads, ATargetInAFolderThatTakesNoNewFileIsWrittenInPlace) {
    server.route("/f", {200, "OK", "the new body", 0});
    const QString url = server.url("/f");

    // A name of 255 characters, the common file-system limit for one name: the download still
    // writes it, and no second file is left in the folder.
    const QString longName = file(QString(255, 'n'));
    Calls named;
    download(url, longName, "t", &named, named.done(), nullptr);
    ASSERT_TRUE(named.waitForResults(1));
    EXPECT_EQ(readFile(longName), "the new body");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // A link of such a name cannot be replaced, and is not followed either.
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath("victim");
    writeFile(victim, "the victim's own");
    const QString longLink = file(QString(255, 'l'));
    ASSERT_TRUE(QFile::link(victim, longLink));
    // The long link's download is refused with the creation error and no result. named keeps its
    // one earlier result, the pointee is unchanged and the link remains.
    download(url, longLink, "t", &named, named.done(), nullptr);
    const QString refused = "download --  \"" + url + "\" , local file can not be created.";
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.lines().count(refused) == 1; }, 10000))
        << log.lines().join('\n').toStdString();
    settle();
    EXPECT_EQ(named.results().size(), 1);
    EXPECT_EQ(readFile(victim), "the victim's own");
    EXPECT_TRUE(QFileInfo(longLink).isSymLink());

    // A folder that takes no new file at all.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString target = folder.filePath("target");
    const QString link = folder.filePath("link");
    writeFile(target, "an older and longer body");
    ASSERT_TRUE(QFile::link(victim, link));
    // Sealed only after the target and the link exist, since the folder then takes no new entries.
    SealedFolder sealed(folder.path());
    // Where the seal cannot be made or does not hold, the rest is skipped rather than failed.
    if (!sealed.holds()) {
        GTEST_SKIP() << "no folder that refuses new files could be made here: " << sealed.whyNot();
    }

    Calls calls;
    download(url, target, "t", &calls, calls.done(), nullptr);
    ASSERT_TRUE(calls.waitForResults(1));
    // The new body is shorter than the old one, so equality shows the file was cut to length, not
    // only overwritten at its start.
    EXPECT_EQ(readFile(target), "the new body");

    download(url, link, "t", &calls, calls.done(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.lines().count(refused) == 2; }, 10000))
        << log.lines().join('\n').toStdString();
    settle();
    EXPECT_EQ(calls.results().size(), 1);
    EXPECT_EQ(readFile(victim), "the victim's own");
    // Exactly the link and the target remain; no temporary file was left.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{"link", "target"}));
}

// Names the two instances Manager and Free in the test output.
INSTANTIATE_TEST_SUITE_P(BothEntries, Downloads, ::testing::Values(Entry::Manager, Entry::Free),
                         [](const ::testing::TestParamInfo<Entry>& info) {
                             return info.param == Entry::Manager ? "Manager" : "Free";
                         });

using DownloadSources = DownloadTestBase;

// The free function's downloader follows progress only when a progress
// callback was given; the manager's tasks always do.
TEST_F(DownloadSources, ProgressIsEmittedOnlyWhereItBelongs) {
    server.route("/p", {200, "OK", pattern(200 * 1024), 0});
    const QString url = server.url("/p");

    // The constructor's flag decides whether progress is followed: quiet gets false, loud gets
    // true.
    VEK::Downloader quiet(false);
    VEK::Downloader loud(true);
    DownloadTask task(url, file("task"), "task");
    // The task is run by hand below, not handed to a pool.
    task.setAutoDelete(false);

    // QSignalSpy connects directly, so signals emitted on the worker thread are counted at once.
    QSignalSpy quietProgress(&quiet, &VEK::Downloader::sig_download_progress);
    QSignalSpy quietDone(&quiet, &VEK::Downloader::sig_download);
    QSignalSpy loudProgress(&loud, &VEK::Downloader::sig_download_progress);
    QSignalSpy taskProgress(&task, &DownloadTask::sig_download_progress);
    QSignalSpy taskDone(&task, &DownloadTask::sig_download);

    // Each fetch runs on a pool thread and is waited for, so the runs do not overlap and the spies
    // are complete afterwards.
    QtConcurrent::run([&] { quiet.fetch(url, file("quiet"), "quiet"); }).waitForFinished();
    QtConcurrent::run([&] { loud.fetch(url, file("loud"), "loud"); }).waitForFinished();
    QtConcurrent::run([&] { task.run(); }).waitForFinished();

    EXPECT_EQ(quietDone.size(), 1);
    EXPECT_EQ(quietProgress.size(), 0);
    EXPECT_GT(loudProgress.size(), 0);
    EXPECT_GT(taskProgress.size(), 0);
    ASSERT_EQ(taskDone.size(), 1);
    // The task's result signal carries the code, the tag and the path, in that order.
    EXPECT_EQ(taskDone[0][0].toInt(), 200);
    EXPECT_EQ(taskDone[0][1].toString(), "task");
    EXPECT_EQ(taskDone[0][2].toString(), file("task"));
}

// A bounded download: a body beyond the bound, announced or only arriving,
// ends the transfer as a failure; a body of just the bound is whole.
TEST_F(DownloadSources, ABodyBeyondItsBoundEndsTheDownloadAndLeavesTheTargetAlone) {
    // A 1 MiB bound and three answers: an endless stream, one announcing 64 MiB, and one of
    // exactly 1 MiB. The last must be written whole, with failed never called.
    const qint64 bound = 1024 * 1024;
    struct Case {
        const char* route;
        TestHttpServer::Response answer;
        bool whole;
    };
    TestHttpServer::Response endless;
    endless.endless = true;
    TestHttpServer::Response announced;
    announced.streamBytes = 64 * bound;
    TestHttpServer::Response justFits;
    justFits.streamBytes = bound;
    const Case cases[] = {
        {"/endless", endless, false},
        {"/announced", announced, false},
        {"/fits", justFits, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        server.route(c.route, c.answer);
        const QString url = server.url(c.route);
        QTemporaryDir folder;
        const QString path = folder.filePath("target");
        writeFile(path, "an earlier download");
        Calls calls;
        DownloadLimits limits;
        limits.maxBytes = bound;
        int failures = 0;
        // failed runs on this thread, so a plain counter is enough.
        limits.failed = [&failures] { ++failures; };
        VEK::Download(url, path, "t", &calls, calls.done(), nullptr, limits);
        if (c.whole) {
            ASSERT_TRUE(calls.waitForResults(1));
            EXPECT_EQ(QFile(path).size(), bound);
            settle();
            EXPECT_EQ(failures, 0);
            continue;
        }
        // 1048576 is the bound written out in bytes.
        const QString expected = "download --  \"" + url + "\" , body larger than 1048576 bytes.";
        // Up to 30 s, since the endless case must first receive past the bound.
        ASSERT_TRUE(QTest::qWaitFor([&] { return log.lines().contains(expected); }, 30000))
            << log.lines().join('\n').toStdString();
        // failed must be called exactly once. The target keeps its earlier content and no other
        // file is left in the folder.
        ASSERT_TRUE(QTest::qWaitFor([&] { return failures == 1; }, 5000));
        settle();
        EXPECT_EQ(failures, 1);
        EXPECT_TRUE(calls.results().isEmpty());
        EXPECT_EQ(readFile(path), "an earlier download");
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"target"});
    }
}

// A body is asked for as the server stores it, and counted as it arrives: a
// server that compresses anyway hands over its compressed bytes, which are
// never inflated in memory.
TEST_F(DownloadSources, ABodyIsAskedForUncompressedAndNeverInflated) {
    TestHttpServer::Response zeros;
    zeros.body = HostileImages::gzipZeros(512);  // 512 MiB once inflated
    // The server labels the body gzip although the client asks for identity.
    zeros.headers << qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip"));
    server.route("/zeros", zeros);
    const QString path = file("zeros");
    const qint64 before = residentKb() * 1024;
    qint64 peak = before;
    Calls calls;
    DownloadLimits limits;
    limits.maxBytes = 4 * 1024 * 1024;
    // A 4 MiB bound: the download succeeds, so the compressed body fits within it and was never
    // counted in its inflated size.
    VEK::Download(server.url("/zeros"), path, "t", &calls, calls.done(), nullptr, limits);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            peak = qMax(peak, residentKb() * 1024);
            return !calls.results().isEmpty();
        },
        30000))
        << log.lines().join('\n').toStdString();
    // The file holds the compressed bytes exactly as sent.
    EXPECT_EQ(readFile(path), zeros.body);
    ASSERT_EQ(server.received("/zeros").size(), 1);
    // The request asked for identity encoding.
    EXPECT_EQ(server.received("/zeros").first().header("Accept-Encoding"), "identity");
#ifndef CORVALA_SANITIZE_BUILD
    // Resident growth stays below 64 MiB, far under the inflated size.
    EXPECT_LT(peak - before, 64 * 1024 * 1024) << "resident before " << before << ", peak " << peak;
#endif
}

// A transfer that stops moving ends after its idle time; one that keeps
// moving, however slowly, goes on.
TEST_F(DownloadSources, AStandingTransferEndsAfterItsIdleTimeAMovingOneGoesOn) {
    // An idle time of 400 ms. The silent route sends nothing, so it must fail once, log time out
    // and leave no file. The trickling route sends 12 bytes, one every 100 ms. That takes about
    // 1.2 s in all, longer than the idle time, yet each gap is shorter than it, so the file
    // arrives whole.
    TestHttpServer::Response silent;
    silent.silent = true;
    TestHttpServer::Response trickling;
    trickling.streamBytes = 12;
    trickling.trickleMs = 100;
    const struct {
        const char* route;
        TestHttpServer::Response answer;
        bool whole;
    } cases[] = {{"/silent", silent, false}, {"/trickling", trickling, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route);
        server.route(c.route, c.answer);
        const QString url = server.url(c.route);
        Calls calls;
        int failures = 0;
        DownloadLimits limits;
        limits.idleTimeoutMs = 400;
        limits.failed = [&failures] { ++failures; };
        // c.route + 1 skips the leading slash to name the file.
        VEK::Download(url, file(c.route + 1), "t", &calls, calls.done(), nullptr, limits);
        // Waits for either outcome, then checks which one came.
        ASSERT_TRUE(QTest::qWaitFor([&] { return failures + calls.results().size() > 0; }, 10000));
        if (c.whole) {
            EXPECT_EQ(failures, 0);
            EXPECT_EQ(QFile(file(c.route + 1)).size(), 12);
        } else {
            EXPECT_EQ(failures, 1);
            EXPECT_TRUE(log.lines().contains("download --  \"" + url + "\"  time out"))
                << log.lines().join('\n').toStdString();
            EXPECT_FALSE(QFileInfo::exists(file(c.route + 1)));
        }
    }
}

// Slow hosts never hold every thread of Qt's global pool: a download of a
// quick host, asked for while every thread serves a host that sends a byte
// every half second, still ends at once.
TEST_F(DownloadSources, SlowHostsLeaveRoomForOthersInTheGlobalPool) {
    TestHttpServer slowHost;
    TestHttpServer::Response slow;
    slow.endless = true;
    slow.trickleMs = 500;
    // As many slow downloads as the global pool has threads, each from a host that sends one byte
    // every 500 ms without end.
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
    Calls slowCalls;
    for (int i = 0; i < threads; ++i) {
        const QString route = QStringLiteral("/slow%1").arg(i);
        slowHost.route(route, slow);
        VEK::Download(slowHost.url(route), file(route.mid(1)), "slow", &slowCalls, slowCalls.done(),
                      nullptr);
    }
    // All must be connected before the quick download is asked for, so every slow one is under
    // way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return slowHost.connections() == threads; }, 10000));
    server.route("/quick", {200, "OK", "quick", 0});
    Calls calls;
    QElapsedTimer clock;
    clock.start();
    VEK::Download(server.url("/quick"), file("quick"), "quick", &calls, calls.done(), nullptr);
    // Allows 15 s; the time taken is printed for inspection.
    EXPECT_TRUE(calls.waitForResults(1, 15000));
    std::cout << "the quick download ended after " << clock.elapsed() << " ms\n";
    EXPECT_EQ(readFile(file("quick")), "quick");
    // The endless slow downloads never end while the test runs.
    EXPECT_TRUE(slowCalls.results().isEmpty());
}

// A named pipe in place of the target never holds the download's thread.
TEST_F(DownloadSources, APipeInPlaceOfTheTargetFailsAtOnce) {
    server.route("/a.txt", {200, "OK", "hello", 0});
    const QString pipe = file("pipe");
    // A FIFO with no reader stands in place of the target. failed must be called once, with the
    // creation error logged and no result.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    Calls calls;
    int failures = 0;
    DownloadLimits limits;
    limits.failed = [&failures] { ++failures; };
    VEK::Download(server.url("/a.txt"), pipe, "t", &calls, calls.done(), nullptr, limits);
    EXPECT_TRUE(QTest::qWaitFor([&] { return failures == 1; }, 10000));
    EXPECT_TRUE(calls.results().isEmpty());
    EXPECT_TRUE(log.lines().contains("download --  \"" + server.url("/a.txt") +
                                     "\" , local file can not be created."))
        << log.lines().join('\n').toStdString();
}

TEST_F(DownloadSources, AnEmptyUrlIsNotTransferred) {
    VEK::Downloader downloader(true);
    QSignalSpy done(&downloader, &VEK::Downloader::sig_download);
    // fetch is called on this thread and returns having emitted nothing, with no connection and no
    // log line.
    downloader.fetch("", file("x"), "t");
    EXPECT_EQ(done.size(), 0);
    EXPECT_EQ(server.connections(), 0);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(DownloadSources, ManagerWithOneThreadRunsDownloadsInStartOrder) {
    server.route("/slow", {200, "OK", "s", 300});
    server.route("/fast", {200, "OK", "f", 0});
    DownloadManager* manager = DownloadManager::GetInstance();
    // GetInstance returns the same object each time.
    EXPECT_EQ(manager, DownloadManager::GetInstance());
    // With one thread, the slow download, started first, must report before the fast one.
    manager->Init(1);
    Calls calls;
    manager->Download(server.url("/slow"), file("s"), "slow", &calls, calls.done(), nullptr);
    manager->Download(server.url("/fast"), file("f"), "fast", &calls, calls.done(), nullptr);
    const bool arrived = calls.waitForResults(2);
    // Restored before the assertions, so a failure cannot leave later tests with a one-thread
    // manager.
    manager->Init(QThread::idealThreadCount());
    ASSERT_TRUE(arrived);
    EXPECT_EQ(calls.results()[0].tag, "slow");
    EXPECT_EQ(calls.results()[1].tag, "fast");
}

}  // namespace

#include "DownloadTest.moc"
