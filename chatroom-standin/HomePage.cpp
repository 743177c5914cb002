#include "HomePage.h"

#include <QApplication>
#include <QUrl>

#include <vekim/IVekIM.h>

#include "ChatroomUi.h"
#include "HomePageWindow.h"
#include "WindowPlaces.h"

void HomePage::attachToPrivateChat() {
    static int latest = 0;
    const int mine = ++latest;
    VEKIM::ins()->setHomePageHandler([mine](QString uid) {
        if (mine == latest) {
            show(uid);
        }
    });
}

QString HomePage::urlFor(const QString& uid, const QString& account) {
    QUrl url = QUrl::fromLocalFile(QCoreApplication::applicationDirPath() +
                                   QStringLiteral("/resource/pages/home.html"));
    // Every character but the unreserved ones encoded: the page reads the
    // query as a form would, where even "+" has a meaning.
    QString query = QStringLiteral("uid=") + QString::fromLatin1(QUrl::toPercentEncoding(uid));
    if (!account.isEmpty()) {
        query +=
            QStringLiteral("&account=") + QString::fromLatin1(QUrl::toPercentEncoding(account));
    }
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

QString HomePage::titleFor(const QString& uid, const QString& account) {
    return (account.isEmpty() ? QStringLiteral("用户 ") + uid : account) +
           QStringLiteral(" 的主页");
}

HomePageWindow* HomePage::windowOf(const QString& uid) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<HomePageWindow*>(widget);
        // A closed window waits for its deletion hidden: it counts no more.
        if (window && window->uid() == uid && !window->isHidden()) {
            return window;
        }
    }
    return nullptr;
}

HomePageWindow* HomePage::show(const QString& uid) {
    HomePageWindow* window = windowOf(uid);
    if (!window) {
        ChatroomUi* ui = ChatroomUi::ins();
        window = new HomePageWindow(uid, ui->accountOf(uid));
        QObject::connect(window, &HomePageWindow::chatRequested, ui, &ChatroomUi::openChat);
        QObject::connect(window, &HomePageWindow::pageShown, ui, &ChatroomUi::homePageShown);
        // Beside the chat it came from, off the other pages and windows.
        WindowPlaces::placeBesideChat(window, {"HomePageWindow", "ContactsWindow", "RoomWindow"});
    }
    window->present();
    return window;
}
