#pragma once

#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <msghub/IMNotify.h>

// What the private-chat window must show and send, written from what the
// window is for rather than from how it does it:
// - each page holds every message delivered to it (its history, what arrives
//   while it is open, what the user sends from it), each message once, in
//   the order of the messages' times;
// - a message is one message when its client message id, sender, content and
//   time are the same; any other message under a used id is one of its own;
// - receipts: one for each message of a history answer and one for a message
//   received in the chat shown, once per message over its deliveries, and
//   one for every message received in a chat each time the user selects it;
// - marks: send results and read answers reach the first bubble of their id,
//   read times mark the user's own messages read up to that time, or all of
//   them on a page whose session runs in the paired process.
// It is told each notification right after the manager got it, and each
// action of the user, and keeps per chat page the changes in the order they
// were due.
//
// Ordering holds for what the test delivers: live messages of a chat in the
// order of their times, each history answer listing what the chat's log held
// when it was opened, newest first. Among messages of one time, history
// stands above what came as new, and within each in the order it came.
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
        bool sticker = false;
        QString text;  // what a text bubble shows; for a sticker its catalog/name
    };

    explicit ChatOrderModel(QString ownAccount) : own(std::move(ownAccount)) {}

    // The window's side.
    void openSession(const QString& id, bool remote);
    void sendOwn(const QString& clientMsgId, const QString& text, bool sticker, qint64 time);
    void selectSession(const QString& id);
    // Returns false when the window closed itself with it.
    bool closeSession(const QString& id);
    void releaseWindow();
    void setSessionValue(const QString& id, int value);
    // The hub's side.
    void notified(IMNotify notify, const QString& data, bool crossProc);

    bool hasWindow() const { return window; }
    QString current() const { return currentId; }
    QStringList rows() const { return rowIds; }
    // Every receipt that must have gone to this process's IM client, by
    // client message id, in order (those for the paired process go there).
    QStringList receipts() const { return localReceipts; }
    int readStateQueries() const { return localQueries; }
    // The bubbles of the page of `id` once every change due has been made, or
    // after only its first `adds` bubbles were added (-1: all of them).
    QVector<Bubble> page(const QString& id, int adds = -1) const;

    // Whether the page of `pageId` shows that message already.
    bool shows(const QString& pageId, const QJsonObject& message) const;
    // What a bubble shows for a message: false when it shows nothing.
    static bool shown(const QJsonObject& message, QString* text, bool* sticker);

private:
    struct Change {
        enum Kind { Add, Update, ReadTime, Value } kind = Add;
        Bubble bubble;  // Add
        // Add: where the bubble stands among those of its time.
        bool history = false;
        qint64 order = 0;
        QString id;           // Update
        bool sent = false;    // Update
        bool read = false;    // Update
        qint64 readTime = 0;  // ReadTime
        bool validTime = false;
        int value = 0;  // Value
    };
    struct Page {
        bool remote = false;
        QVector<Change> changes;
        // Messages shown (with their time and without), and messages whose
        // receipt went out, by identity.
        QSet<QString> shown;
        QSet<QString> shownUntimed;
        QSet<QString> receipted;
        // The user's messages sent from here, by id, sender and content.
        QSet<QString> sentHere;
    };

    Page* pageFor(const QString& fromId, const QString& toAccount);
    void receipt(const QString& id, bool remote);

    const QString own;
    bool window = false;
    QString currentId;
    QStringList rowIds;
    QMap<QString, Page> pages;
    // Received per session, for the receipts sent when the chat is selected.
    QMap<QString, QStringList> stored;
    QStringList localReceipts;
    int localQueries = 0;
    quint64 arrivals = 0;
};
