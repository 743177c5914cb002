#include "RoomPage.h"

#include <QCoreApplication>
#include <QUrl>

RoomPage::RoomPage(qint64 roomId, const QString& name, QWidget* parent)
    : PageHost(parent), roomId_(roomId), name_(name) {}

QString RoomPage::urlFor(qint64 roomId, const QString& name) {
    QUrl url = QUrl::fromLocalFile(QCoreApplication::applicationDirPath() +
                                   QStringLiteral("/resource/pages/room.html"));
    // Every character but the unreserved ones encoded: the page reads the
    // query as a form would.
    url.setQuery(QStringLiteral("room=%1&name=%2")
                     .arg(roomId)
                     .arg(QString::fromLatin1(QUrl::toPercentEncoding(name))));
    return url.toString(QUrl::FullyEncoded);
}

void RoomPage::open() {
    load(urlFor(roomId_, name_));
}
