#include "Launcher.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cstdio>
#include <cstring>
#include <string>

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
void* Launcher::dataLock_ = nullptr;

namespace {

// Paths go to the system as UTF-16 units, one per wchar_t.
std::wstring utf16Units(const QString& text) {
    std::wstring units;
    units.reserve(static_cast<size_t>(text.size()));
    for (QChar unit : text) {
        units += static_cast<wchar_t>(unit.unicode());
    }
    return units;
}

}  // namespace

int Launcher::run(int& argc, char** argv) {
    const QString data = dataFolder(argc > 0 ? argv[0] : nullptr);
    CrashDump::install(data);

    // The browser starts further copies of this program for its own work; such
    // a copy has finished once init returns.
    if (VEKCEF::init() >= 0) {
        return 0;
    }

    if (!takeInstance(data)) {
        return -1;
    }

    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication app(argc, argv);
    startUp();
    runEventLoop();
    qInfo("end: the event loop has ended, shutting down");
    shutDown();
    qInfo("end: shut down");
    return 0;
}

QString Launcher::dataFolder(const char* program) {
    if (QCoreApplication::instance() || !QCoreApplication::applicationName().isEmpty() ||
        !program) {
        return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    }
    // Until the application exists its name is unset; it will be the
    // program's file name, as Qt takes it from argv[0].
    const char* name = std::strrchr(program, '/');
    QCoreApplication::setApplicationName(QString::fromLocal8Bit(name ? name + 1 : program));
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // Unset again, so that the application takes its name as it always does.
    QCoreApplication::setApplicationName(QString());
    return folder;
}

bool Launcher::takeInstance(const QString& dataFolder) {
    HANDLE instance = CreateMutexA(nullptr, TRUE, kInstanceMutexName);
    const DWORD error = GetLastError();
    if (!instance) {
        // Without the mutex nothing keeps a second instance out; starting
        // anyway could run two against one user's data.
        refuse(dataFolder,
               QStringLiteral("single instance: no mutex (error %1): %2")
                   .arg(error)
                   .arg(QString::fromStdString(platform::PrivateFolder::lastFailure())));
        return false;
    }
    if (error == ERROR_ALREADY_EXISTS) {
        CloseHandle(instance);
        refuse(dataFolder, QStringLiteral("single instance: the program already runs for "
                                          "this user; this start ends"));
        return false;
    }
    // The mutex lives in the runtime folder, which a session without one
    // finds elsewhere: the data folder itself keeps out a second program
    // that would work on the same data.
    QDir().mkpath(dataFolder);
    HANDLE lock = CreateFileW(utf16Units(dataFolder).c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (lock == INVALID_HANDLE_VALUE) {
        const DWORD lockError = GetLastError();
        if (lockError == ERROR_SHARING_VIOLATION) {
            CloseHandle(instance);
            refuse(dataFolder,
                   QStringLiteral("single instance: another program runs on the data folder "
                                  "%1; this start ends")
                       .arg(dataFolder));
            return false;
        }
        // No data folder can be had: there is no data to share either.
        std::fprintf(stderr, "single instance: the data folder %s cannot be held (error %u)\n",
                     qUtf8Printable(dataFolder), unsigned(lockError));
        lock = nullptr;
    }
    instance_ = instance;
    dataLock_ = lock;
    return true;
}

void Launcher::refuse(const QString& dataFolder, const QString& why) {
    std::fprintf(stderr, "%s\n", qUtf8Printable(why));
    std::fflush(stderr);
    LogMgr* log = LogMgr::GetInstance();
    log->InitLog(dataFolder);
    if (!log->logFilePath().isEmpty()) {
        qCritical("%s", qUtf8Printable(why));
    }
    log->CloseLog();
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
    qInfo("login: handed over for environment %d", env);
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
