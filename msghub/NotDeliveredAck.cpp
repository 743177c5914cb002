/*
 * Builds a compact JSON object holding the talk account, the message id, kCode as result code and
 * a zero time tag.
 */
#include "NotDeliveredAck.h"

#include <QJsonDocument>
#include <QJsonObject>

QString NotDeliveredAck::text(const QString& toAccount, const QString& clientMsgId) {
    // Without a message id no object is built; the empty QString is returned.
    if (clientMsgId.isEmpty()) {
        return QString();
    }
    QJsonObject ack;
    ack.insert(QStringLiteral("talk_id_"), toAccount);
    ack.insert(QStringLiteral("msg_id_"), clientMsgId);
    ack.insert(QStringLiteral("rescode_"), kCode);
    ack.insert(QStringLiteral("msg_timetag_"), 0);
    return QString::fromUtf8(QJsonDocument(ack).toJson(QJsonDocument::Compact));
}
