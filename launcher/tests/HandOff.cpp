#include "HandOff.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUuid>

#include <msghub/IPCProxy.h>
#include <msghub/MsgHub.h>

#include "HttpSet.h"
#include "platform/PrivateFolder.h"

QString HandOff::journalPath() {
    // The static folder lives until the process ends, and the path is fixed at the first call, so
    // every case reads the same file.
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("journal.jsonl"));
    return path;
}

QList<QJsonObject> HandOff::journal() {
    QList<QJsonObject> entries;
    QFile file(journalPath());
    if (file.open(QIODevice::ReadOnly)) {
        // Lines that are not JSON objects, such as the empty text after the final newline, are
        // skipped.
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QJsonDocument entry = QJsonDocument::fromJson(line);
            if (entry.isObject()) {
                entries << entry.object();
            }
        }
    }
    return entries;
}

void HandOff::SetUpTestSuite() {
    // Set before any case runs, because the runtimes read the journal's place only once.
    qputenv("NIM_STANDIN_JOURNAL", journalPath().toLocal8Bit());
}

void HandOff::SetUp() {
    // The process id plus 12 characters of a fresh UUID, so cases and concurrently running test
    // programs do not share a socket.
    socketName_ = QStringLiteral("corvala-launcher-test-%1-%2")
                      .arg(QCoreApplication::applicationPid())
                      .arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    MsgHub::ins()->ipcProxy()->setSocketName(socketName_);
    // The journal's length at the start of the case; newCalls skips everything before it.
    journalStart_ = journal().size();
    // Every case starts from environment 2, so a change made by a hand-off can be seen.
    MIRO::HttpSet(MIRO::Environment, QStringLiteral("2"));
}

QList<QJsonObject> HandOff::newCalls() const {
    return journal().mid(journalStart_);
}

QStringList HandOff::newFunctions() const {
    QStringList names;
    for (const QJsonObject& call : newCalls()) {
        names << call.value("fn").toString();
    }
    return names;
}

QStringList HandOff::initKeys() const {
    QStringList keys;
    for (const QJsonObject& call : newCalls()) {
        if (call.value("fn").toString() == QLatin1String("nim_client_init")) {
            // The third argument of the init call is the settings as JSON text; its app_key is
            // what the client was started with.
            const QByteArray settings = call.value("args").toArray().at(2).toString().toUtf8();
            keys << QJsonDocument::fromJson(settings).object().value("app_key").toString();
        }
    }
    return keys;
}

bool HandOff::connectPeer(QLocalSocket& peer) const {
    // The hub's socket lives in the user's private folder.
    peer.connectToServer(
        QString::fromStdString(platform::PrivateFolder::pathOf(socketName_.toStdString())));
    // Fails if the hub does not accept within three seconds.
    return peer.waitForConnected(3000);
}
