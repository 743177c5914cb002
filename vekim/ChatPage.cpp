#include "ChatPage.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "BubbleList.h"
#include "MessageItem.h"
#include "MessageItemPresenter.h"

namespace {

// Data role of a bubble's row: the message time in milliseconds, 0 when unknown.
constexpr int kTimeRole = Qt::UserRole + 1;
// Data role of a time line's row: its time text.
constexpr int kSeparatorRole = Qt::UserRole + 2;
// Data role of a bubble's row: its time text.
constexpr int kTimeTextRole = Qt::UserRole + 3;

bool isSeparator(const QListWidgetItem* row) {
    return row->data(kSeparatorRole).isValid();
}

QString timeTextOf(const QListWidgetItem* row) {
    return row->data(kTimeTextRole).toString();
}

QWidget* makeSeparator(const QString& timeText) {
    auto* separator = new QWidget;
    auto* layout = new QVBoxLayout(separator);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addSpacing(10);
    auto* label = new QLabel(timeText);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return separator;
}

// What tells a message from another under one client message id, kept short:
// the content goes in as a digest.
QByteArray messageKey(const QString& clientMsgId, const QString& fromId, const QString& content) {
    QByteArray key = clientMsgId.toUtf8();
    key += '\0';
    key += fromId.toUtf8();
    key += '\0';
    key += QCryptographicHash::hash(content.toUtf8(), QCryptographicHash::Sha1);
    return key;
}

}  // namespace

// The read states of bubbles let go are stored once the page has let none go
// for a while (a burst is over), or once this many wait; a few at a time, one
// transaction each, a turn of the event loop apart: a save waits for the disk,
// which on a busy machine takes tens of milliseconds.
constexpr int kMostDroppedStates = 500;
constexpr int kDroppedStatesQuietMs = 1000;
constexpr int kDroppedStatesAtOnce = 100;

ChatPage::ChatPage(bool remote)
    : QWidget(nullptr), remote(remote), list(new BubbleList), earlierNote(new QLabel) {
    setFixedSize(550, 350);
    list->setViewMode(QListView::ListMode);
    list->setMovement(QListView::Static);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    // The list and its scroll bar inside the page, between the margins.
    list->setFixedWidth(550 - 2 * 4);
    droppedStatesTimer.setSingleShot(true);
    connect(&droppedStatesTimer, &QTimer::timeout, this, &ChatPage::saveSomeDroppedStates);
    earlierNote->setText(earlierNotShownText());
    earlierNote->setAlignment(Qt::AlignCenter);
    earlierNote->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(earlierNote);
    layout->addWidget(list);
}

// The window switches pages by hiding one and showing another, and Qt then
// turns painting off and on again for every widget of every page, bubbles
// included. A hidden page keeps painting off for its bubbles, which Qt then
// passes over: a switch costs what the pages shown and hidden hold, not what
// all of them hold.
void ChatPage::showEvent(QShowEvent* event) {
    list->viewport()->setUpdatesEnabled(true);
    QWidget::showEvent(event);
}

void ChatPage::hideEvent(QHideEvent* event) {
    list->viewport()->setUpdatesEnabled(false);
    QWidget::hideEvent(event);
}

QString ChatPage::earlierNotShownText() {
    return QStringLiteral("（更早的消息未显示）");
}

void ChatPage::setSession(QString sessionId, QString peerUid, QString peerName, QString peerAvatar,
                          QString ownAccount, QString ownAvatar) {
    sessionId_ = sessionId;
    this->peerUid = peerUid;
    this->peerName = peerName;
    this->peerAvatar = peerAvatar;
    this->ownAccount = ownAccount;
    this->ownAvatar = ownAvatar;
}

MessageItem* ChatPage::addMessage(QString clientMsgId, QString senderUid, QString fromId,
                                  QString text, QString timeText, bool isSticker, bool isNew,
                                  qint64 msgTime) {
    const bool own = fromId == ownAccount;
    learnPeerUid(fromId, senderUid);
    if (!isNew && wouldGoAtOnce(msgTime)) {
        // A bubble made only to go again at once: its state (not read, as
        // every new bubble's) is kept as that of any bubble let go.
        droppedStates.append({clientMsgId, false});
        earlierNote->show();
        saveDroppedStatesSoon();
        return nullptr;
    }

    auto* bubble = new MessageItem;
    // Built where it will live, so that its widgets are polished once, under
    // the styles they keep, and not again when the bubble moves into its row.
    bubble->setParent(list->viewport());
    bubble->setMessage(clientMsgId, senderUid, own ? ownAvatar : peerAvatar, text, isSticker,
                       timeText, sessionValue != 0, !own);
    bubble->setSendState(false);

    // The page keeps its messages in the order of their times. A message of
    // now goes to the bottom; a message of the history goes directly above
    // the first bubble whose message is not older, and to the top when every
    // one is: history arrives newest first, and may come after newer messages
    // have arrived as new.
    int at = list->count();
    if (!isNew) {
        for (int i = 0; i < list->count(); ++i) {
            const QVariant time = list->item(i)->data(kTimeRole);
            if (time.isValid() && time.toLongLong() >= msgTime) {
                at = i;
                break;
            }
        }
    }
    // A time line stands directly above each bubble whose time text differs
    // from that of the bubble above it (the first bubble's, from an empty
    // text). Time lines only ever stand directly above a bubble, so the rows
    // around `at` tell the bubbles the new one comes between.
    int lineAt = -1;
    int aboveAt = at - 1;
    if (aboveAt >= 0 && isSeparator(list->item(aboveAt))) {
        lineAt = aboveAt--;
    }
    const QString above = aboveAt >= 0 ? timeTextOf(list->item(aboveAt)) : QString();
    const bool hasBelow = at < list->count();
    const QString below = hasBelow ? timeTextOf(list->item(at)) : QString();
    const bool lineForNew = timeText != above;
    const bool lineForBelow = hasBelow && below != timeText;
    if (lineAt != -1) {
        // The bubble below keeps its line, or the new one, of the same time
        // text, takes it over.
        at = lineForBelow ? lineAt : lineAt + 1;
    }
    const bool newLine = lineForNew && (lineAt == -1 || lineForBelow);
    if (newLine) {
        insertSeparator(at++, timeText);
    }
    auto* row = new QListWidgetItem;
    row->setData(kTimeRole, msgTime);
    row->setData(kTimeTextRole, timeText);
    list->insertItem(at, row);
    list->setItemWidget(row, bubble);
    row->setSizeHint(bubble->size());
    list->holdRowWidget(row);
    if (lineAt == -1 && lineForBelow) {
        insertSeparator(at + 1, below);
    }

    ++bubbleCount;
    keepNewest();

    scrollSoon();
    return bubble;
}

void ChatPage::insertSeparator(int at, const QString& timeText) {
    QWidget* separator = makeSeparator(timeText);
    auto* row = new QListWidgetItem;
    row->setData(kSeparatorRole, timeText);
    list->insertItem(at, row);
    list->setItemWidget(row, separator);
    row->setSizeHint(separator->size());
    list->holdRowWidget(row);
}

bool ChatPage::wouldGoAtOnce(qint64 msgTime) const {
    if (bubbleCount < kMostBubbles) {
        return false;
    }
    for (int row = 0; row < list->count(); ++row) {
        if (qobject_cast<MessageItem*>(list->itemWidget(list->item(row)))) {
            return msgTime <= list->item(row)->data(kTimeRole).toLongLong();
        }
    }
    return false;
}

void ChatPage::keepNewest() {
    while (bubbleCount > kMostBubbles) {
        // The oldest bubble, below nothing but time lines.
        int row = 0;
        MessageItem* bubble = nullptr;
        for (; row < list->count() && !bubble; ++row) {
            bubble = qobject_cast<MessageItem*>(list->itemWidget(list->item(row)));
        }
        if (!bubble) {
            break;
        }
        --row;
        droppedStates.append({bubble->clientMsgId(), bubble->isRead()});
        // Gone now, within the time of the work that made it go, rather than
        // with many others in one later pass of the event loop.
        delete bubble;
        delete list->takeItem(row);
        --bubbleCount;
        // The time line of the bubble's group (the last line above it) stays
        // while the group has a bubble below; any other line above goes.
        const bool groupGoesOn = row < list->count() && !isSeparator(list->item(row));
        const int linesGoing = groupGoesOn ? row - 1 : row;
        for (int i = 0; i < linesGoing; ++i) {
            delete list->takeItem(0);
        }
        earlierNote->show();
    }
    saveDroppedStatesSoon();
}

void ChatPage::saveDroppedStatesSoon() {
    if (droppedStates.size() >= kMostDroppedStates) {
        droppedStatesTimer.start(0);
    } else if (!droppedStates.isEmpty()) {
        droppedStatesTimer.start(kDroppedStatesQuietMs);
    }
}

void ChatPage::saveSomeDroppedStates() {
    const int some = qMin(kDroppedStatesAtOnce, droppedStates.size());
    MessageItemPresenter::saveReadStates(sessionId_, droppedStates.mid(0, some));
    droppedStates.remove(0, some);
    if (!droppedStates.isEmpty()) {
        droppedStatesTimer.start(0);
    }
}

void ChatPage::saveDroppedStates() {
    droppedStatesTimer.stop();
    MessageItemPresenter::saveReadStates(sessionId_, droppedStates);
    droppedStates.clear();
}

void ChatPage::learnPeerUid(const QString& fromId, const QString& senderUid) {
    if (fromId != ownAccount && peerUid.isEmpty() && !senderUid.isEmpty()) {
        peerUid = senderUid;
    }
}

bool ChatPage::noteOnce(Noted& noted, const QString& clientMsgId, const QString& fromId,
                        const QString& content, qint64 time) {
    const QByteArray key = messageKey(clientMsgId, fromId, content);
    if (noted.sentHere.contains(key)) {
        return false;
    }
    if (time == 0) {
        if (noted.untimed.contains(key)) {
            return false;
        }
        noted.sentHere.insert(key);
        return true;
    }
    QByteArray timedKey = key;
    timedKey += '\0';
    timedKey += QByteArray::number(time);
    if (noted.timed.contains(timedKey)) {
        return false;
    }
    noted.timed.insert(timedKey);
    noted.untimed.insert(key);
    return true;
}

bool ChatPage::noteMessage(const QString& clientMsgId, const QString& fromId, const QString& text,
                           bool isSticker, qint64 time) {
    const QString content = QLatin1Char(isSticker ? 's' : 't') + text;
    return noteOnce(messages, clientMsgId, fromId, content, time);
}

bool ChatPage::noteReceipt(const QString& clientMsgId, const QString& fromId,
                           const QString& content, qint64 time) {
    return noteOnce(receipts, clientMsgId, fromId, content, time);
}

// Scrolling lays the list out, and a list lays out all its rows each time: a
// burst of messages is therefore scrolled to the bottom, and laid out, once,
// when control is back in the event loop.
void ChatPage::scrollSoon() {
    if (scrollPending) {
        return;
    }
    scrollPending = true;
    QTimer::singleShot(0, this, [this] {
        scrollPending = false;
        list->scrollToBottom();
    });
}

void ChatPage::updateMessageState(QString clientMsgId, bool sent, bool read) {
    for (int i = 0; i < list->count(); ++i) {
        auto* bubble = qobject_cast<MessageItem*>(list->itemWidget(list->item(i)));
        if (!bubble || bubble->clientMsgId() != clientMsgId) {
            continue;
        }
        if (sent) {
            bubble->setSendState(true);
        } else {
            bubble->markSendFailed();
        }
        if (read) {
            bubble->markRead();
        }
        return;
    }
}

void ChatPage::markReadUpTo(QString timestamp) {
    bool valid = false;
    const qint64 readTime = timestamp.toLongLong(&valid);
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* row = list->item(i);
        auto* bubble = qobject_cast<MessageItem*>(list->itemWidget(row));
        if (!bubble || bubble->noReadTime() != 0 || bubble->isRead()) {
            continue;
        }
        if (remote) {
            bubble->markRead();
            continue;
        }
        // Only a bubble whose message time is known can be placed before the
        // peer's read time.
        const qint64 msgTime = row->data(kTimeRole).toLongLong();
        if (valid && msgTime > 0 && msgTime <= readTime) {
            bubble->markRead();
        }
    }
}

void ChatPage::saveStates() {
    for (int i = 0; i < list->count(); ++i) {
        auto* bubble = qobject_cast<MessageItem*>(list->itemWidget(list->item(i)));
        if (bubble) {
            droppedStates.append({bubble->clientMsgId(), bubble->isRead()});
        }
    }
    saveDroppedStates();
}
