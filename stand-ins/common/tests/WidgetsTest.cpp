// The common widgets, driven offscreen: construction as the callers do it, the
// behaviour that callers rely on, and the looks that a user would notice.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "AvatarView.h"
#include "CloseButton.h"
#include "MinButton.h"
#include "ShadowWindow.h"
#include "SplitLine.h"
#include "TitleBar.h"
#include "WindowShadow.h"

namespace {

QString writeImage(const QTemporaryDir& dir, const QString& name, const QColor& colour,
                   QSize size = QSize(40, 40)) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path));
    return path;
}

// The widget's own painting on a transparent canvas, without any background.
QImage paintedImage(QWidget* widget) {
    QImage canvas(widget->size(), QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    // An empty region and no render flags leave out DrawWindowBackground, so only what the widget
    // paints itself reaches the transparent canvas, and any pixel it leaves untouched keeps alpha
    // 0.
    widget->render(&canvas, QPoint(), QRegion(), QWidget::RenderFlags());
    return canvas;
}

}  // namespace

TEST(CommonWidgets, ConstructLikeTheirCallers) {
    ShadowWindow window;
    // With false and CloseType(0), which the enumerator test pins as NoClose, the bar makes
    // neither button itself, so the null checks and the count of three below hold.
    auto* bar = new TitleBar(&window, false, CloseButton::CloseType(0));
    bar->setFixedSize(550, 50);
    // The colour #FF272741 is checked later at (300, 25), the middle of the 550 by 50 bar, through
    // a grab that needs the window exposed first.
    bar->setStyleSheet("\n\t\tTitleBar {\n\t\t\tbackground: #FF272741;\n\t\t}\n\t");
    auto* row = new QHBoxLayout(bar);  // callers lay out the bar themselves
    row->setContentsMargins(0, 0, 0, 0);
    auto* avatar = new AvatarView;
    avatar->setFixedSize(40, 40);
    row->addWidget(avatar);
    row->addWidget(new MinButton(&window), 0, Qt::AlignVCenter);
    row->addWidget(new CloseButton(&window, CloseButton::CloseType(2)), 0, Qt::AlignVCenter);
    auto* line = new SplitLine(SplitLine::SplitType(0), &window);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(bar);
    column->addWidget(line);
    window.setFixedSize(550, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_STREQ(window.metaObject()->className(), "ShadowWindow");
    EXPECT_STREQ(bar->metaObject()->className(), "TitleBar");
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window.isWindow());
    // A bar asked for no buttons of its own has only what the caller put on it.
    EXPECT_EQ(bar->minButton(), nullptr);
    EXPECT_EQ(bar->closeButton(), nullptr);
    // The three are the avatar, the minimise and the close button added to the row, so AvatarView
    // must be a QAbstractButton, as the click test also uses its signals.
    EXPECT_EQ(bar->findChildren<QAbstractButton*>().size(), 3);
    // The horizontal line is one pixel high and is stretched by the column layout to the full 550
    // width of the window.
    EXPECT_EQ(line->height(), 1);
    EXPECT_EQ(line->width(), 550);
    // The style sheet colours the bar.
    EXPECT_EQ(bar->grab().toImage().pixelColor(300, 25), QColor(0x27, 0x27, 0x41));
}

// The values are pinned because callers pass CloseButton::CloseType(0) and (2) and
// SplitLine::SplitType(0) by number, as the construction test does.
TEST(CommonWidgets, EnumeratorsKeepTheirValues) {
    EXPECT_EQ(CloseButton::NoClose, 0);
    EXPECT_EQ(CloseButton::HideWindow, 1);
    EXPECT_EQ(CloseButton::SignalOnly, 2);
    EXPECT_EQ(SplitLine::Horizontal, 0);
    EXPECT_EQ(SplitLine::Vertical, 1);
    SplitLine vertical(SplitLine::Vertical);
    // The line is resized to 80 high while keeping its width, and must still be one pixel wide
    // afterwards.
    vertical.resize(vertical.width(), 80);
    EXPECT_EQ(vertical.width(), 1);
}

// The bar asks for NoClose, so the only close button is the one each case adds. HideWindow hides
// both the window and its shadow on a click, while SignalOnly only emits released and leaves both
// shown.
TEST(CommonWidgets, CloseTypeDecidesWhatAClickCloses) {
    struct Case {
        CloseButton::CloseType type;
        bool windowStaysVisible;
    } cases[] = {{CloseButton::HideWindow, false}, {CloseButton::SignalOnly, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        ShadowWindow window;
        window.resize(200, 100);
        auto* bar = new TitleBar(&window, false, CloseButton::NoClose);
        bar->setGeometry(0, 0, 200, 40);
        auto* button = new CloseButton(bar, c.type);
        QSignalSpy released(button, &QAbstractButton::released);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(released.count(), 1);
        EXPECT_EQ(window.isVisible(), c.windowStaysVisible);
        EXPECT_EQ(window.shadow()->isVisible(), c.windowStaysVisible);
    }
}

TEST(CommonWidgets, TitleBarOwnButtonsSitAtTheRightEnd) {
    ShadowWindow window;
    TitleBar bar(&window, true, CloseButton::HideWindow);
    bar.resize(300, 50);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_NE(bar.minButton(), nullptr);
    ASSERT_NE(bar.closeButton(), nullptr);
    EXPECT_EQ(bar.closeButton()->closeType(), CloseButton::HideWindow);
    EXPECT_LE(bar.closeButton()->geometry().right(), 300 - 1);
    EXPECT_GT(bar.closeButton()->x(), bar.minButton()->geometry().right());
    // A centred button's QRect::center rounds down. For example, a 20 high button at y 15 spans
    // rows 15 to 34 and centres at 24, which is 50 / 2 - 1.
    EXPECT_EQ(bar.closeButton()->geometry().center().y(), 50 / 2 - 1);
}

TEST(CommonWidgets, DraggingTheTitleBarMovesTheWindow) {
    ShadowWindow window;
    window.setFixedSize(300, 200);
    auto* bar = new TitleBar(&window, false, CloseButton::NoClose);
    bar->setGeometry(0, 0, 300, 50);
    window.move(100, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint start = window.pos();
    // The press at (20, 20) and the move 40 right and 25 down are sent straight to the bar, so
    // their global positions are exactly as given. The window must travel by that same offset.
    const QPoint grab(20, 20);

    QMouseEvent press(QEvent::MouseButtonPress, grab, bar->mapToGlobal(grab), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &press);
    const QPoint to = grab + QPoint(40, 25);
    // A drag move carries NoButton as its button and LeftButton among the held buttons, as a real
    // mouse move does.
    QMouseEvent move(QEvent::MouseMove, to, bar->mapToGlobal(grab) + QPoint(40, 25), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, bar->mapToGlobal(grab) + QPoint(40, 25),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &release);

    EXPECT_EQ(window.pos(), start + QPoint(40, 25));
}

TEST(CommonWidgets, ShadowWindowCentresAndItsShadowFollows) {
    ShadowWindow window;
    window.setFixedSize(550, 400);
    window.center();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Centring uses the primary screen's available area. For example, a 1920 by 1040 area at the
    // origin puts the 550 by 400 window at (685, 320).
    EXPECT_EQ(window.x(), area.x() + (area.width() - 550) / 2);
    EXPECT_EQ(window.y(), area.y() + (area.height() - 400) / 2);
    EXPECT_EQ(window.size(), QSize(550, 400));  // the shadow takes no room inside

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    WindowShadow* shadow = window.shadow();
    ASSERT_TRUE(shadow->isVisible());
    // The shadow is a window of its own around the main one. It lets mouse events through and must
    // never take activation from the window.
    EXPECT_TRUE(shadow->geometry().contains(window.geometry()));
    EXPECT_TRUE(shadow->testAttribute(Qt::WA_TransparentForMouseEvents));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }));
    EXPECT_FALSE(shadow->isActiveWindow());

    window.move(window.pos() + QPoint(30, -20));
    EXPECT_TRUE(shadow->geometry().contains(window.geometry()));
    // After the move, the shadow's centre is the window's centre shifted down by kDropY, so the
    // shadow follows every move.
    EXPECT_EQ(shadow->geometry().center(),
              window.geometry().center() + QPoint(0, WindowShadow::kDropY));

    // Darker next to the window than further out; clear where the window lies.
    const QImage shade = shadow->grab().toImage();
    const int y = shade.height() / 2;
    // One column just inside the spread is compared with column 2 near the outer edge, along the
    // middle row.
    const int inner = WindowShadow::kSpread - 1;
    EXPECT_GT(shade.pixelColor(inner, y).alpha(), shade.pixelColor(2, y).alpha());
    // The middle of the shadow lies under the window, where the shadow paints nothing.
    EXPECT_EQ(shade.pixelColor(shade.width() / 2, y).alpha(), 0);

    window.hide();
    EXPECT_FALSE(shadow->isVisible());
}

// AvatarView behaves as a button: a left click at its centre gives exactly one clicked and one
// released.
TEST(CommonWidgets, AvatarViewEmitsClickedOnAMouseClick) {
    AvatarView view;
    view.setFixedSize(40, 40);
    QSignalSpy clicked(&view, &QAbstractButton::clicked);
    QSignalSpy released(&view, &QAbstractButton::released);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(released.count(), 1);
}

TEST(CommonWidgets, AvatarViewShowsTheImageRoundClipped) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // An 80 by 60 image in a 40 by 40 view shows whether the picture is scaled to fit or cropped
    // to fill.
    const QString red = writeImage(dir, "red.png", Qt::red, QSize(80, 60));
    AvatarView view;
    view.setFixedSize(40, 40);

    view.setAvatar(red, "");
    EXPECT_EQ(view.avatarPath(), red);
    const QImage shown = paintedImage(&view);
    EXPECT_EQ(shown.pixelColor(20, 20), QColor(Qt::red));
    // Scaled to fit, the image would be 40 by 30 with rows 0 to 4 left empty. A red pixel at row 1
    // shows it was cropped to fill.
    EXPECT_EQ(shown.pixelColor(20, 1), QColor(Qt::red));  // cropped to fill, not letterboxed
    EXPECT_EQ(shown.pixelColor(1, 1).alpha(), 0);         // outside the circle
    EXPECT_EQ(shown.pixelColor(38, 38).alpha(), 0);
}

TEST(CommonWidgets, AvatarViewWithoutAReadableImageShowsTheFallbackOrAPlainDisc) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString blue = writeImage(dir, "blue.png", Qt::blue);
    const QString green = writeImage(dir, "green.png", Qt::green);
    QFile junk(dir.filePath("junk.png"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not an image");
    junk.close();

    struct Case {
        const char* what;
        QString path;
        QString fallback;
        QString shownPath;
    } cases[] = {
        {"missing file", dir.filePath("none.png"), "", ""},
        {"not an image", junk.fileName(), "", ""},
        {"empty path", "", "", ""},
        {"missing file with fallback", dir.filePath("none.png"), green, green},
        {"empty path with fallback", "", green, green},
        {"unreadable fallback", "", junk.fileName(), ""},
    };
    // This is the colour of the plain disc painted when neither the path nor the fallback gives a
    // readable image.
    const QColor plain = QColor::fromRgba(0xFFC8CDD3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AvatarView view;
        view.setFixedSize(40, 40);
        view.setAvatar(blue, "");  // a previous picture must not linger
        view.setAvatar(c.path, c.fallback);
        // avatarPath reports the file actually shown: the path if it reads as an image, else the
        // fallback if it does, else empty. A missing path with a readable fallback therefore
        // reports the fallback.
        EXPECT_EQ(view.avatarPath(), c.shownPath);
        const QImage shown = paintedImage(&view);
        // The centre is green whenever the fallback is shown and the plain disc otherwise. It is
        // never the blue from the previous call.
        EXPECT_EQ(shown.pixelColor(20, 20), c.shownPath.isEmpty() ? plain : QColor(Qt::green));
        EXPECT_EQ(shown.pixelColor(1, 1).alpha(), 0);  // round either way
    }
}
