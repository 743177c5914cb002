// Takes the picture of the chat window shown in the README: the window on the
// whole chain (stand-in runtime, IM client, hub, manager), a chat with the
// stand-in's "echo" account filled by typing, picking an emoji and a sticker,
// and echo's answers. Run it where a display is, e.g.
//
//   xvfb-run -a build/bin/chat_window_shot docs/chat-window.png
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QStandardPaths>
#include <QTest>
#include <QTextEdit>

#include <cstdio>

#include "EmojiCatalog.h"
#include "EmojiForm.h"
#include "INimClient.h"
#include "ImManager.h"
#include "LoginCache.h"
#include "MsgHub.h"
#include "NimControl.h"
#include "SessionForm.h"
#include "SessionPresenter.h"

namespace {

// Each 5 ms wait runs the event loop, so queued signals such as the login notice and echo's
// answers are delivered while polling; on timeout it returns false, which the callers here do not
// check, so a late answer only leaves the picture with fewer bubbles.
bool serveUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && !timer.hasExpired(timeoutMs)) {
        QTest::qWait(5);
    }
    return done();
}

// Puts a round picture with an initial into the avatar cache for `url`, as a
// finished download would have.
void cacheAvatar(const QString& url, const QColor& colour, const QString& initial) {
    const QString request = QStringLiteral("%1?imageView2/0/w/%2/h/%2").arg(url).arg(40);
    const QString file =
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/res/" +
        QCryptographicHash::hash(request.toUtf8(), QCryptographicHash::Md5).toHex();
    QDir().mkpath(QFileInfo(file).absolutePath());
    QPixmap picture(80, 80);
    picture.fill(colour);
    QPainter painter(&picture);
    painter.setPen(Qt::white);
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(40);
    painter.setFont(font);
    painter.drawText(picture.rect(), Qt::AlignCenter, initial);
    painter.end();
    picture.save(file, "PNG");
}

// The whole text goes in at once rather than key by key, so characters that need an input method
// still arrive, and the Return click then goes through the box's own key handling.
void type(QTextEdit* box, const QString& text) {
    box->setFocus();
    // What a keyboard and an input method would leave in the box.
    box->insertPlainText(text);
    QTest::keyClick(box, Qt::Key_Return);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: chat_window_shot OUTPUT.png\n");
        return 2;
    }
    const QString output = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    // Must come before the first writableLocation call in cacheAvatar, so that the avatar files
    // and the program's data land in Qt's test folders rather than the user's own.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    // The window asks for the fonts of the product's own platform.
    QFont::insertSubstitution(QStringLiteral("Microsoft YaHei"),
                              QStringLiteral("WenQuanYi Micro Hei"));
    app.setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 10));
    // Style sheets name their images relative to the application directory.
    QDir::setCurrent(QCoreApplication::applicationDirPath());

    NimControl ctl;
    if (!ctl.loaded()) {
        std::fprintf(stderr, "chat_window_shot: no stand-in runtime\n");
        return 2;
    }
    ctl.reset();
    UserInfo me;
    me.uid = "u-me";
    me.name = QStringLiteral("小鹿");
    me.avatar = "https://img.example/me.png";
    LoginCache::ins()->setUserInfo(me);
    cacheAvatar(me.avatar, QColor("#FF3EC4FF"), QStringLiteral("鹿"));
    cacheAvatar("https://img.example/echo.png", QColor("#FFF5A623"), QStringLiteral("回"));
    cacheAvatar("https://img.example/ann.png", QColor("#FF7B61FF"), QStringLiteral("安"));

    MsgHub* hub = MsgHub::ins();
    if (!hub->initNIM("shot-key")) {
        std::fprintf(stderr, "chat_window_shot: IM client did not start\n");
        return 2;
    }
    // The connection is queued, so loggedIn changes only while events are processed, which
    // serveUntil does; VEKIM is initialised only after this wait.
    bool loggedIn = false;
    QObject::connect(
        QNIM::insIMClient(), &QNIM::INimClient::sig_client, hub,
        [&loggedIn](QNIM::NIMNotification n, const QString&) {
            loggedIn = loggedIn || n == QNIM::LoggedIn;
        },
        Qt::QueuedConnection);
    hub->login("me");
    serveUntil([&] { return loggedIn; });
    VEKIM::ins()->init();

    int replies = 0;
    // Every item sent gets one answer from echo, so each later wait asks for one more reply than
    // the one before, which keeps the bubbles in the order they were sent.
    QObject::connect(hub, &MsgHub::messageNotify, [&replies](IMNotify n, const QString&, bool) {
        replies += n == IMNotify::MsgReceived ? 1 : 0;
    });

    VEKIM::ins()->openSession("u-ann", "ann", QStringLiteral("安安"), "https://img.example/ann.png",
                              "u-me", "me", me.avatar, true);
    VEKIM::ins()->openSession("u-echo", "echo", QStringLiteral("回声"),
                              "https://img.example/echo.png", "u-me", "me", me.avatar, true);
    SessionForm* window = ImManager::ins()->presenter()->window();
    if (!QTest::qWaitForWindowExposed(window)) {
        std::fprintf(stderr, "chat_window_shot: the window was never shown\n");
        return 1;
    }
    // The text box is told apart from the bubbles' text edits by having placeholder text; if
    // several had it, the last one found would be used.
    QTextEdit* box = nullptr;
    for (QTextEdit* edit : window->findChildren<QTextEdit*>()) {
        if (!edit->placeholderText().isEmpty()) {
            box = edit;
        }
    }

    // Only the first top-level EmojiForm is kept, because once picker is set the later widgets are
    // not cast.
    EmojiForm* picker = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        picker = picker ? picker : qobject_cast<EmojiForm*>(w);
    }
    // Emitting the picker's signal directly stands in for a click on the sticker, so the picker
    // never has to be shown.
    emit picker->onEmojiItemClicked(EmojiForm::Sticker, stickerPath("ajmd", "ajmd001"));
    serveUntil([&] { return replies >= 1; });
    type(box, QStringLiteral("你好！今天过得怎么样？"));
    serveUntil([&] { return replies >= 2; });
    type(box, QStringLiteral("周末一起去看电影吧[可爱]"));
    serveUntil([&] { return replies >= 3; });
    emit picker->onEmojiItemClicked(EmojiForm::Emoji,
                                    EmojiCatalog().pathForCode(QStringLiteral("[大笑]")));
    serveUntil([&] { return replies >= 4; });
    // Echo's fourth answer has arrived by now; the pauses and waitIdle let the runtime finish its
    // remaining calls and the list lay out and paint before the window is grabbed.
    QTest::qWait(400);
    ctl.waitIdle();
    QTest::qWait(200);

    const QPixmap shot = window->grab();
    if (!shot.save(output, "PNG")) {
        std::fprintf(stderr, "chat_window_shot: cannot write %s\n", qPrintable(output));
        return 1;
    }
    std::printf("%s: %dx%d, %d answers\n", qPrintable(output), shot.width(), shot.height(),
                replies);
    VEKIM::ins()->release();
    // The window and manager are released before the hub logs out.
    hub->logout();
    return 0;
}
