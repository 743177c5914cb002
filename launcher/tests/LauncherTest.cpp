/*
 * Checks the launcher inside the test process. startUp must prepare the application, write the log
 * into the data folder and show the login form. The event loop must outlive its windows. The style
 * sheet must be read as UTF-8, or come back empty.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include "AppkitMgr.h"
#include "HttpSet.h"
#include "Launcher.h"
#include "LogMgr.h"
#include "ResourceCache.h"

namespace {

// Hidden windows are skipped, so forms that earlier cases hid do not count.
QWidget* visibleWindowNamed(const QString& name) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == name && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

TEST(Launcher, StartUpPreparesTheApplicationAndShowsTheLoginForm) {
    QTemporaryDir home;
    // A fresh HOME puts the log in a new data folder. Setting the current folder to it shows that
    // startUp moves to the program's folder.
    qputenv("HOME", home.path().toLocal8Bit());
    QDir::setCurrent(home.path());
    const QString appDir = QCoreApplication::applicationDirPath();

    Launcher launcher;
    launcher.startUp();

    EXPECT_EQ(QDir::currentPath(), appDir);
    EXPECT_FALSE(qApp->styleSheet().isEmpty());
    EXPECT_EQ(qApp->styleSheet(), Launcher::styleSheet(appDir));
    EXPECT_EQ(MIRO::HttpGet(MIRO::Environment), QStringLiteral("2"));
    EXPECT_TRUE(AppkitMgr::GetInstance()->isRequested());
    EXPECT_TRUE(ResourceCache::GetInstance()->isEmojiCached());
    EXPECT_TRUE(ResourceCache::GetInstance()->isGiftCached());

    // The log goes to the local data folder, the components' start with it.
    const QString log = LogMgr::GetInstance()->logFilePath();
    EXPECT_TRUE(log.startsWith(
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/"))
        << log.toStdString();
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("update component started"));
    EXPECT_TRUE(text.contains("audio component started"));

    QWidget* form = visibleWindowNamed(QStringLiteral("LoginForm"));
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(launcher.loggedIn());
    // Hidden so later cases do not find the form still showing.
    form->hide();
}

TEST(Launcher, ClosingAllWindowsDoesNotEndTheEventLoop) {
    Launcher launcher;
    QWidget window;
    window.show();
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    // Closing every window at 10 ms emits lastWindowClosed once. The loop then runs until the exit
    // at 300 ms, and the result 7 shows that the exit is what ended it.
    QTimer::singleShot(10, qApp, &QApplication::closeAllWindows);
    // Only an explicit end ends the loop.
    QTimer::singleShot(300, qApp, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(launcher.runEventLoop(), 7);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(lastClosed.count(), 1);
}

TEST(Launcher, TheStyleSheetIsReadAsUtf8OrLeftEmpty) {
    QTemporaryDir appDir;
    // With no sheet file under the folder the result is empty.
    EXPECT_TRUE(Launcher::styleSheet(appDir.path()).isEmpty());

    QDir(appDir.path()).mkpath(QStringLiteral("resource/qss"));
    QFile file(appDir.filePath(QStringLiteral("resource/qss/miro.qss")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The non-ASCII letter shows the file is decoded as UTF-8; any other decoding would not
    // compare equal.
    const QString sheet = QStringLiteral("/* K\u00e4the */ QLabel { color: #3EC4FF; }\n");
    file.write(sheet.toUtf8());
    file.close();
    EXPECT_EQ(Launcher::styleSheet(appDir.path()), sheet);

    // The program's own sheet lies beside it.
    const QString installed = Launcher::styleSheet(QCoreApplication::applicationDirPath());
    // The sheet installed beside the test binary is recognized by a selector it holds.
    EXPECT_TRUE(installed.contains(QStringLiteral("QPushButton#h30_r15_main_color")));
}

}  // namespace
