#pragma once

#include <QJsonObject>
#include <QString>

// The window's own record of one IM message, read from the IM runtime's message
// JSON. A member the JSON lacks reads as empty or 0.
struct ChatMessage {
    ChatMessage() = default;
    explicit ChatMessage(const QJsonObject& json);

    // The attachment as a JSON object; false when it is not one.
    bool attachment(QJsonObject* object) const;

    int toType = 0;       // session type
    QString toAccount;    // receiver's account id
    QString fromId;       // sender's account id
    qint64 time = 0;      // ms since the epoch
    QString msgBody;      // text of a text message
    int msgType = 0;      // 0 text, 100 custom; others are not shown
    QString msgAttach;    // attachment, itself a JSON text
    QString clientMsgId;  // the key of the message's bubble on its page
    QString localResPath;
    QString talkId;  // session id: the peer's account id
    QString resId;
    int logStatus = 0;
    int logSubStatus = 0;
    QString serverExt;  // the message extension, a JSON text
    int fromClientType = 0;
    QString fromDeviceId;
    QString fromNick;
    qint64 serverMsgId = 0;
};
