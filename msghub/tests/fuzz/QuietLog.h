#pragma once

#include <QtGlobal>

// The channels log each frame they drop; a fuzz run drops a great many, and
// the lines would only slow it down.
inline void silenceQtLog() {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}
