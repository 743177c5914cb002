// Avatars fetched once from the image service and kept in files.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <memory>

#include <QTcpServer>
#include <QtEndian>

#include <zlib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <iostream>

#include "AvatarCache.h"
#include "AvatarCacheDecoder.h"
#include "AvatarInitials.h"
#include "AvatarView.h"
#include "FileSizeLimit.h"
#include "GuiBlockMeter.h"
#include "HostileImages.h"
#include "LogCapture.h"
#include "ResidentMemory.h"
#include "TestHttpServer.h"

namespace {

// Encodes a 40 x 40 picture of one colour as PNG bytes in memory. The server answers with a small,
// whole image, and its colour can be read back from what the view paints.
QByteArray png(Qt::GlobalColor colour) {
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// What the view draws, on a transparent canvas.
QImage painted(QWidget* view) {
    // The canvas starts fully transparent, so any pixel the view leaves unpainted reads alpha 0.
    // One test relies on this at the corner pixel (1, 1).
    QImage canvas(view->size(), QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    view->render(&canvas, QPoint(), QRegion(), QWidget::RenderFlags());
    return canvas;
}

// Near the rim at the top, clear of the initial's letter.
QColor rimOf(QWidget* view) {
    // For the 40 x 40 views used here this samples pixel (20, 3). That shows the colour behind the
    // initials while they show, or the downloaded picture's colour once it replaces them.
    return painted(view).pixelColor(view->width() / 2, 3);
}

// An image answered only after delayMs.
TestHttpServer::Response late(Qt::GlobalColor colour, int delayMs) {
    // The delay leaves the test time to check the initials before the picture arrives. Every
    // caller here uses 200 or 300 ms.
    TestHttpServer::Response answer;
    answer.body = png(colour);
    answer.delayMs = delayMs;
    return answer;
}

// A picture whose PNG file is some kilobytes: every pixel differs.
QImage noisy() {
    // Format_RGB32 carries no transparency, so the comparison after a decode round trip is not
    // disturbed by alpha.
    QImage image(40, 40, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Each pixel advances the seed by one multiply-and-add step and takes its upper 24
            // bits as colour, with alpha forced to 0xFF. The seed is fixed, so every run makes the
            // same picture. Neighbouring pixels share nothing, so PNG can hardly compress it,
            // which keeps the file over the 2048 bytes one case asserts.
            seed = seed * 1664525u + 1013904223u;
            image.setPixel(x, y, 0xFF000000u | (seed >> 8));
        }
    }
    return image;
}

// Same encoding as png(), but for any image, such as noisy() or the wide picture.
QByteArray pngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A picture wider than high: its middle square one colour, the rest another.
QByteArray widePng(Qt::GlobalColor middle, Qt::GlobalColor sides) {
    // A 600 x 200 picture whose columns 200 to 399 make up exactly the centred 200 x 200 square. A
    // centre crop to a square is all middle colour. A squeeze of the whole picture would show the
    // side colour at the left and right edges.
    QImage image(600, 200, QImage::Format_RGB32);
    image.fill(sides);
    for (int y = 0; y < 200; ++y) {
        for (int x = 200; x < 400; ++x) {
            image.setPixelColor(x, y, middle);
        }
    }
    return pngOf(image);
}

// Gives an empty array both for a file that cannot be opened and for an empty one. The callers
// compare the result with a non-empty body, so either case fails the check.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The files of the cache folder that belong to `file`, itself included.
QStringList cacheEntries(const QString& file) {
    // The pattern is the file's name followed by "*", so it matches the file itself and every
    // sibling whose name starts with it, such as the temporary files of a download. Hidden entries
    // count as well.
    const QFileInfo info(file);
    return info.dir().entryList({info.fileName() + "*"}, QDir::Files | QDir::Hidden);
}

// The GUI thread's longest block, checked in the normal build: the sanitizer
// build runs several times slower and says only the figure.
void expectGuiBlockAtMost(const GuiBlockMeter& meter, double ms) {
#ifdef CORVALA_SANITIZE_BUILD
    // The sanitizer build only prints the figure. The void cast keeps the unused parameter from
    // drawing a warning there.
    std::cout << "GUI thread blocked " << meter.longestMs()
              << " ms at the longest, not checked in the sanitizer build\n";
    (void)ms;
#else
    // The meter's longest block, measured since the meter was made, must not exceed `ms`.
    EXPECT_LE(meter.longestMs(), ms);
#endif
}

// Each case serves its own addresses from its own server and records the cache files those
// addresses map to. TearDown removes those files from the cache folder that all cases share.
class AvatarCacheTest : public ::testing::Test {
protected:
    // An avatar address of its own for every case, so parallel runs do not share files.
    QString avatarPath() {
        // A fresh UUID on each call. Leaving out the braces keeps the URL path plain.
        return "/avatar/" + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".png";
    }
    // Routes `path` on the server and appends the cache file that the cache will use for this
    // URL's request form. files.last() is therefore always the file of the address served most
    // recently.
    QString served(const QString& path, const TestHttpServer::Response& response) {
        const QString url = server.url(path);
        server.route(path, response);
        files << AvatarCache::cacheFile(AvatarCache::requestUrl(url));
        return url;
    }
    // A view of the size the window uses.
    static AvatarView* viewOf(QWidget* parent) {
        // A fixed 40 x 40 size, so painted() and rimOf() sample known coordinates.
        auto* view = new AvatarView(parent);
        view->setFixedSize(40, 40);
        return view;
    }
    // The picture of an account's initials that its views show meanwhile.
    static QString initialsOf(const QString& account) {
        // The initials picture depends on the account and on the shown pixel size. Comparing
        // avatarPath() with it tells whether a view still shows the initials.
        return AvatarInitials::pictureFile(account, AvatarCache::shownPixels());
    }
    // Runs even when a case failed part way, so a later case or run never finds a picture already
    // cached. A file that was never written just makes the remove return false.
    void TearDown() override {
        for (const QString& file : files) {
            QFile::remove(file);
        }
    }

    // Serves every address of the case and counts the requests each path received.
    TestHttpServer server;
    // Cache files of the addresses served in this case, in the order they were served.
    QStringList files;
};

TEST_F(AvatarCacheTest, RequestAndFileNames) {
    // The resize suffix is appended after a "?" even when the address already has a query, so
    // "a.png?x=1" becomes "a.png?x=1?imageView2/0/w/40/h/40". A "%2" that is no valid escape
    // passes through unchanged.
    const QString request = AvatarCache::requestUrl("http://img.example.com/a.png?x=1");
    EXPECT_EQ(request, "http://img.example.com/a.png?x=1?imageView2/0/w/40/h/40");
    EXPECT_EQ(AvatarCache::requestUrl("http://h/%2.png"), "http://h/%2.png?imageView2/0/w/40/h/40");
    // The file lies in "res" under the application's local data folder. It is named by the
    // lowercase hex MD5 of the request's UTF-8 bytes, so the same request always maps to the same
    // file.
    const QString file = AvatarCache::cacheFile(request);
    EXPECT_EQ(QFileInfo(file).absolutePath(),
              QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/res");
    EXPECT_EQ(QFileInfo(file).fileName(),
              QCryptographicHash::hash(request.toUtf8(), QCryptographicHash::Md5).toHex());
    EXPECT_EQ(AvatarCache::cacheFile(request), file);
}

TEST_F(AvatarCacheTest, DownloadsOnceAndShowsTheFileAfterwards) {
    TestHttpServer::Response answer;
    answer.body = png(Qt::red);
    const QString path = avatarPath();
    const QString url = served(path, answer);
    const QString file = files.last();

    QWidget requester;
    auto* first = new AvatarView(&requester);
    AvatarCache::show(first, url, &requester);
    // The view moves from the initials to the cache file once the download has been written there.
    EXPECT_TRUE(QTest::qWaitFor([&] { return first->avatarPath() == file; }, 5000));
    ASSERT_EQ(server.requests(path), 1);
    // The server sees the resize suffix as the query of the request.
    EXPECT_EQ(server.received(path).first().query, "imageView2/0/w/40/h/40");

    // The second view finds the file at once and asks nothing.
    auto* second = new AvatarView(&requester);
    // The file already exists, so the second view gets it within show() itself, with no event loop
    // in between.
    AvatarCache::show(second, url, &requester);
    EXPECT_EQ(second->avatarPath(), file);
    // Gives any request that might have been started 50 ms to reach the server before the count is
    // checked.
    QTest::qWait(50);
    EXPECT_EQ(server.requests(path), 1);
}

TEST_F(AvatarCacheTest, TheInitialShowsUntilTheDownloadedImageReplacesIt) {
    // Answered after 300 ms, so the initials can be checked first.
    const QString url = served(avatarPath(), late(Qt::red, 300));

    QWidget requester;
    AvatarView* view = viewOf(&requester);
    // "echo" is the account whose initials show until the download arrives.
    AvatarCache::show(view, url, &requester, QStringLiteral("echo"));
    // The initials are an ordinary picture, given as the first argument; the
    // second stays empty, as the common view expects it.
    EXPECT_EQ(view->avatarPath(), initialsOf(QStringLiteral("echo")));
    EXPECT_TRUE(view->fallbackGiven().isEmpty());
    const QColor echo = AvatarInitials::colourOf(QStringLiteral("echo"));
    // While the initials show, the rim has the account's colour.
    EXPECT_EQ(rimOf(view), echo);
    // The corner stays transparent, so only the avatar's own shape is painted.
    EXPECT_EQ(painted(view).pixelColor(1, 1).alpha(), 0);

    // Once the download is written, the same view switches to its file, and red fills both the rim
    // and the centre (20, 20).
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->avatarPath() == files.last(); }, 5000));
    EXPECT_TRUE(view->fallbackGiven().isEmpty());
    EXPECT_EQ(rimOf(view), QColor(Qt::red));
    EXPECT_EQ(painted(view).pixelColor(20, 20), QColor(Qt::red));
}

TEST_F(AvatarCacheTest, AViewThatKnowsOnlyTheAddressTakesItsNotedOwner) {
    // Not an address that is fetched: this case is about the owner alone.
    const QString url = QStringLiteral("avatar:") + avatarPath();
    // A note with an empty address is ignored: ownerOf(QString()) still gives nothing afterwards.
    AvatarCache::noteOwner(url, QStringLiteral("lin"));
    AvatarCache::noteOwner(QString(), QStringLiteral("nobody"));
    EXPECT_EQ(AvatarCache::ownerOf(url), QStringLiteral("lin"));
    EXPECT_TRUE(AvatarCache::ownerOf(QString()).isEmpty());

    QWidget requester;
    auto* bubble = viewOf(&requester);
    // With no account given, the view takes the owner noted for its address.
    AvatarCache::show(bubble, url, &requester);
    EXPECT_EQ(bubble->avatarPath(), initialsOf(QStringLiteral("lin")));
    EXPECT_EQ(rimOf(bubble), AvatarInitials::colourOf(QStringLiteral("lin")));
    auto* header = new AvatarView(&requester);
    // An account given to show() wins over the noted owner.
    AvatarCache::show(header, url, &requester, QStringLiteral("echo"));
    EXPECT_EQ(header->avatarPath(), initialsOf(QStringLiteral("echo")));
    auto* unknown = new AvatarView(&requester);
    // An empty address shows the initials of the empty account.
    AvatarCache::show(unknown, QString(), &requester);
    EXPECT_EQ(unknown->avatarPath(), initialsOf(QString()));
}

TEST_F(AvatarCacheTest, FailedDownloadLeavesTheInitialAndIsNotFetchedAgainBeforeItsBackOff) {
    // A 404 answer: a failed download with no body worth keeping.
    TestHttpServer::Response missing;
    missing.status = 404;
    missing.reason = "Not Found";
    const QString path = avatarPath();
    const QString url = served(path, missing);

    QWidget requester;
    AvatarView* view = viewOf(&requester);
    AvatarCache::show(view, url, &requester, QStringLiteral("ann"));
    // Waits until the single request has arrived.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.requests(path) == 1; }, 5000));
    // The extra 100 ms lets the cache handle the failed answer before the view and the file are
    // checked.
    QTest::qWait(100);
    EXPECT_EQ(view->avatarPath(), initialsOf(QStringLiteral("ann")));
    EXPECT_EQ(rimOf(view), AvatarInitials::colourOf(QStringLiteral("ann")));
    // A failed download writes no cache file.
    EXPECT_FALSE(QFileInfo::exists(files.last()));

    // Within the back-off, neither a new view nor the same view shown again makes a second
    // request, as the count after 300 ms shows.
    AvatarView* again = viewOf(&requester);
    AvatarCache::show(again, url, &requester, QStringLiteral("ann"));
    AvatarCache::show(view, url, &requester, QStringLiteral("ann"));
    QTest::qWait(300);
    EXPECT_EQ(server.requests(path), 1);
    EXPECT_EQ(again->avatarPath(), initialsOf(QStringLiteral("ann")));
}

TEST_F(AvatarCacheTest, RequesterGoneBeforeTheEndChangesNothing) {
    // Answered after 200 ms, so the requester can be deleted while the download is still under
    // way.
    const QString url = served(avatarPath(), late(Qt::blue, 200));

    // Lives on the stack, apart from the requester, so deleting the requester does not take the
    // view with it.
    AvatarView survivor;  // outlives the requester, so a late delivery would show
    auto* requester = new QWidget;
    AvatarCache::show(&survivor, url, requester);
    // Deleting the requester does not stop the download: the file is still written, but nothing is
    // delivered to the view.
    delete requester;
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(files.last()); }, 5000));
    QTest::qWait(100);
    // The survivor keeps the initials of the empty account, since show() got no account.
    EXPECT_EQ(survivor.avatarPath(), initialsOf(QString()));
}

TEST_F(AvatarCacheTest,
       AFailedWriteShowsNoPictureLeavesNoFileAndIsNotFetchedAgainBeforeItsBackOff) {
    // The noisy picture makes a PNG of several kilobytes, too big for the 1024-byte limit below.
    const QImage picture = noisy();
    TestHttpServer::Response answer;
    answer.body = pngOf(picture);
    // The body must really exceed 2048 bytes, or the write under the limit could succeed and the
    // case would test nothing.
    ASSERT_GT(answer.body.size(), 2048);
    const QString path = avatarPath();
    const QString url = served(path, answer);
    const QString file = files.last();

    QWidget requester;
    auto* view = new AvatarView(&requester);
    {
        // The capture and the limit live only in this block, so the retry further down runs after
        // both are gone.
        LogCapture log;
        FileSizeLimit disk(1024);
        AvatarCache::show(view, url, &requester);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return log.lines().join('\n').contains("local file can not be written."); },
            5000));
        QTest::qWait(100);
    }
    EXPECT_EQ(server.requests(path), 1);
    EXPECT_EQ(view->avatarPath(), initialsOf(QString()));
    // Neither the cache file nor any temporary file of its download is left. The message lists any
    // leftover names.
    EXPECT_TRUE(cacheEntries(file).isEmpty()) << cacheEntries(file).join(' ').toStdString();

    // Shown again within the back-off, so no second request is made and no file appears.
    AvatarCache::show(view, url, &requester);
    QTest::qWait(300);
    EXPECT_EQ(server.requests(path), 1);
    EXPECT_EQ(view->avatarPath(), initialsOf(QString()));
    EXPECT_TRUE(cacheEntries(file).isEmpty());
}

TEST_F(AvatarCacheTest, ACachedFileThatIsNoWholeImageIsFetchedAgain) {
    const QImage picture = noisy();
    TestHttpServer::Response answer;
    answer.body = pngOf(picture);
    const QString path = avatarPath();
    const QString url = served(path, answer);
    const QString file = files.last();
    // Half a file, as a full disk left it before downloads wrote whole files.
    QDir().mkpath(QFileInfo(file).absolutePath());
    {
        QFile half(file);
        ASSERT_TRUE(half.open(QIODevice::WriteOnly));
        // Only the first half of the PNG, so the file exists but does not decode as a whole image.
        half.write(answer.body.left(answer.body.size() / 2));
    }

    QWidget requester;
    auto* view = new AvatarView(&requester);
    AvatarCache::show(view, url, &requester);
    // The half file is no cache hit: one request is made, and the view shows the rewritten file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->avatarPath() == file; }, 5000));
    EXPECT_EQ(server.requests(path), 1);
    // Converted to RGB32, the shown picture equals the noisy original pixel for pixel, which
    // proves the whole file was downloaded and decoded.
    EXPECT_EQ(view->avatar().toImage().convertToFormat(QImage::Format_RGB32), picture);
}

TEST_F(AvatarCacheTest, OneDecodedPictureScaledToWhatIsShownServesEveryView) {
    TestHttpServer::Response answer;
    // Green middle, red sides, so a crop and a squeeze give different pictures.
    answer.body = widePng(Qt::green, Qt::red);
    const QString path = avatarPath();
    const QString url = served(path, answer);
    const QString file = files.last();

    QWidget requester;
    QVector<AvatarView*> views;
    // Three views ask for the same address before its download has ended.
    for (int i = 0; i < 3; ++i) {
        views << viewOf(&requester);
        AvatarCache::show(views.last(), url, &requester, QStringLiteral("echo"));
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(views.begin(), views.end(), [&](AvatarView* view) {
                return view->avatarPath() != initialsOf(QStringLiteral("echo"));
            });
        },
        10000));
    // All three views were served by one request.
    EXPECT_EQ(server.requests(path), 1);
    // A view shown later gets the same picture at once.
    views << viewOf(&requester);
    // A fourth view, shown after the picture arrived and without an account, gets it at once with
    // no wait.
    AvatarCache::show(views.last(), url, &requester);
    const int pixels = AvatarCache::shownPixels();
    for (AvatarView* view : views) {
        EXPECT_EQ(view->avatarPath(), views.first()->avatarPath());
        // Equal cache keys mean every view holds the same pixmap data, decoded once and shared.
        EXPECT_EQ(view->avatar().cacheKey(), views.first()->avatar().cacheKey());
        // Each view holds a square of shownPixels() on each side.
        EXPECT_EQ(view->avatar().size(), QSize(pixels, pixels));
    }
    // Its middle, not the whole picture squeezed.
    const QImage shown = views.first()->avatar().toImage();
    // Both edges of the middle row are green, so the centre was cropped, not the whole picture
    // squeezed.
    EXPECT_EQ(shown.pixelColor(0, pixels / 2), QColor(Qt::green));
    EXPECT_EQ(shown.pixelColor(pixels - 1, pixels / 2), QColor(Qt::green));
    EXPECT_EQ(rimOf(views.first()), QColor(Qt::green));
    // The download is kept as it came, for the next run.
    EXPECT_EQ(readAll(file), answer.body);
}

// Answers no avatar needs: each costs one download (no more before its
// back-off), bounded memory and a GUI thread that never waits long, and the
// views keep the initials.
struct Hostile {
    // Also the suffix of the test's name.
    const char* name;
    // Builds the response when the case runs, not when the list is made.
    std::function<TestHttpServer::Response()> answer;
    // Text that must appear in a log line together with the request URL.
    const char* logged;  // what the log says about it
};

// Runs the same case once for each answer listed below.
class HostileAnswer : public AvatarCacheTest, public ::testing::WithParamInterface<Hostile> {};

TEST_P(HostileAnswer, IsFetchedOnceAndShowsTheInitialsWithinBoundedMemoryAndTime) {
    const QString path = avatarPath();
    const QString url = served(path, GetParam().answer());
    const QString request = AvatarCache::requestUrl(url);
    LogCapture log;
    // residentKb() gives kibibytes, so the product is bytes. The peak is sampled on every poll
    // while waiting.
    const qint64 before = residentKb() * 1024;
    qint64 peak = before;

    GuiBlockMeter meter;
    QWidget requester;
    QVector<AvatarView*> views;
    for (int i = 0; i < 3; ++i) {
        views << viewOf(&requester);
        // Three views share the one download of the hostile answer.
        AvatarCache::show(views.last(), url, &requester, QStringLiteral("mallory"));
    }
    const auto logged = [&] {
        for (const QString& line : log.lines()) {
            // A line counts only when it names this case's request as well as the reason, so a
            // message about another address cannot satisfy the wait.
            if (line.contains(request) && line.contains(GetParam().logged)) {
                return true;
            }
        }
        return false;
    };
    // Waits up to 60 s, sampling memory on each poll. On timeout the whole captured log is
    // printed.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            peak = qMax(peak, residentKb() * 1024);
            return logged();
        },
        60000))
        << log.lines().join('\n').toStdString();
    // Shown again, as a chat shows it for every bubble and every opening.
    views << viewOf(&requester);
    // Both a new view and an old one ask again within the back-off. Neither may cause a second
    // request.
    AvatarCache::show(views.last(), url, &requester);
    AvatarCache::show(views.first(), url, &requester, QStringLiteral("mallory"));
    QTest::qWait(300);
    peak = qMax(peak, residentKb() * 1024);

    // One request overall, no cache file, no long block of the GUI thread, and the initials still
    // showing.
    EXPECT_EQ(server.requests(path), 1);
    EXPECT_FALSE(QFileInfo::exists(files.last()));
    expectGuiBlockAtMost(meter, 100.0);
    EXPECT_EQ(views.first()->avatarPath(), initialsOf(QStringLiteral("mallory")));
    EXPECT_EQ(rimOf(views.first()), AvatarInitials::colourOf(QStringLiteral("mallory")));
#ifdef CORVALA_SANITIZE_BUILD
    // The address sanitizer keeps freed blocks resident for a while.
    std::cout << "resident memory not checked in the sanitizer build\n";
#else
    // The resident memory may grow by less than 128 MiB at its peak.
    EXPECT_LT(peak - before, 128 * 1024 * 1024)
        << "resident before " << before << ", peak " << peak;
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Answers, HostileAnswer,
    ::testing::Values(Hostile{"EndlessBody",
                              [] {
                                  TestHttpServer::Response answer;
                                  // An endless body. The log reports it once more than 4194304
                                  // bytes have come.
                                  answer.endless = true;
                                  answer.contentType = "image/png";
                                  return answer;
                              },
                              "body larger than 4194304 bytes."},
                      Hostile{"ImageBomb",
                              [] {
                                  TestHttpServer::Response answer;
                                  // 20000 x 20000 is 400,000,000 pixels, refused by the size the
                                  // file states.
                                  answer.body = HostileImages::greyPng(20000, 20000);
                                  answer.contentType = "image/png";
                                  return answer;
                              },
                              "too large: 20000 x 20000 pixels"},
                      Hostile{"NoImage",
                              [] {
                                  TestHttpServer::Response answer;
                                  // An HTML page served as text/html, where the cache expects a
                                  // picture.
                                  answer.body =
                                      "<html><body>Welcome to our image service</body></html>";
                                  answer.contentType = "text/html";
                                  return answer;
                              },
                              "no image"},
                      // Says 40 x 40; its text chunks inflate to 4 GB.
                      Hostile{"TextChunks",
                              [] {
                                  TestHttpServer::Response answer;
                                  // Refused by its count of compressed chunks, as the log text
                                  // shows.
                                  answer.body = HostileImages::textChunkPng(4140, 1000 * 1000);
                                  return answer;
                              },
                              "too many compressed chunks"},
                      Hostile{"ManyScans",
                              [] {
                                  TestHttpServer::Response answer;
                                  // Refused by its count of scans, as the log text shows.
                                  answer.body = HostileImages::progressiveJpeg(381124);
                                  return answer;
                              },
                              "too many scans"},
                      // 2 GB of zeros once inflated: never inflated, it is
                      // no picture.
                      Hostile{"CompressedBody",
                              [] {
                                  TestHttpServer::Response answer;
                                  // A gzip body declared in Content-Encoding.
                                  answer.body = HostileImages::gzipZeros(2048);
                                  answer.headers << qMakePair(QByteArray("Content-Encoding"),
                                                              QByteArray("gzip"));
                                  return answer;
                              },
                              "no image"}),
    [](const ::testing::TestParamInfo<Hostile>& info) { return std::string(info.param.name); });

TEST_F(AvatarCacheTest, ManyBubblesOfAnUnreachableHostCostOneFetchBeforeItsBackOff) {
    // A port that nothing listens on.
    quint16 port = 0;
    {
        // The system picks a free port for the listener. The block then closes it, so nothing
        // listens on that port afterwards.
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        port = closed.serverPort();
    }
    // The port number and the case's own path make an address on localhost that refuses
    // connections.
    const QString url = QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(avatarPath());
    const QString request = AvatarCache::requestUrl(url);
    // Recorded for TearDown, though no file is expected.
    files << AvatarCache::cacheFile(request);
    LogCapture log;
    // Counts the log lines of download attempts for this very request.
    const auto attempts = [&] { return log.lines().filter("download -- ").filter(request).size(); };

    // Every bubble of a chat of twenty messages, then the chat opened again.
    QWidget requester;
    // Twenty views ask before the first attempt has ended.
    for (int i = 0; i < 20; ++i) {
        AvatarCache::show(viewOf(&requester), url, &requester, QStringLiteral("bob"));
    }
    // The first attempt may take a while to fail, so the wait allows up to 30 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return attempts() >= 1; }, 30000));
    // Twenty more views ask within the back-off.
    for (int i = 0; i < 20; ++i) {
        AvatarCache::show(viewOf(&requester), url, &requester, QStringLiteral("bob"));
    }
    QTest::qWait(500);
    // Forty views cost exactly one attempt.
    EXPECT_EQ(attempts(), 1) << log.lines().join('\n').toStdString();
}

// An address that failed is fetched again by a later request once its
// back-off has passed, never before, and then shows in every view of it.
TEST_F(AvatarCacheTest, AFailedAddressIsFetchedAgainOnceItsBackOffHasPassed) {
    TestHttpServer::Response busy;
    // A 503 answer makes the first download fail.
    busy.status = 503;
    busy.reason = "Service Unavailable";
    const QString path = avatarPath();
    const QString url = served(path, busy);
    LogCapture log;
    QElapsedTimer sinceFirst;
    sinceFirst.start();

    QWidget requester;
    QVector<AvatarView*> views{viewOf(&requester)};
    AvatarCache::show(views.first(), url, &requester, QStringLiteral("ann"));
    // Waits until the failure has been logged exactly once.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return log.lines().filter("Service Unavailable").size() == 1; }, 5000));
    TestHttpServer::Response picture;
    picture.body = png(Qt::red);
    // The same path now answers with a picture, so the next fetch succeeds.
    server.route(path, picture);
    // Bubble after bubble asks for it, as a chat does while messages arrive.
    qint64 refetchedAfter = -1;
    // Each poll adds a new view and shows the address in it. It records the elapsed time when the
    // second request is first seen, and ends once every view shows the file. The wait allows the
    // first back-off plus five seconds.
    const bool shown = QTest::qWaitFor(
        [&] {
            views << viewOf(&requester);
            AvatarCache::show(views.last(), url, &requester, QStringLiteral("ann"));
            if (refetchedAfter < 0 && server.requests(path) == 2) {
                refetchedAfter = sinceFirst.elapsed();
            }
            return std::all_of(views.begin(), views.end(), [&](AvatarView* view) {
                return view->avatarPath() == files.last();
            });
        },
        AvatarCache::kFirstBackOffMs + 5000);
    EXPECT_TRUE(shown);
    // Exactly one fetch after the failure, however many views asked.
    EXPECT_EQ(server.requests(path), 2);
    // sinceFirst started before the first show, so the second fetch must come at least the first
    // back-off after that point.
    EXPECT_GE(refetchedAfter, AvatarCache::kFirstBackOffMs);
    std::cout << views.size() << " views; fetched again after " << refetchedAfter << " ms\n";
}

// A view asked for another address meanwhile (a header that changes session)
// keeps that one when the first one's picture arrives later.
TEST_F(AvatarCacheTest, AViewShowsTheAddressItWasLastAskedFor) {
    const QString slowPath = avatarPath();
    // The slow address answers after 300 ms. The quick one answers at once.
    const QString slow = served(slowPath, late(Qt::red, 300));
    const QString slowFile = files.last();
    TestHttpServer::Response green;
    green.body = png(Qt::green);
    const QString quick = served(avatarPath(), green);
    const QString quickFile = files.last();
    QWidget requester;
    AvatarView* header = viewOf(&requester);
    AvatarView* other = viewOf(&requester);
    // The header asks for the slow address and then, before it arrives, for the quick one. The
    // other view keeps the slow one.
    AvatarCache::show(header, slow, &requester);
    AvatarCache::show(other, slow, &requester);
    AvatarCache::show(header, quick, &requester);
    // Once the slow picture reaches the other view, the extra 50 ms lets any late delivery to the
    // header happen before it is checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return other->avatarPath() == slowFile; }, 5000));
    QTest::qWait(50);
    // The header still shows the quick address, the last one it was asked for.
    EXPECT_EQ(header->avatarPath(), quickFile);
}

// A photo is decoded at the size it is shown, off the GUI thread.
TEST_F(AvatarCacheTest, APhotoIsDecodedOnlyAtTheSizeItIsShown) {
    TestHttpServer::Response answer;
    // A 4096 x 3000 JPEG, far larger than what is shown.
    answer.body = HostileImages::largeJpeg(4096, 3000);
    const QString url = served(avatarPath(), answer);
    const qint64 before = residentKb() * 1024;
    qint64 peak = before;
    GuiBlockMeter meter;
    QWidget requester;
    AvatarView* view = viewOf(&requester);
    AvatarCache::show(view, url, &requester, QStringLiteral("ann"));
    // The initials path, to tell when the picture has replaced it.
    const QString initials = view->avatarPath();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            peak = qMax(peak, residentKb() * 1024);
            return view->avatarPath() != initials;
        },
        10000));
    const int pixels = AvatarCache::shownPixels();
    // The decoded picture is only as big as the view shows it.
    EXPECT_EQ(view->avatar().size(), QSize(pixels, pixels));
    // The decode ran without blocking the GUI thread for more than 100 ms.
    expectGuiBlockAtMost(meter, 100.0);
#ifndef CORVALA_SANITIZE_BUILD
    // Decoded whole, the photo alone is 48 MB.
    EXPECT_LT(peak - before, 40 * 1024 * 1024) << "resident before " << before << ", peak " << peak;
#endif
}

// A named pipe where the cache file should be never holds the window: it is
// no file of the cache, and the picture is fetched in its place.
TEST_F(AvatarCacheTest, APipeWhereTheCacheFileShouldBeNeverHoldsTheWindow) {
    TestHttpServer::Response answer;
    answer.body = png(Qt::blue);
    const QString path = avatarPath();
    const QString url = served(path, answer);
    const QString file = files.last();
    // The "res" folder may not exist yet. The FIFO with mode 0600 takes the cache file's name, and
    // an open of a FIFO for reading waits for a writer.
    QDir().mkpath(QFileInfo(file).absolutePath());
    ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    GuiBlockMeter meter;
    QWidget requester;
    AvatarView* view = viewOf(&requester);
    AvatarCache::show(view, url, &requester);
    // The picture is still fetched and written in place of the pipe, and the view shows it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->avatarPath() == file; }, 10000));
    // Exactly one request: the pipe did not count as a cached picture.
    EXPECT_EQ(server.requests(path), 1);
    EXPECT_EQ(painted(view).pixelColor(20, 20), QColor(Qt::blue));
    expectGuiBlockAtMost(meter, 100.0);
}

// Each bound of the decoder, just within and just beyond it.
TEST(AvatarCacheDecoder, EachBoundHoldsJustWithinAndIsRefusedJustBeyond) {
    // Every input file of the cases below is written into this temporary folder.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // count zTXt chunks, each holding the keyword "Comment", its NUL, compression method 0 and 100
    // deflated 'x' bytes, in a 40 x 40 grey PNG.
    const auto compressedText = [](int count) {
        const QByteArray text = QByteArray("Comment\0\0", 9) + HostileImages::deflated(100, 'x');
        return HostileImages::greyPng(40, 40,
                                      HostileImages::pngChunk("zTXt", text).repeated(count));
    };
    // count tEXt chunks of 13 bytes each: "Comment", a NUL and "hello".
    const auto plainText = [](int count) {
        return HostileImages::greyPng(
            40, 40,
            HostileImages::pngChunk("tEXt", QByteArray("Comment\0hello", 13)).repeated(count));
    };
    // Each case gives its bytes and the exact reason for a refusal, or an empty reason when the
    // picture must be shown. For scans, the argument counts only the AC scans, so kMaxJpegScans -
    // 1 makes exactly kMaxJpegScans scans. The pixel cases 4096 x 4096 and 4096 x 4097 differ by
    // one row of 4096 pixels.
    const struct {
        const char* what;
        QByteArray bytes;
        const char* why;  // empty: shown
    } cases[] = {
        {"compressed chunks at the bound", compressedText(AvatarCacheDecoder::kMaxPngCompressed),
         ""},
        {"one compressed chunk more", compressedText(AvatarCacheDecoder::kMaxPngCompressed + 1),
         "too many compressed chunks"},
        {"ancillary chunks at the bound", plainText(AvatarCacheDecoder::kMaxPngAncillary), ""},
        {"one ancillary chunk more", plainText(AvatarCacheDecoder::kMaxPngAncillary + 1),
         "too many chunks"},
        {"a compressed chunk too large",
         HostileImages::greyPng(
             40, 40,
             HostileImages::pngChunk(
                 "zTXt", QByteArray("Comment\0\0", 9) +
                             QByteArray(int(AvatarCacheDecoder::kMaxPngCompressedBytes), 'x'))),
         "chunk too large: zTXt"},
        // One DC scan and the AC scans.
        {"scans at the bound",
         HostileImages::progressiveJpeg(AvatarCacheDecoder::kMaxJpegScans - 1), ""},
        {"one scan more", HostileImages::progressiveJpeg(AvatarCacheDecoder::kMaxJpegScans),
         "too many scans"},
        {"pixels at the bound", HostileImages::greyPng(4096, 4096), ""},
        {"one row more", HostileImages::greyPng(4096, 4097), "too large: 4096 x 4097 pixels"},
        {"a cut file", HostileImages::greyPng(40, 40).left(60), "no whole image"},
    };
    // Numbers the input files 0, 1, 2, … in case order, so the first case's file is "0".
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a file of its own in the temporary folder.
        const QString file = dir.filePath(QString::number(n++));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.bytes);
        out.close();
        // Decodes with the same download and pixel caps that the cache uses. The result goes to
        // the file name with ".png" added.
        const auto result = AvatarCacheDecoder::decode(
            file, file + ".png", 40, AvatarCache::kMaxDownloadBytes, AvatarCache::kMaxPixels);
        // A non-empty reason means a refusal with exactly that text.
        if (*c.why) {
            EXPECT_EQ(result.kind, AvatarCacheDecoder::Result::Refused);
            EXPECT_EQ(result.why.toStdString(), c.why);
        } else {
            EXPECT_EQ(result.kind, AvatarCacheDecoder::Result::Shown) << result.why.toStdString();
            // The shown file loads as an image.
            EXPECT_FALSE(QImage(result.shown).isNull());
        }
    }
    // Never through a link, never anything but a plain file.
    ASSERT_TRUE(QFile::link(dir.filePath("0"), dir.filePath("link")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600), 0);
    for (const char* name : {"link", "pipe"}) {
        SCOPED_TRACE(name);
        const auto result =
            AvatarCacheDecoder::decode(dir.filePath(name), QString(), 40,
                                       AvatarCache::kMaxDownloadBytes, AvatarCache::kMaxPixels);
        EXPECT_EQ(result.kind, AvatarCacheDecoder::Result::Refused);
        EXPECT_EQ(result.why, "not a plain file");
    }
    // Nor a file of another user, which only root can make here.
    const QString foreign = dir.filePath("0");
    // Only root can hand a file to another owner. Without that right, the check is skipped with a
    // note instead of failing.
    if (::chown(QFile::encodeName(foreign).constData(), 65534, 65534) != 0) {
        std::cout << "a file of another user needs root: not checked\n";
        return;
    }
    const auto result = AvatarCacheDecoder::decode(
        foreign, QString(), 40, AvatarCache::kMaxDownloadBytes, AvatarCache::kMaxPixels);
    EXPECT_EQ(result.kind, AvatarCacheDecoder::Result::Refused);
    EXPECT_EQ(result.why, "not a file of this user");
}

// A start of the window in a process of its own (avatar_cache_child), which
// shows one avatar address with the given temporary folder.
class ChildRun {
public:
    // TMPDIR points the child's folder of pictures into `tmpdir`. Its stderr is forwarded to the
    // test's own, while stdout stays readable through lines(). The child reads the wait from its
    // third argument.
    ChildRun(const QString& url, const QString& tmpdir, int waitMs = 20000) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", tmpdir);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationDirPath() + "/avatar_cache_child",
                      {url, "--wait-ms", QString::number(waitMs)});
    }
    // A child still running is killed and waited for up to 5 s, so no child outlives its case.
    ~ChildRun() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // What it has said so far.
    QStringList lines() {
        // readAllStandardOutput() takes the bytes it returns, so everything read so far is kept in
        // `output` and split again on each call.
        output += QString::fromUtf8(process.readAllStandardOutput());
        return output.split('\n', Qt::SkipEmptyParts);
    }
    // True when any line starts with `start`. The text is escaped, so characters with a meaning in
    // regular expressions match literally.
    bool said(const QString& start) {
        return !lines()
                    .filter(QRegularExpression("^" + QRegularExpression::escape(start)))
                    .isEmpty();
    }
    // The first "run " line without its four-character prefix. It is empty before the child has
    // said it, and also when the child said "run " with no folder.
    QString runFolder() {
        const QStringList run = lines().filter(QRegularExpression("^run "));
        return run.isEmpty() ? QString() : run.first().mid(4);
    }
    // Waits up to 30 s for the child to end.
    bool finish() {
        return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30000);
    }

    QProcess process;

private:
    // Everything the child has written to stdout so far.
    QString output;
};

// The cache folder of the child's runs, and the files in it that belong to
// `request`'s cache file (itself and the temporary files of its downloads).
QString childCacheFile(const QString& request) {
    // Cuts this program's path at its last "/<application name>/" segment and puts the child's
    // "avatar_cache_child/res/" folder there, with the same file name. For example, ".../A/res/F"
    // becomes ".../avatar_cache_child/res/F".
    const QString ours = AvatarCache::cacheFile(request);
    const QString app = QCoreApplication::applicationName();
    return ours.left(ours.lastIndexOf("/" + app + "/")) + "/avatar_cache_child/res/" +
           QFileInfo(ours).fileName();
}

// Only names that continue with a dot after the file's name, so unlike cacheEntries() the finished
// file itself is left out.
QStringList partialsOf(const QString& file) {
    const QFileInfo info(file);
    return info.dir().entryList({info.fileName() + ".*"}, QDir::Files | QDir::Hidden);
}

// A killed start leaves its partial download and its folder of pictures; the
// next start removes both, and nothing of a start that still runs.
TEST_F(AvatarCacheTest, TheNextStartRemovesWhatAKilledStartLeftAndNothingOfARunningOne) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // An endless body sent piece by piece every 100 ms, so both downloads stay partial while their
    // children run.
    TestHttpServer::Response trickling;
    trickling.endless = true;
    trickling.trickleMs = 100;
    const QString killedUrl = served(avatarPath(), trickling);
    const QString runningUrl = served(avatarPath(), trickling);
    const QString killedFile = childCacheFile(AvatarCache::requestUrl(killedUrl));
    const QString runningFile = childCacheFile(AvatarCache::requestUrl(runningUrl));
    files << killedFile << runningFile;

    // Held by pointer so it can be destroyed before the next start. Both children share one
    // TMPDIR, so their folders lie side by side, and a 60 s wait keeps them from ending by
    // themselves.
    auto killed = std::make_unique<ChildRun>(killedUrl, tmp.path(), 60000);
    ChildRun running(runningUrl, tmp.path(), 60000);
    // Waits until both children have begun a partial download and reported their folders.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !partialsOf(killedFile).isEmpty() && !partialsOf(runningFile).isEmpty() &&
                   !killed->runFolder().isEmpty() && !running.runFolder().isEmpty();
        },
        20000))
        << killed->lines().join('\n').toStdString();
    const QString killedPartial = partialsOf(killedFile).first();
    const QString killedFolder = killed->runFolder();
    const QString runningPartial = partialsOf(runningFile).first();
    const QString runningFolder = running.runFolder();
    // A kill gives the child no chance to clean up, so its partial download and its folder remain,
    // as checked just below.
    killed->process.kill();
    ASSERT_TRUE(killed->finish());
    killed.reset();
    EXPECT_TRUE(QFileInfo::exists(killedFolder));

    TestHttpServer::Response picture;
    picture.body = png(Qt::red);
    const QString nextUrl = served(avatarPath(), picture);
    files << childCacheFile(AvatarCache::requestUrl(nextUrl));
    // The next start shows its own picture. Meanwhile it removes, in the background, what the
    // killed start left, so that removal gets up to 5 s more.
    ChildRun next(nextUrl, tmp.path());
    ASSERT_TRUE(next.finish());
    EXPECT_TRUE(next.said("shown ")) << next.lines().join('\n').toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return partialsOf(killedFile).isEmpty() && !QFileInfo::exists(killedFolder); }, 5000))
        << partialsOf(killedFile).join(' ').toStdString();
    // The running child's partial download is still there and is the only one of its file.
    EXPECT_EQ(partialsOf(runningFile), QStringList{runningPartial});
    EXPECT_TRUE(QFileInfo(runningFolder).isDir());
    running.process.kill();
    ASSERT_TRUE(running.finish());
    // That download never finished and is not a recorded cache file, so TearDown would not remove
    // it.
    QFile::remove(QFileInfo(runningFile).dir().filePath(runningPartial));
}

// With a temporary folder that cannot take the scaled copy, a good download
// is kept as it came: the next start does not fetch it again, and a start
// that can write the copy shows it.
TEST_F(AvatarCacheTest, AGoodAvatarIsKeptWhenItsScaledCopyCannotBeWritten) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // A file where the temporary folder should be: not even root can make a
    // folder in it.
    const QString notAFolder = tmp.filePath("not-a-folder");
    {
        // An empty file used below as TMPDIR, where the scaled copy cannot be written.
        QFile file(notAFolder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    TestHttpServer::Response answer;
    answer.body = widePng(Qt::green, Qt::red);
    const QString path = avatarPath();
    const QString url = served(path, answer);
    const QString file = childCacheFile(AvatarCache::requestUrl(url));
    files << file;
    // The first run downloads and keeps the body. The second finds the cached file and fetches
    // nothing. Both log the failed write of the scaled copy and a final "avatar -- " line.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ChildRun child(url, notAFolder);
        ASSERT_TRUE(child.finish());
        EXPECT_TRUE(child.said("log avatar --")) << child.lines().join('\n').toStdString();
        EXPECT_TRUE(child.lines().join('\n').contains("the scaled picture can not be written"));
        EXPECT_EQ(readAll(file), answer.body);
        EXPECT_EQ(server.requests(path), 1);
    }
    // With a writable TMPDIR, the kept file is shown with still only one request.
    ChildRun writable(url, tmp.path());
    ASSERT_TRUE(writable.finish());
    EXPECT_TRUE(writable.said("shown ")) << writable.lines().join('\n').toStdString();
    EXPECT_EQ(server.requests(path), 1);
}

}  // namespace
