#include "ChatOrderModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "ChatPage.h"

namespace {

QString textOf(const QJsonObject& json, const char* key) {
    return json.value(QLatin1String(key)).toString();
}

}  // namespace

void ChatOrderModel::openSession(const QString& id) {
    window = true;
    if (!rowIds.contains(id)) {
        rowIds << id;
        changes[id] = {};
        messagesOn[id] = {};
        receiptsOn[id] = {};
    }
    currentId = id;
}

void ChatOrderModel::sendOwn(const QString& clientMsgId, qint64 time) {
    sentIds << clientMsgId;
    Change change{Change::AddNew, {}, {}, false, false, 0, false, 0};
    change.bubble.id = clientMsgId;
    change.bubble.own = true;
    change.bubble.time = time;
    addBubble(currentId, change);
}

void ChatOrderModel::selectSession(const QString& id) {
    currentId = id;
    receiptIds += stored.value(id);
}

bool ChatOrderModel::closeSession(const QString& id) {
    changes.remove(id);
    messagesOn.remove(id);
    receiptsOn.remove(id);
    rowIds.removeAll(id);
    if (rowIds.isEmpty()) {
        releaseWindow();
        return false;
    }
    selectSession(rowIds.first());
    return true;
}

void ChatOrderModel::releaseWindow() {
    window = false;
    rowIds.clear();
    changes.clear();
    messagesOn.clear();
    receiptsOn.clear();
    currentId.clear();
}

void ChatOrderModel::setSessionValue(const QString& id, int value) {
    Change change{Change::Value, {}, {}, false, false, 0, false, value};
    addTo(id, change);
}

void ChatOrderModel::notified(IMNotify notify, const QString& data) {
    const QJsonDocument doc = QJsonDocument::fromJson(data.toUtf8());
    if (!window || !doc.isObject()) {
        return;
    }
    const QJsonObject json = doc.object();
    auto bubbleOf = [this](const QJsonObject& message, Change::Kind kind) {
        Change change{kind, {}, {}, false, false, 0, false, 0};
        change.bubble.id = textOf(message, "client_msg_id");
        change.bubble.own = textOf(message, "from_id") == own;
        change.bubble.time = static_cast<qint64>(message.value(QLatin1String("time")).toDouble());
        return change;
    };
    switch (notify) {
        case IMNotify::SessionMsgs:
            for (const QJsonValue& element : json.value(QLatin1String("content")).toArray()) {
                const QJsonObject message = element.toObject();
                const QString pageId =
                    pageFor(textOf(message, "from_id"), textOf(message, "to_accid"));
                addBubble(pageId, bubbleOf(message, Change::AddHistory));
                if (claimReceipt(pageId, textOf(message, "client_msg_id"))) {
                    receiptIds << textOf(message, "client_msg_id");
                }
                ++queries;
            }
            break;
        case IMNotify::MsgReceived: {
            const QString pageId = pageFor(textOf(json, "from_id"), textOf(json, "to_accid"));
            addBubble(pageId, bubbleOf(json, Change::AddNew));
            const QString talkId = textOf(json, "talk_id");
            stored[talkId] << textOf(json, "client_msg_id");
            if (talkId == currentId && claimReceipt(pageId, textOf(json, "client_msg_id"))) {
                receiptIds << textOf(json, "client_msg_id");
            }
            break;
        }
        case IMNotify::MsgReadState: {
            const QJsonDocument msg = QJsonDocument::fromJson(textOf(json, "msg").toUtf8());
            if (msg.isNull()) {
                break;
            }
            Change change{Change::Update,
                          {},
                          textOf(msg.object(), "client_msg_id"),
                          true,
                          json.value(QLatin1String("isReaded")).toBool(),
                          0,
                          false,
                          0};
            addTo(textOf(msg.object(), "talk_id"), change);
            break;
        }
        case IMNotify::SendAck: {
            Change change{Change::Update,
                          {},
                          textOf(json, "msg_id_"),
                          json.value(QLatin1String("rescode_")).toInt() == 200,
                          false,
                          0,
                          false,
                          0};
            addTo(textOf(json, "talk_id_"), change);
            break;
        }
        case IMNotify::ReadStatusChanged: {
            Change change{Change::ReadTime, {}, {}, false, false, 0, false, 0};
            change.readTime = textOf(json, "timestamp").toLongLong(&change.validTime);
            addTo(textOf(json, "sessionId"), change);
            break;
        }
        default:
            break;
    }
}

QVector<ChatOrderModel::Bubble> ChatOrderModel::page(const QString& id, int adds) const {
    QVector<Bubble> list;
    int value = 0;
    int added = 0;
    for (const Change& change : changes.value(id)) {
        switch (change.kind) {
            case Change::AddNew:
            case Change::AddHistory: {
                if (adds >= 0 && added == adds) {
                    return list;
                }
                ++added;
                Bubble bubble = change.bubble;
                bubble.noReadTime = value != 0;
                bubble.mark = bubble.own ? QStringLiteral("sent") : QString();
                if (change.kind == Change::AddNew) {
                    list.append(bubble);
                } else {
                    list.prepend(bubble);
                }
                // A page keeps its newest bubbles.
                if (list.size() > ChatPage::kMostBubbles) {
                    list.removeFirst();
                }
                break;
            }
            case Change::Update:
                for (Bubble& bubble : list) {
                    if (bubble.id != change.id) {
                        continue;
                    }
                    if (bubble.own) {
                        if (!change.sent) {
                            bubble.failed = true;
                            bubble.mark = QStringLiteral("failed");
                        } else if (bubble.failed) {
                            bubble.failed = false;
                            bubble.mark = QStringLiteral("sent");
                        }
                        if (change.read && !bubble.failed) {
                            bubble.mark = QStringLiteral("read");
                        }
                    }
                    break;
                }
                break;
            case Change::ReadTime:
                for (Bubble& bubble : list) {
                    if (bubble.own && !bubble.noReadTime && bubble.mark != "read" &&
                        !bubble.failed && change.validTime && bubble.time > 0 &&
                        bubble.time <= change.readTime) {
                        bubble.mark = QStringLiteral("read");
                    }
                }
                break;
            case Change::Value:
                value = change.value;
                break;
        }
    }
    return list;
}

void ChatOrderModel::addTo(const QString& pageId, Change change) {
    auto it = changes.find(pageId);
    if (it != changes.end()) {
        it->append(std::move(change));
    }
}

void ChatOrderModel::addBubble(const QString& pageId, const Change& change) {
    auto ids = messagesOn.find(pageId);
    if (ids == messagesOn.end()) {
        return;
    }
    const QString& id = change.bubble.id;
    if (!id.isEmpty() && ids->contains(id)) {
        return;
    }
    if (!id.isEmpty()) {
        ids->insert(id);
    }
    addTo(pageId, change);
}

bool ChatOrderModel::claimReceipt(const QString& pageId, const QString& clientMsgId) {
    auto ids = receiptsOn.find(pageId);
    if (ids == receiptsOn.end() || clientMsgId.isEmpty()) {
        return true;
    }
    if (ids->contains(clientMsgId)) {
        return false;
    }
    ids->insert(clientMsgId);
    return true;
}

QString ChatOrderModel::pageFor(const QString& fromId, const QString& toAccount) const {
    if (changes.contains(fromId)) {
        return fromId;
    }
    return changes.contains(toAccount) ? toAccount : QString();
}
