#include "Launcher.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <modhub/ModHub.h>
#include <msghub/MsgHub.h>
#include <talkglue/INimChatroom.h>
#include <vekcef/VekCef.h>
#include <vekim/IVekIM.h>

#include "AppKeyTable.h"
#include "AppkitMgr.h"
#include "CrashDump.h"
#include "HttpSet.h"
#include "LogMgr.h"
#include "ResourceCache.h"
#include "ShowLoginForm.h"
#include "platform/PrivateFolder.h"
#include "platform/windows.h"

void* Launcher::instance_ = nullptr;

int Launcher::run(int& argc, char** argv) {
    SetUnhandledExceptionFilter(&CrashDump::writer);

    // The browser starts further copies of this program for its own work; such
    // a copy has finished once init returns.
    if (VEKCEF::init() >= 0) {
        return 0;
    }

    HANDLE instance = CreateMutexA(nullptr, TRUE, kInstanceMutexName);
    const DWORD error = GetLastError();
    if (!instance) {
        // Without the mutex nothing keeps a second instance out; starting
        // anyway could run two against one user's data.
        std::string reason;
        platform::PrivateFolder::path(&reason);
        qCritical("single instance: no mutex (error %u) %s", unsigned(error), reason.c_str());
        return -1;
    }
    if (error == ERROR_ALREADY_EXISTS) {
        CloseHandle(instance);
        return -1;
    }
    instance_ = instance;

    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication app(argc, argv);
    startUp();
    runEventLoop();
    shutDown();
    return 0;
}

void Launcher::startUp() {
    LogMgr::GetInstance()->InitLog(
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
    StartComponent();
    const QString appDir = QCoreApplication::applicationDirPath();
    QDir::setCurrent(appDir);
    qApp->setStyleSheet(styleSheet(appDir));
    MIRO::HttpSet(MIRO::Environment, QStringLiteral("2"));
    AppkitMgr::GetInstance()->RequestAppKit();
    ResourceCache::GetInstance()->CacheEmoji();
    ResourceCache::GetInstance()->CacheGift();
    ShowLoginForm([this](int env) { handOff(env); });
}

int Launcher::runEventLoop() {
    // The login form and the windows after it come and go; the loop is ended
    // by whoever decides the program is done.
    QApplication::setQuitOnLastWindowClosed(false);
    return QApplication::exec();
}

void Launcher::handOff(int env) {
    if (loggedIn_) {
        return;
    }
    const QString appKey = AppKeyTable::key(env);
    if (appKey.isEmpty()) {
        qCritical("login hand-off: no environment %d", env);
        return;
    }
    MIRO::HttpSet(MIRO::Environment, QString::number(env));
    // A client that fails to start does not stop the rest of the hand-off.
    MsgHub::ins()->initNIM(appKey);
    MsgHub::ins()->initIPC(true);
    QNIM::insChatroom()->init();
    VEKIM::ins()->init();
    loggedIn_ = true;
}

void Launcher::shutDown() {
    if (loggedIn_) {
        QNIM::insChatroom()->cleanup();
        MsgHub::ins()->quit();
        VEKIM::ins()->release();
    }
    VEKCEF::quit();
}

QString Launcher::styleSheet(const QString& appDir) {
    QFile file(appDir + QStringLiteral("/resource/") + QStringLiteral("qss/miro.qss"));
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}
