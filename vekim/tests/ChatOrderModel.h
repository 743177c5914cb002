#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include "IMNotify.h"

// What the private-chat window shows and sends when every hub notification
// and every user action is handled in full the moment it happens: the
// reference that a window spreading its work over turns is held to. It is
// told each notification right after the manager got it, and each action of
// the user, and keeps per chat page the changes in the order they were due.
class ChatOrderModel {
public:
    // One bubble as the model expects to see it.
    struct Bubble {
        QString id;
        bool own = false;
        qint64 time = 0;
        bool noReadTime = false;
        QString mark;  // "sent", "read", "failed" or "" (a peer's message)
        bool failed = false;
    };

    explicit ChatOrderModel(QString ownAccount) : own(std::move(ownAccount)) {}

    // The window's side.
    void openSession(const QString& id);
    void sendOwn(const QString& clientMsgId, qint64 time);
    void selectSession(const QString& id);
    // Returns false when the window closed itself with it.
    bool closeSession(const QString& id);
    void releaseWindow();
    void setSessionValue(const QString& id, int value);
    // The hub's side.
    void notified(IMNotify notify, const QString& data);

    bool hasWindow() const { return window; }
    QString current() const { return currentId; }
    QStringList rows() const { return rowIds; }
    // Every receipt that must have gone out, by client message id, in order.
    QStringList receipts() const { return receiptIds; }
    int readStateQueries() const { return queries; }
    // The bubbles of the page of `id` once every change due has been made, or
    // after only its first `adds` bubbles were added (-1: all of them).
    QVector<Bubble> page(const QString& id, int adds = -1) const;
    // The client message ids of the user's own messages sent so far.
    QStringList ownSent() const { return sentIds; }

private:
    struct Change {
        enum Kind { AddNew, AddHistory, Update, ReadTime, Value } kind;
        Bubble bubble;        // AddNew, AddHistory
        QString id;           // Update
        bool sent = false;    // Update
        bool read = false;    // Update
        qint64 readTime = 0;  // ReadTime
        bool validTime = false;
        int value = 0;  // Value
    };

    void addTo(const QString& pageId, Change change);
    // A bubble goes onto its page unless the page has that message already.
    void addBubble(const QString& pageId, const Change& change);
    // Whether the receipt of a message is due: not when it has gone out from
    // its page already.
    bool claimReceipt(const QString& pageId, const QString& clientMsgId);
    QString pageFor(const QString& fromId, const QString& toAccount) const;

    const QString own;
    bool window = false;
    QString currentId;
    QStringList rowIds;
    QMap<QString, QVector<Change>> changes;  // per open page
    // Per open page: the messages it has, and those whose receipt went out.
    QMap<QString, QSet<QString>> messagesOn;
    QMap<QString, QSet<QString>> receiptsOn;
    QMap<QString, QStringList> stored;  // received per session
    QStringList receiptIds;
    QStringList sentIds;
    int queries = 0;
};
