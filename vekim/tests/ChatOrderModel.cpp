/*
 * Models what a private-chat window should show, so a test can compare the real window against it.
 * Window actions (openSession, sendOwn, selectSession, closeSession, setSessionValue) and hub
 * notifications (notified) append Change records to a per-page list. Per-page identity sets decide
 * whether a message is new and whether its receipt is due. page() later folds one page's changes,
 * in order, into bubbles: each added bubble is placed by its Place, then updates, read times and
 * values apply to the bubbles already there. Pages exist only after openSession, so earlier
 * deliveries add no bubbles; receipts for this process collect in localReceipts through receipt().
 */
#include "ChatOrderModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <tuple>

#include "ChatPage.h"

namespace {

// A missing or non-string key gives an empty string.
QString textOf(const QJsonObject& json, const char* key) {
    return json.value(QLatin1String(key)).toString();
}

// The time arrives as a JSON double and is truncated; a missing time gives 0.
qint64 timeOf(const QJsonObject& json) {
    return static_cast<qint64>(json.value(QLatin1String("time")).toDouble());
}

QString unsupported() {
    return QStringLiteral("暂不支持的消息，请在手机上查看");
}

// A message as one message: its id, sender and content, with its time or not.
QString identity(const QString& id, const QString& from, const QString& content) {
    // NUL separators keep fields from running together: id "a" from "bc" differs from id "ab" from
    // "c".
    return id + QChar(0) + from + QChar(0) + content;
}

// Uses the same separator, so a timed key is its untimed key plus the time.
QString timed(const QString& untimed, qint64 time) {
    return untimed + QChar(0) + QString::number(time);
}

// Where a bubble stands: by time; among one time, history above what came
// as new; then in the order each came.
using Place = std::tuple<qint64, int, qint64>;

}  // namespace

// Builds the identity exactly as deliver does. There is no page when the session was never opened,
// and a message shown() rejects never counts as shown.
bool ChatOrderModel::shows(const QString& pageId, const QJsonObject& message) const {
    const auto page = pages.find(pageId);
    QString text;
    bool sticker = false;
    if (page == pages.end() || !shown(message, &text, &sticker)) {
        return false;
    }
    const QString untimed = identity(textOf(message, "client_msg_id"), textOf(message, "from_id"),
                                     (sticker ? "s" : "t") + text);
    // sentHere holds only untimed keys, so an own message matches whatever time its echo carries.
    return page->sentHere.contains(untimed) ||
           page->shown.contains(timed(untimed, timeOf(message)));
}

// msg_type 0 shows its body, any type other than 0 and 100 shows the unsupported text, and type
// 100 is decoded from msg_attach. *sticker is reset first so every path leaves it set; *text is
// left untouched when false is returned.
bool ChatOrderModel::shown(const QJsonObject& message, QString* text, bool* sticker) {
    *sticker = false;
    const int type = message.value(QLatin1String("msg_type")).toInt();
    if (type == 0) {
        *text = textOf(message, "msg_body");
        return true;
    }
    if (type != 100) {
        *text = unsupported();
        return true;
    }
    const QJsonDocument attach = QJsonDocument::fromJson(textOf(message, "msg_attach").toUtf8());
    // Invalid JSON or an array such as "[5]" shows nothing.
    if (!attach.isObject()) {
        return false;
    }
    const QJsonValue kind = attach.object().value(QLatin1String("type"));
    // The custom type may come as a number or a string, so 3 and "3" both give 3; a non-numeric
    // string gives 0, which falls to unsupported.
    const int custom = kind.isString() ? kind.toString().toInt() : kind.toInt();
    const QJsonObject data = attach.object().value(QLatin1String("data")).toObject();
    if (custom == 600) {
        return false;
    }
    // A sticker's text is catalog/chartlet, e.g. "lt" and "lt002" give "lt/lt002"; custom types
    // 104, 105 and 114 show data.msg.
    if (custom == 3) {
        *sticker = true;
        *text = textOf(data, "catalog") + "/" + textOf(data, "chartlet");
    } else if (custom == 104 || custom == 105 || custom == 114) {
        *text = textOf(data, "msg");
    } else {
        *text = unsupported();
    }
    return true;
}

// Reopening a known row only makes it current and keeps its changes and remote flag; new rows go
// to the end.
void ChatOrderModel::openSession(const QString& id, bool remote) {
    window = true;
    if (!rowIds.contains(id)) {
        rowIds << id;
        pages[id] = Page();
        pages[id].remote = remote;
    }
    currentId = id;
}

void ChatOrderModel::sendOwn(const QString& clientMsgId, const QString& text, bool sticker,
                             qint64 time) {
    // Applies to the current page; with none the send is ignored.
    Page* page = pages.contains(currentId) ? &pages[currentId] : nullptr;
    if (!page) {
        return;
    }
    Change change;
    change.bubble.id = clientMsgId;
    change.bubble.own = true;
    change.bubble.time = time;
    change.bubble.sticker = sticker;
    change.bubble.text = text;
    // Takes a positive order from the shared counter, like live messages, so it stands below
    // history of the same time.
    change.order = static_cast<qint64>(arrivals++);
    // Uses the own account as sender, so it matches the echo delivered from that account.
    const QString untimed = identity(clientMsgId, own, (sticker ? "s" : "t") + text);
    // Not yet timed by the IM service: the same as any delivery of it.
    if (page->shownUntimed.contains(untimed) || page->sentHere.contains(untimed)) {
        return;
    }
    // The Change keeps its default kind, Add.
    page->sentHere.insert(untimed);
    page->changes.append(change);
}

// Counts a receipt for every id ever stored for the session, duplicates included, since stored is
// never cleared. An unopened id counts as not remote.
void ChatOrderModel::selectSession(const QString& id) {
    currentId = id;
    const bool remote = pages.contains(id) && pages[id].remote;
    for (const QString& received : stored.value(id)) {
        receipt(received, remote);
    }
}

// Closing the last row releases the window; otherwise the first remaining row is selected, with
// its receipts.
bool ChatOrderModel::closeSession(const QString& id) {
    pages.remove(id);
    rowIds.removeAll(id);
    if (rowIds.isEmpty()) {
        releaseWindow();
        return false;
    }
    selectSession(rowIds.first());
    return true;
}

// stored, localReceipts, localQueries and arrivals survive, so receipts and ordering keep counting
// across a reopened window.
void ChatOrderModel::releaseWindow() {
    window = false;
    rowIds.clear();
    pages.clear();
    currentId.clear();
}

// page() reads the latest Value before each Add to set that bubble's noReadTime.
void ChatOrderModel::setSessionValue(const QString& id, int value) {
    if (pages.contains(id)) {
        Change change;
        change.kind = Change::Value;
        change.value = value;
        pages[id].changes.append(change);
    }
}

void ChatOrderModel::notified(IMNotify notify, const QString& data, bool crossProc) {
    const QJsonDocument doc = QJsonDocument::fromJson(data.toUtf8());
    // Without a window nothing is recorded, not even the stored ids used by selectSession.
    if (!window || !doc.isObject()) {
        return;
    }
    const QJsonObject json = doc.object();
    // A message delivered: its bubble unless its page shows it already, its
    // receipt when due unless it went out from its page already.
    auto deliver = [this, crossProc](const QJsonObject& message, bool history, bool receiptDue) {
        const QString id = textOf(message, "client_msg_id");
        const QString from = textOf(message, "from_id");
        // The sender is tried first, then the recipient, so an own echo sent to a peer lands on
        // that peer's page.
        Page* page = pageFor(from, textOf(message, "to_accid"));
        QString text;
        bool sticker = false;
        if (page && shown(message, &text, &sticker)) {
            Change change;
            change.bubble.id = id;
            change.bubble.own = from == own;
            change.bubble.time = timeOf(message);
            change.bubble.sticker = sticker;
            change.bubble.text = text;
            change.history = history;
            // History gets decreasing negative orders. An answer lists m5 before m4 at one time,
            // so m5 gets -10 and m4 -11, and m4 stands above m5 in written order.
            change.order =
                history ? -static_cast<qint64>(arrivals++) : static_cast<qint64>(arrivals++);
            const QString untimed = identity(id, from, (sticker ? "s" : "t") + text);
            const QString key = timed(untimed, change.bubble.time);
            // Both sets are filled so that later deliveries, sendOwn and shows() all see the
            // message.
            if (!page->sentHere.contains(untimed) && !page->shown.contains(key)) {
                page->shown.insert(key);
                page->shownUntimed.insert(untimed);
                page->changes.append(change);
            }
        }
        if (!receiptDue) {
            return;
        }
        // The receipt key uses the raw type, body and attach, so messages that show nothing still
        // deduplicate by content.
        const QString content =
            QStringLiteral("%1 %2 %3")
                .arg(message.value(QLatin1String("msg_type")).toInt())
                .arg(textOf(message, "msg_body"), textOf(message, "msg_attach"));
        const QString key = timed(identity(id, from, content), timeOf(message));
        // With no page there is no deduplication: every delivery counts.
        if (page && page->receipted.contains(key)) {
            return;
        }
        if (page) {
            page->receipted.insert(key);
        }
        receipt(id, crossProc);
    };
    switch (notify) {
        case IMNotify::SessionMsgs:
            // Every history element may get a receipt, and each local element counts one
            // read-state query.
            for (const QJsonValue& element : json.value(QLatin1String("content")).toArray()) {
                deliver(element.toObject(), true, true);
                if (!crossProc) {
                    ++localQueries;
                }
            }
            break;
        case IMNotify::MsgReceived: {
            const QString talkId = textOf(json, "talk_id");
            // Recorded before delivery, even for repeated ids, so selectSession receipts each
            // delivery again.
            stored[talkId] << textOf(json, "client_msg_id");
            deliver(json, false, talkId == currentId);
            break;
        }
        case IMNotify::MsgReadState: {
            // The read state carries the message as a JSON string inside "msg"; its talk_id picks
            // the page.
            const QJsonDocument msg = QJsonDocument::fromJson(textOf(json, "msg").toUtf8());
            const QString session = textOf(msg.object(), "talk_id");
            if (msg.isNull() || !pages.contains(session)) {
                break;
            }
            Change change;
            change.kind = Change::Update;
            change.id = textOf(msg.object(), "client_msg_id");
            // sent is always true here, so a read answer also clears a failed mark.
            change.sent = true;
            change.read = json.value(QLatin1String("isReaded")).toBool();
            pages[session].changes.append(change);
            break;
        }
        case IMNotify::SendAck: {
            const QString session = textOf(json, "talk_id_");
            if (!pages.contains(session)) {
                break;
            }
            Change change;
            change.kind = Change::Update;
            change.id = textOf(json, "msg_id_");
            // Only rescode 200 counts as sent; anything else marks the bubble failed.
            change.sent = json.value(QLatin1String("rescode_")).toInt() == 200;
            pages[session].changes.append(change);
            break;
        }
        case IMNotify::ReadStatusChanged: {
            const QString session = textOf(json, "sessionId");
            if (!pages.contains(session)) {
                break;
            }
            Change change;
            change.kind = Change::ReadTime;
            // A non-numeric timestamp leaves validTime false, so only remote pages get marked.
            change.readTime = textOf(json, "timestamp").toLongLong(&change.validTime);
            pages[session].changes.append(change);
            break;
        }
        default:
            break;
    }
}

// With adds >= 0, folding stops on reaching the (adds+1)th Add, so changes after the last counted
// Add still apply.
QVector<ChatOrderModel::Bubble> ChatOrderModel::page(const QString& id, int adds) const {
    QVector<Bubble> list;
    QVector<Place> places;
    const auto found = pages.find(id);
    if (found == pages.end()) {
        return list;
    }
    const bool remote = found->remote;
    int value = 0;
    int added = 0;
    for (const Change& change : found->changes) {
        switch (change.kind) {
            case Change::Add: {
                if (adds >= 0 && added == adds) {
                    return list;
                }
                ++added;
                Bubble bubble = change.bubble;
                // A nonzero value from the latest Value change exempts this bubble from read-time
                // marks, not from read answers.
                bubble.noReadTime = value != 0;
                bubble.mark = bubble.own ? QStringLiteral("sent") : QString();
                // upper_bound puts a bubble after any with an equal Place. With one time t, a
                // history bubble (t,0,-3) goes above a live one (t,1,7).
                const Place place{bubble.time, change.history ? 0 : 1, change.order};
                const int at = static_cast<int>(
                    std::upper_bound(places.begin(), places.end(), place) - places.begin());
                places.insert(at, place);
                list.insert(at, bubble);
                // A page keeps its newest bubbles.
                if (list.size() > ChatPage::kMostBubbles) {
                    // The oldest by Place is dropped, and later updates can no longer reach it.
                    list.removeFirst();
                    places.removeFirst();
                }
                break;
            }
            case Change::Update:
                for (Bubble& bubble : list) {
                    if (bubble.id != change.id) {
                        continue;
                    }
                    if (bubble.own) {
                        // A failure overrides read. A later successful send restores "sent", and a
                        // read answer then applies only if the bubble is not failed.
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
                    // Only the first bubble with the id is touched.
                    break;
                }
                break;
            case Change::ReadTime:
                for (Bubble& bubble : list) {
                    // Remote pages mark every own bubble; otherwise the time must be valid,
                    // positive and no later than the read time.
                    const bool upTo = remote || (change.validTime && bubble.time > 0 &&
                                                 bubble.time <= change.readTime);
                    if (bubble.own && !bubble.noReadTime && bubble.mark != "read" &&
                        !bubble.failed && upTo) {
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

ChatOrderModel::Page* ChatOrderModel::pageFor(const QString& fromId, const QString& toAccount) {
    if (pages.contains(fromId)) {
        return &pages[fromId];
    }
    return pages.contains(toAccount) ? &pages[toAccount] : nullptr;
}

// Only receipts for this process are recorded; those marked remote are dropped.
void ChatOrderModel::receipt(const QString& id, bool remote) {
    if (!remote) {
        localReceipts << id;
    }
}
