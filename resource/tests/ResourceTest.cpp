// The images drawn at build time, where the private-chat window looks for them,
// and the drawing tool itself.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "EmojiCatalog.h"

namespace {

// Loads from the resource folder beside the test program; a missing file gives a null image, whose
// size matches none of the expected sizes, so the checks fail rather than crash.
QImage resourceImage(const QString& relative) {
    return QImage(QCoreApplication::applicationDirPath() + "/resource/" + relative);
}

}  // namespace

TEST(Resources, EveryStickerSetHasItsStickersUnderTheirNames) {
    for (const char* catalog : {"ajmd", "lt", "xxy"}) {
        SCOPED_TRACE(catalog);
        const QDir folder(resourceDir() + "/stickers/" + catalog);
        const QStringList files = folder.entryList(QDir::Files, QDir::Name);
        // ASSERT leaves the whole test, so a set with fewer than six files also skips the sets
        // after it.
        ASSERT_GE(files.size(), 6);
        // Names must run without gaps from 001: with 12 files the loop expects ajmd001 to ajmd012,
        // each 160 by 160.
        for (int i = 1; i <= files.size(); ++i) {
            const QString name = QString("%1%2").arg(catalog).arg(i, 3, 10, QLatin1Char('0'));
            const QImage image(stickerPath(catalog, name));
            EXPECT_EQ(image.size(), QSize(160, 160)) << name.toStdString();
        }
    }
}

TEST(Resources, TabImagesMarksAndButtons) {
    struct Case {
        const char* file;
        QSize size;
    } cases[] = {
        {"stickers/emoj_s_normal.png", {40, 40}}, {"stickers/emoj_s_pressed.png", {40, 40}},
        {"stickers/ajmd_s_normal.png", {40, 40}}, {"stickers/ajmd_s_pressed.png", {40, 40}},
        {"stickers/lt_s_normal.png", {40, 40}},   {"stickers/lt_s_pressed.png", {40, 40}},
        {"stickers/xxy_s_normal.png", {40, 40}},  {"stickers/xxy_s_pressed.png", {40, 40}},
        {"main/msg_send.png", {16, 16}},          {"main/msg_read.png", {16, 16}},
        {"main/msg_fail.png", {16, 16}},          {"chatroom/icon_emoji_normal.png", {21, 21}},
    };
    // The sizes are StickerArt::kTabSize and MarkArt's kMarkSize and kButtonSize.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(resourceImage(c.file).size(), c.size);
    }
    // A chosen tab looks different from one that is not.
    EXPECT_NE(resourceImage("stickers/lt_s_normal.png"),
              resourceImage("stickers/lt_s_pressed.png"));
    // The three marks of a message tell its states apart.
    EXPECT_NE(resourceImage("main/msg_send.png"), resourceImage("main/msg_read.png"));
    // QImage equality compares pixels, so each pair of marks must differ in content, not just in
    // file name.
    EXPECT_NE(resourceImage("main/msg_fail.png"), resourceImage("main/msg_send.png"));
    EXPECT_NE(resourceImage("main/msg_fail.png"), resourceImage("main/msg_read.png"));
}

TEST(Resources, DrawingToolDrawsEverythingAndReportsFailure) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess tool;
    // Runs the drawing tool on an empty temporary folder; each wait is bounded at 30 seconds.
    tool.start(RESGEN_PATH, {dir.path()});
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    // The count of catalogue emoji; numbers past 99 get three digits, as emoji_145.png shows,
    // because the field width of two is only a minimum.
    EXPECT_EQ(QDir(dir.filePath("emoji")).entryList(QDir::Files).size(), 125);
    EXPECT_EQ(QImage(dir.filePath("emoji/emoji_145.png")).size(), QSize(32, 32));

    // A folder that cannot be made fails the build step instead of leaving holes.
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The target lies below a plain file, so mkpath fails for every image and the tool exits with
    // 1.
    tool.start(RESGEN_PATH, {blocker.fileName() + "/resource"});
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_NE(tool.exitCode(), 0);

    // Without a folder argument the tool prints its usage and exits with 2.
    tool.start(RESGEN_PATH, QStringList());
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_NE(tool.exitCode(), 0);
}
