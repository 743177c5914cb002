#include "ImManager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QEvent>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QtConcurrent>

#include <msghub/MsgHub.h>

#include <jsonread/JsonReader.h>
#include "ChatMessage.h"
#include "SessionForm.h"
#include "SessionPresenter.h"

namespace VEKIM {

IVekIM* ins() {
    return ImManager::ins();
}

}  // namespace VEKIM

namespace {

// How long one turn of the work that follows over turns (receipts, a
// history) may take before the event loop gets control back: well within a
// frame, which the page's own work and painting share.
constexpr qint64 kTurnMs = 4;

// Reading JSON takes time and memory that grow with the text: 1 MiB of the
// costliest JSON (numbers) takes about 35 ms. A notification up to this many
// characters is read on the GUI thread as its turn comes; a longer one (a
// long message of a peer, a history answer of many messages) on a thread of
// its own as soon as it arrives, while what comes after it waits.
constexpr int kLongestReadHere = 64 * 1024;
// The longest notification read at all, in bytes of UTF-8, and its deepest
// nesting: room for a history answer of a hundred thousand messages, or a
// message of a few megabytes whose bubble then shows its first part. A longer
// one is dropped, and the log says so.
constexpr std::size_t kLongestNotification = 32u << 20;

// What a receipt needs of a received message: which message it is, in which
// session, from whom and when. The rest (body, attachment, extensions) may be
// megabytes and is kept by the IM runtime's own log.
const char* const kReceiptKeys[] = {"client_msg_id", "from_client_type", "from_device_id",
                                    "from_id",       "log_status",       "log_sub_status",
                                    "msg_type",      "server_msg_id",    "talk_id",
                                    "time",          "to_accid",         "to_type"};
// No id of a real message comes near this; a longer member is left out.
constexpr int kLongestReceiptMember = 1024;

QString compactText(const QJsonObject& json) {
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

QByteArray receiptText(const QJsonObject& message) {
    QJsonObject kept;
    for (const char* key : kReceiptKeys) {
        const QJsonValue value = message.value(QLatin1String(key));
        if (!value.isUndefined() &&
            !(value.isString() && value.toString().size() > kLongestReceiptMember)) {
            kept.insert(QLatin1String(key), value);
        }
    }
    return QJsonDocument(kept).toJson(QJsonDocument::Compact);
}

bool turnSpent(const QElapsedTimer* spent) {
    return spent && spent->elapsed() >= kTurnMs;
}

}  // namespace

ImManager* ImManager::ins() {
    static ImManager manager;
    return &manager;
}

ImManager::ImManager() {
    reading.setMaxThreadCount(1);
    // The manager outlives the application object, but widgets must not: the
    // window goes while the application is being torn down.
    qAddPostRoutine(&ImManager::releaseBeforeAppExit);
    // The launcher shuts the hub down once the event loop has ended: what is
    // due goes out before.
    if (QCoreApplication::instance()) {
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                [this] { runWork(nullptr, false); });
    }
}

ImManager::~ImManager() = default;

void ImManager::releaseBeforeAppExit() {
    ins()->release();
    // A window that closed itself a moment ago is still waiting to be deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ImManager::init() {
    connect(MsgHub::ins(), "2messageNotify(IMNotify, const QString&, bool)", this,
            "1onMsgHubNotify(IMNotify, const QString&, bool)");
}

void ImManager::release() {
    sendDueReceipts();
    presenter_.reset();
}

void ImManager::openSession(QString peerUid, QString peerAccount, QString peerName,
                            QString peerAvatar, QString ownUid, QString ownAccount,
                            QString ownAvatar, bool inProcess) {
    // A new page asks for its history.
    sendDueReceipts();
    if (!presenter_) {
        presenter_.reset(new SessionPresenter);
    }
    // Kept alive for the call, whatever the window does meanwhile.
    const QSharedPointer<SessionPresenter> presenter = presenter_;
    presenter->openSession(peerUid, peerAccount, peerName, peerAvatar, ownUid, ownAccount,
                           ownAvatar, !inProcess);
}

void ImManager::setHomePageHandler(std::function<void(QString)> handler) {
    if (!presenter_ || !handler) {
        return;
    }
    connect(presenter_.data(), &SessionPresenter::sig_showHomePage, this,
            [handler](QString senderUid) { handler(senderUid); });
}

void ImManager::reserved(qint32) {}

void ImManager::playRing() {
    ring.play();
}

bool ImManager::isSessionOpen(const QString& sessionId) {
    return presenter_ && presenter_->hasSession(sessionId);
}

QStringList ImManager::receivedIn(const QString& sessionId) const {
    QStringList texts;
    for (const QByteArray& text : receivedBySession.value(sessionId)) {
        texts << QString::fromUtf8(text);
    }
    return texts;
}

void ImManager::sendReadReceipts(const QString& sessionId, bool remote) {
    takeInWaiting();
    // The texts as they are now, shared with the map until it changes.
    const QVector<QByteArray> texts = receivedBySession.value(sessionId);
    if (texts.isEmpty()) {
        return;
    }
    // After what an older click still has to send, over turns: the hub gets
    // the receipts in the order they were asked for, and the click returns
    // within a turn however many there are.
    dueReceipts.enqueue({texts, 0, remote});
    runTurn();
}

void ImManager::setSessionValue(const QString& sessionId, int value) {
    sendDueReceipts();
    if (presenter_) {
        presenter_->setSessionValue(sessionId, value);
    }
}

bool ImManager::hasWaitingMessages() const {
    SessionForm* window = presenter_ ? presenter_->window() : nullptr;
    return !dueReceipts.isEmpty() || !histories.isEmpty() || !waitingNotifications.isEmpty() ||
           (window && window->hasWaitingWork());
}

void ImManager::takeInWaiting() {
    if (!histories.isEmpty() || !waitingNotifications.isEmpty()) {
        runWork(nullptr, true);
    }
}

void ImManager::sendDueReceipts() {
    runWork(nullptr, true);
}

bool ImManager::runWork(const QElapsedTimer* spent, bool history) {
    for (;;) {
        if (!dueReceipts.isEmpty()) {
            DueReceipts& due = dueReceipts.head();
            if (due.next >= due.texts.size()) {
                dueReceipts.dequeue();
                continue;
            }
            if (turnSpent(spent)) {
                return false;
            }
            const QByteArray text = due.texts.at(due.next++);
            const bool remote = due.remote;
            MsgHub::ins()->sendMsgReceipt(QString::fromUtf8(text), remote);
            continue;
        }
        // A history is taken in once every receipt decided before is out.
        if (!history || (histories.isEmpty() && waitingNotifications.isEmpty())) {
            return true;
        }
        if (turnSpent(spent)) {
            return false;
        }
        if (histories.isEmpty()) {
            // One still being read has not arrived yet, as far as the window
            // is concerned, nor has what came after it: its reading thread
            // starts the next turn when it is done.
            if (waitingNotifications.head().longText &&
                !waitingNotifications.head().read.isFinished()) {
                return true;
            }
            const WaitingNotification waiting = waitingNotifications.dequeue();
            handle(waiting.notify,
                   waiting.longText ? waiting.read.result() : readText(waiting.data),
                   waiting.isCrossProc);
            continue;
        }
        HistoryBatch& batch = histories.head();
        if (batch.next >= batch.content.size()) {
            histories.dequeue();
            continue;
        }
        const QJsonObject message = batch.content.at(batch.next++).toObject();
        takeHistoryMessage(message, batch.isCrossProc);
    }
}

void ImManager::runTurn() {
    QElapsedTimer spent;
    spent.start();
    if (!runWork(&spent, true)) {
        scheduleDueReceipts();
    }
}

void ImManager::scheduleDueReceipts() {
    if (receiptsScheduled) {
        return;
    }
    receiptsScheduled = true;
    QTimer::singleShot(0, this, [this] {
        receiptsScheduled = false;
        runTurn();
    });
}

// Every notification is handled as it arrives (or, while a history is being
// taken in, right after that history, as if it had arrived then): what it
// decides (whether a message is kept for receipts, which page it goes to,
// whether its receipt goes out) is decided by the window as it is at that
// moment. Only the work itself may follow a little later, in order: bubbles
// onto their page (see ChatPageQueue) and receipts to the hub (see
// dueReceipts).
void ImManager::onMsgHubNotify(IMNotify notify, QString data, bool isCrossProc) {
    if (!presenter_) {
        return;
    }
    WaitingNotification waiting{notify, data, isCrossProc, false, QFuture<ReadText>()};
    if (data.size() > kLongestReadHere) {
        readElsewhere(waiting);
    }
    if (!histories.isEmpty() || !waitingNotifications.isEmpty() || waiting.longText) {
        waitingNotifications.enqueue(waiting);
        return;
    }
    handle(notify, readText(data), isCrossProc);
    if (!histories.isEmpty()) {
        runTurn();
    }
}

ImManager::ReadText ImManager::readText(const QString& data) {
    ReadText text;
    text.ok = jsonread::JsonReader(kLongestNotification).readObject(data.toUtf8(), text.json);
    return text;
}

void ImManager::readElsewhere(WaitingNotification& waiting) {
    const QString data = waiting.data;
    waiting.data.clear();
    waiting.longText = true;
    waiting.read = QtConcurrent::run(&reading, [data] {
        ReadText text = readText(data);
        if (!text.ok) {
            qWarning() << "IM: a notification of" << data.size()
                       << "characters is no JSON object that can be read; dropped.";
        }
        return text;
    });
    auto* watcher = new QFutureWatcher<ReadText>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        runTurn();
    });
    watcher->setFuture(waiting.read);
}

void ImManager::handle(IMNotify notify, const ReadText& text, bool isCrossProc) {
    // Kept alive for the whole notification, whatever happens to the window.
    const QSharedPointer<SessionPresenter> presenter = presenter_;
    if (!presenter || !text.ok) {
        return;
    }
    const QJsonObject& json = text.json;
    switch (notify) {
        case IMNotify::SessionMsgs: {
            // Taken in over turns, message by message (takeHistoryMessage),
            // after the receipts decided before.
            histories.enqueue({json.value(QLatin1String("content")).toArray(), 0, isCrossProc});
            break;
        }
        case IMNotify::MsgReadState: {
            QJsonObject message;
            if (!jsonread::JsonReader().readObject(
                    json.value(QLatin1String("msg")).toString().toUtf8(), message)) {
                break;
            }
            presenter->updateMessageState(message.value(QLatin1String("talk_id")).toString(),
                                          message.value(QLatin1String("client_msg_id")).toString(),
                                          true, json.value(QLatin1String("isReaded")).toBool());
            break;
        }
        case IMNotify::SendAck: {
            const bool success = json.value(QLatin1String("rescode_")).toInt() == 200;
            presenter->updateMessageState(json.value(QLatin1String("talk_id_")).toString(),
                                          json.value(QLatin1String("msg_id_")).toString(), success,
                                          false);
            break;
        }
        case IMNotify::MsgReceived: {
            const ChatMessage message(json);
            presenter->addMessage(message, true);
            const QByteArray kept = receiptText(json);
            receivedBySession[message.talkId].append(kept);
            if (presenter->isCurrentSession(message.talkId) && presenter->claimReceipt(message)) {
                dueReceipts.enqueue({{kept}, 0, isCrossProc});
                scheduleDueReceipts();
            }
            break;
        }
        case IMNotify::ReadStatusChanged:
            presenter->readStatusChanged(json.value(QLatin1String("sessionId")).toString(),
                                         json.value(QLatin1String("timestamp")).toString());
            break;
        case IMNotify::SessionList:
        case IMNotify::SingleMsg:
        case IMNotify::PeerNotify4:
        case IMNotify::KickedOut:
            break;
    }
}

void ImManager::takeHistoryMessage(const QJsonObject& message, bool isCrossProc) {
    const QSharedPointer<SessionPresenter> presenter = presenter_;
    if (!presenter) {
        return;
    }
    MsgHub* hub = MsgHub::ins();
    const QString text = compactText(message);
    const ChatMessage chatMessage(message);
    presenter->addMessage(chatMessage, false);
    // The message may have arrived as new as well, before its
    // history: one bubble and one receipt, whichever came first.
    if (presenter->claimReceipt(chatMessage)) {
        hub->sendMsgReceipt(text, isCrossProc);
    }
    hub->queryMsgReadedState(text, isCrossProc);
}
