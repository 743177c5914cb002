#include "Ring.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

namespace {

// Qt plays sound effects through a PulseAudio (or PipeWire) server and warns
// on every player it cannot connect. Look for a server first, so that a
// machine without sound (a build server, a headless session) stays quiet.
bool soundServerReachable() {
    if (!qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        return true;
    }
    QStringList sockets{QStringLiteral("/run/pulse/native"),
                        QStringLiteral("/var/run/pulse/native")};
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        sockets.prepend(runtime + QStringLiteral("/pulse/native"));
    }
    for (const QString& socket : sockets) {
        if (QFileInfo::exists(socket)) {
            return true;
        }
    }
    return false;
}

QString soundFile() {
    return QCoreApplication::applicationDirPath() +
           QStringLiteral("/resource/main/new_message.wav");
}

}  // namespace

Ring::Ring() {
    if (soundServerReachable()) {
        effect = std::make_unique<QSoundEffect>();
    }
}

Ring::~Ring() {
    if (effect) {
        effect->stop();
    }
}

void Ring::play() {
    if (!effect) {
        return;
    }
    effect->stop();
    // The file is looked up afresh on every call; a missing one is silence.
    const QString path = soundFile();
    if (!QFileInfo(path).isFile()) {
        return;
    }
    effect->setSource(QUrl::fromLocalFile(path));
    effect->play();
}
