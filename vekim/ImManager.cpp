#include "ImManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <msghub/MsgHub.h>

#include "ChatMessage.h"
#include "SessionForm.h"
#include "SessionPresenter.h"

namespace VEKIM {

IVekIM* ins() {
    return ImManager::ins();
}

}  // namespace VEKIM

namespace {

// How long handing due receipts to the hub may take before the event loop
// gets control back.
constexpr qint64 kReceiptTurnMs = 10;

QString compactText(const QJsonObject& json) {
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

}  // namespace

ImManager* ImManager::ins() {
    static ImManager manager;
    return &manager;
}

ImManager::ImManager() {
    // The manager outlives the application object, but widgets must not: the
    // window goes while the application is being torn down.
    qAddPostRoutine(&ImManager::releaseBeforeAppExit);
    // The launcher shuts the hub down once the event loop has ended: what is
    // due goes out before.
    if (QCoreApplication::instance()) {
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                [this] { sendDueReceipts(); });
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

void ImManager::sendReadReceipts(const QString& sessionId, bool remote) {
    sendDueReceipts();
    const QStringList texts = receivedBySession.value(sessionId);
    for (const QString& text : texts) {
        MsgHub::ins()->sendMsgReceipt(text, remote);
    }
}

void ImManager::setSessionValue(const QString& sessionId, int value) {
    if (presenter_) {
        presenter_->setSessionValue(sessionId, value);
    }
}

bool ImManager::hasWaitingMessages() const {
    SessionForm* window = presenter_ ? presenter_->window() : nullptr;
    return !dueReceipts.isEmpty() || (window && window->hasWaitingWork());
}

void ImManager::sendDueReceipts() {
    sendDueReceipts(0);
}

void ImManager::sendDueReceipts(qint64 budgetMs) {
    QElapsedTimer spent;
    spent.start();
    while (!dueReceipts.isEmpty()) {
        if (budgetMs > 0 && spent.elapsed() >= budgetMs) {
            scheduleDueReceipts();
            return;
        }
        const DueReceipt receipt = dueReceipts.dequeue();
        MsgHub::ins()->sendMsgReceipt(receipt.data, receipt.remote);
    }
}

void ImManager::scheduleDueReceipts() {
    if (receiptsScheduled) {
        return;
    }
    receiptsScheduled = true;
    QTimer::singleShot(0, this, [this] {
        receiptsScheduled = false;
        sendDueReceipts(kReceiptTurnMs);
    });
}

// Every notification is handled as it arrives: what it decides (whether a
// message is kept for receipts, which page it goes to, whether its receipt
// goes out) is decided by the window as it is at that moment. Only the work
// itself may follow a little later, in order: bubbles onto their page (see
// ChatPageQueue) and receipts to the hub (see dueReceipts).
void ImManager::onMsgHubNotify(IMNotify notify, QString data, bool isCrossProc) {
    // Kept alive for the whole notification, whatever happens to the window.
    const QSharedPointer<SessionPresenter> presenter = presenter_;
    if (!presenter) {
        return;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(data.toUtf8());
    if (!doc.isObject()) {
        return;
    }
    const QJsonObject json = doc.object();
    MsgHub* hub = MsgHub::ins();
    switch (notify) {
        case IMNotify::SessionMsgs: {
            sendDueReceipts();
            const QJsonArray content = json.value(QLatin1String("content")).toArray();
            for (const QJsonValue& element : content) {
                const QJsonObject message = element.toObject();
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
            break;
        }
        case IMNotify::MsgReadState: {
            const QJsonDocument msg =
                QJsonDocument::fromJson(json.value(QLatin1String("msg")).toString().toUtf8());
            if (msg.isNull()) {
                break;
            }
            const QJsonObject message = msg.object();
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
            receivedBySession[message.talkId].append(data);
            if (presenter->isCurrentSession(message.talkId) && presenter->claimReceipt(message)) {
                dueReceipts.enqueue({data, isCrossProc});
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
