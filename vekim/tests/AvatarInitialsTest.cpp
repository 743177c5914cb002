// What an avatar shows without a picture: the account's initial on its colour.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QSet>

#include "AvatarInitials.h"

namespace {

// The share of white pixels: the drawn character.
double whiteShare(const QImage& image) {
    // Counts pixels that are nearly opaque and nearly white (alpha over 200, each colour channel
    // over 230), then divides by the pixel count; for a 40 by 40 picture that is 1600 pixels, so a
    // share over 0.02 needs at least 33 such pixels.
    int white = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            white += c.alpha() > 200 && c.red() > 230 && c.green() > 230 && c.blue() > 230 ? 1 : 0;
        }
    }
    return double(white) / (image.width() * image.height());
}

TEST(AvatarInitials, InitialAndColourComeFromTheAccount) {
    struct Case {
        const char* account;
        const char* initial;
    } cases[] = {
        {"echo", "E"},
        {" alice", "A"},
        {"小鹿", "小"},
        {"9lives", "9"},
        {"\xF0\x9F\x98\x80smile", "\xF0\x9F\x98\x80"},  // outside the basic plane: whole
        {"", ""},
    };
    // A leading space is skipped before taking the initial, and the emoji outside the basic plane
    // is two UTF-16 units in a QString, so the expected initial keeps both halves; an empty
    // account gives an empty initial.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account);
        EXPECT_EQ(AvatarInitials::initialOf(QString::fromUtf8(c.account)),
                  QString::fromUtf8(c.initial));
    }
    // The same account, the same colour; different accounts spread over the palette.
    EXPECT_EQ(AvatarInitials::colourOf(QStringLiteral("echo")),
              AvatarInitials::colourOf(QStringLiteral("echo")));
    QSet<QRgb> colours;
    // Eight accounts need only four distinct colours, so a few accounts may share a palette entry
    // without failing the check.
    for (const char* account : {"echo", "alice", "bob", "carol", "dave", "erin", "frank", "lin"}) {
        colours << AvatarInitials::colourOf(QString::fromUtf8(account)).rgba();
    }
    EXPECT_GE(colours.size(), 4);
}

TEST(AvatarInitials, ThePictureIsTheInitialOnARoundDiscOfTheAccountsColour) {
    const QImage echo = AvatarInitials::picture(QStringLiteral("echo"), 40);
    ASSERT_EQ(echo.size(), QSize(40, 40));
    // With size 40 the disc is centred at (20, 20) with radius 20; (20, 3) lies 17 from the
    // centre, inside the disc but above the letter, so it shows the bare colour, while (1, 1) lies
    // about 27 away, outside the disc.
    EXPECT_EQ(echo.pixelColor(20, 3), AvatarInitials::colourOf(QStringLiteral("echo")));
    EXPECT_EQ(echo.pixelColor(1, 1).alpha(), 0);  // outside the disc
    EXPECT_GT(whiteShare(echo), 0.02);

    // An empty account has no initial, so the centre shows the disc colour and no pixel counts as
    // white.
    const QImage nobody = AvatarInitials::picture(QString(), 40);
    EXPECT_EQ(nobody.pixelColor(20, 20), AvatarInitials::colourOf(QString()));
    EXPECT_EQ(whiteShare(nobody), 0.0);
}

TEST(AvatarInitials, ThePictureFileIsMadeOnceARunForEachAccountAndSize) {
    const QString echo = AvatarInitials::pictureFile(QStringLiteral("echo"), 40);
    ASSERT_FALSE(echo.isEmpty());
    EXPECT_EQ(AvatarInitials::pictureFile(QStringLiteral("echo"), 40), echo);
    // The time is read after the second call and checked again after two more files are made, so a
    // rewrite of the first file would show as a changed time.
    const QDateTime made = QFileInfo(echo).lastModified();
    const QString bigger = AvatarInitials::pictureFile(QStringLiteral("echo"), 80);
    const QString other = AvatarInitials::pictureFile(QStringLiteral("lin"), 40);
    // A different size or a different account each gives its own path, so all three are distinct.
    EXPECT_EQ(QSet<QString>({echo, bigger, other}).size(), 3);
    EXPECT_EQ(QFileInfo(echo).lastModified(), made);

    // The file holds the same picture.
    EXPECT_EQ(
        QImage(echo).convertToFormat(QImage::Format_ARGB32),
        AvatarInitials::picture(QStringLiteral("echo"), 40).convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(QImage(bigger).size(), QSize(80, 80));
    // Kept apart from every other user.
    EXPECT_EQ(QFileInfo(QFileInfo(echo).absolutePath()).permissions() &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
}

}  // namespace
