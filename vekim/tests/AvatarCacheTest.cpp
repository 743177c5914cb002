// Avatars fetched once from the image service and kept in files.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>

#include "AvatarCache.h"
#include "AvatarView.h"
#include "FileSizeLimit.h"
#include "LogCapture.h"
#include "TestHttpServer.h"

namespace {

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
    QImage canvas(view->size(), QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    view->render(&canvas, QPoint(), QRegion(), QWidget::RenderFlags());
    return canvas;
}

// Near the rim at the top, clear of the initial's letter.
QColor rimOf(QWidget* view) {
    return painted(view).pixelColor(view->width() / 2, 3);
}

// An image answered only after delayMs.
TestHttpServer::Response late(Qt::GlobalColor colour, int delayMs) {
    TestHttpServer::Response answer;
    answer.body = png(colour);
    answer.delayMs = delayMs;
    return answer;
}

// A picture whose PNG file is some kilobytes: every pixel differs.
QImage noisy() {
    QImage image(40, 40, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            image.setPixel(x, y, 0xFF000000u | (seed >> 8));
        }
    }
    return image;
}

QByteArray pngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The files of the cache folder that belong to `file`, itself included.
QStringList cacheEntries(const QString& file) {
    const QFileInfo info(file);
    return info.dir().entryList({info.fileName() + "*"}, QDir::Files | QDir::Hidden);
}

class AvatarCacheTest : public ::testing::Test {
protected:
    // An avatar address of its own for every case, so parallel runs do not share files.
    QString avatarPath() {
        return "/avatar/" + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".png";
    }
    QString served(const QString& path, const TestHttpServer::Response& response) {
        const QString url = server.url(path);
        server.route(path, response);
        files << AvatarCache::cacheFile(AvatarCache::requestUrl(url));
        return url;
    }
    // A view of the size the window uses, for the account.
    static AvatarView* viewOf(const QString& account, QWidget* parent) {
        auto* view = new AvatarView(parent);
        view->setFixedSize(40, 40);
        view->setAccount(account);
        return view;
    }
    void TearDown() override {
        for (const QString& file : files) {
            QFile::remove(file);
        }
    }

    TestHttpServer server;
    QStringList files;
};

TEST_F(AvatarCacheTest, RequestAndFileNames) {
    const QString request = AvatarCache::requestUrl("http://img.example.com/a.png?x=1");
    EXPECT_EQ(request, "http://img.example.com/a.png?x=1?imageView2/0/w/40/h/40");
    EXPECT_EQ(AvatarCache::requestUrl("http://h/%2.png"), "http://h/%2.png?imageView2/0/w/40/h/40");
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return !first->avatarPath().isEmpty(); }, 5000));
    EXPECT_EQ(first->avatarPath(), file);
    ASSERT_EQ(server.requests(path), 1);
    EXPECT_EQ(server.received(path).first().query, "imageView2/0/w/40/h/40");

    // The second view finds the file at once and asks nothing.
    auto* second = new AvatarView(&requester);
    AvatarCache::show(second, url, &requester);
    EXPECT_EQ(second->avatarPath(), file);
    QTest::qWait(50);
    EXPECT_EQ(server.requests(path), 1);
}

TEST_F(AvatarCacheTest, TheInitialShowsUntilTheDownloadedImageReplacesIt) {
    const QString url = served(avatarPath(), late(Qt::red, 300));

    QWidget requester;
    AvatarView* view = viewOf(QStringLiteral("echo"), &requester);
    AvatarCache::show(view, url, &requester);
    EXPECT_TRUE(view->avatarPath().isEmpty());
    const QColor echo = AvatarView::colourOf(QStringLiteral("echo"));
    EXPECT_EQ(rimOf(view), echo);
    EXPECT_EQ(painted(view).pixelColor(1, 1).alpha(), 0);

    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->avatarPath().isEmpty(); }, 5000));
    EXPECT_EQ(rimOf(view), QColor(Qt::red));
    EXPECT_EQ(painted(view).pixelColor(20, 20), QColor(Qt::red));
}

TEST_F(AvatarCacheTest, AViewThatKnowsOnlyTheAddressTakesItsNotedOwner) {
    // Not an address that is fetched: this case is about the owner alone.
    const QString url = QStringLiteral("avatar:") + avatarPath();
    AvatarCache::noteOwner(url, QStringLiteral("lin"));
    AvatarCache::noteOwner(QString(), QStringLiteral("nobody"));
    EXPECT_EQ(AvatarCache::ownerOf(url), QStringLiteral("lin"));
    EXPECT_TRUE(AvatarCache::ownerOf(QString()).isEmpty());

    QWidget requester;
    auto* bubble = new AvatarView(&requester);
    AvatarCache::show(bubble, url, &requester);
    EXPECT_EQ(bubble->account(), QStringLiteral("lin"));
    auto* header = new AvatarView(&requester);
    header->setAccount(QStringLiteral("echo"));
    AvatarCache::show(header, url, &requester);
    EXPECT_EQ(header->account(), QStringLiteral("echo"));
    auto* unknown = new AvatarView(&requester);
    AvatarCache::show(unknown, QString(), &requester);
    EXPECT_TRUE(unknown->account().isEmpty());
}

TEST_F(AvatarCacheTest, FailedDownloadLeavesTheInitialAndIsTriedAgain) {
    TestHttpServer::Response missing;
    missing.status = 404;
    missing.reason = "Not Found";
    const QString path = avatarPath();
    const QString url = served(path, missing);

    QWidget requester;
    AvatarView* view = viewOf(QStringLiteral("ann"), &requester);
    AvatarCache::show(view, url, &requester);
    const QString request = path;
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.requests(request) == 1; }, 5000));
    QTest::qWait(100);
    EXPECT_TRUE(view->avatarPath().isEmpty());
    EXPECT_EQ(rimOf(view), AvatarView::colourOf(QStringLiteral("ann")));
    EXPECT_FALSE(QFileInfo::exists(files.last()));

    AvatarCache::show(view, url, &requester);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.requests(request) == 2; }, 5000));
}

TEST_F(AvatarCacheTest, RequesterGoneBeforeTheEndChangesNothing) {
    const QString url = served(avatarPath(), late(Qt::blue, 200));

    AvatarView survivor;  // outlives the requester, so a late delivery would show
    auto* requester = new QWidget;
    AvatarCache::show(&survivor, url, requester);
    delete requester;
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(files.last()); }, 5000));
    QTest::qWait(100);
    EXPECT_TRUE(survivor.avatarPath().isEmpty());
}

TEST_F(AvatarCacheTest, AFailedWriteShowsNoPictureAndALaterGoodDownloadShowsTheRightOne) {
    const QImage picture = noisy();
    TestHttpServer::Response answer;
    answer.body = pngOf(picture);
    ASSERT_GT(answer.body.size(), 2048);
    const QString path = avatarPath();
    const QString url = served(path, answer);
    const QString file = files.last();

    QWidget requester;
    auto* view = new AvatarView(&requester);
    {
        LogCapture log;
        FileSizeLimit disk(1024);
        AvatarCache::show(view, url, &requester);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return log.lines().join('\n').contains("local file can not be written."); },
            5000));
        QTest::qWait(100);
    }
    EXPECT_EQ(server.requests(path), 1);
    EXPECT_TRUE(view->avatarPath().isEmpty());
    EXPECT_TRUE(view->avatar().isNull());
    EXPECT_TRUE(cacheEntries(file).isEmpty()) << cacheEntries(file).join(' ').toStdString();

    AvatarCache::show(view, url, &requester);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->avatarPath().isEmpty(); }, 5000));
    EXPECT_EQ(view->avatarPath(), file);
    EXPECT_EQ(view->avatar().toImage().convertToFormat(QImage::Format_RGB32), picture);
    EXPECT_EQ(cacheEntries(file), QStringList{QFileInfo(file).fileName()});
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
        half.write(answer.body.left(answer.body.size() / 2));
    }

    QWidget requester;
    auto* view = new AvatarView(&requester);
    AvatarCache::show(view, url, &requester);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->avatarPath().isEmpty(); }, 5000));
    EXPECT_EQ(server.requests(path), 1);
    EXPECT_EQ(view->avatar().toImage().convertToFormat(QImage::Format_RGB32), picture);
}

}  // namespace
