#pragma once

#include <QObject>
#include <QPair>
#include <QString>
#include <QVector>

class MessageItem;

// Keeps, per session, whether the peer has read each message: one key-value
// table per session ("Session" + session id), keyed by client message id, with
// 1 for read and 0 for not read.
class MessageItemPresenter : public QObject {
public:
    explicit MessageItemPresenter(MessageItem* item);

    // Whether the session's table holds a state for the message.
    bool hasReadState(QString sessionId, QString clientMsgId);
    // True only when the stored state is "read".
    bool readState(QString sessionId, QString clientMsgId);
    // Stores the state; false when the store could not write it. The stored
    // state is replaced in one transaction: a kill leaves the old or the new
    // one, never none.
    bool saveReadState(QString sessionId, QString clientMsgId, bool read);

    // The read states of many messages of a session, (client message id,
    // read) in order: each one whose stored state is missing or differs is
    // stored as saveReadState does, all in one transaction.
    static bool saveReadStates(const QString& sessionId,
                               const QVector<QPair<QString, bool>>& states);

private:
    // The bubble this presenter serves; the read states themselves are keyed
    // by session and message, so nothing reads it yet.
    [[maybe_unused]] MessageItem* item;
};
