#pragma once

#include <QDir>
#include <QFile>
#include <QStandardPaths>

// What every test and benchmark program sets up before its application
// object: Qt's test folders, and the private runtime folder Qt wants, which
// CI, running without a login session, does not have.
inline void prepareTestEnvironment() {
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtimeDir = QDir::tempPath() + "/corvala-runtime-" + qgetenv("USER");
        QDir().mkpath(runtimeDir);
        QFile::setPermissions(runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtimeDir.toLocal8Bit());
    }
    QStandardPaths::setTestModeEnabled(true);
}
