#include "ImManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include "ChatMessage.h"
#include "MsgHub.h"
#include "SessionPresenter.h"

namespace VEKIM {

IVekIM* ins() {
    return ImManager::ins();
}

}  // namespace VEKIM

namespace {

// How long one turn of putting received messages onto the window may take
// before the event loop gets control back: a burst of messages is spread
// over turns, so that the window keeps answering while it fills. Between two
// turns the window lays out and paints its pages, which takes longer the
// more a page holds; a turn therefore lasts half as long as that took, within
// these bounds, so that a long page still spends a good part of a burst on
// the messages themselves.
constexpr qint64 kShortestTurnMs = 10;
constexpr qint64 kLongestTurnMs = 20;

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
    pendingReceived.clear();
}

void ImManager::openSession(QString peerUid, QString peerAccount, QString peerName,
                            QString peerAvatar, QString ownUid, QString ownAccount,
                            QString ownAvatar, bool inProcess) {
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
    deliverReceived();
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

void ImManager::onMsgHubNotify(IMNotify notify, QString data, bool isCrossProc) {
    // Kept alive for the whole notification, whatever happens to the window.
    const QSharedPointer<SessionPresenter> presenter = presenter_;
    if (!presenter) {
        return;
    }
    if (notify == IMNotify::MsgReceived) {
        pendingReceived.enqueue({data, isCrossProc});
        if (deliveryScheduled) {
            return;  // a burst being spread over turns: read when its turn comes
        }
        // A message goes onto the window at once, and so do the ones that
        // follow it before control is back in the event loop, until they have
        // taken a turn's time; the rest of such a burst waits for turns.
        if (!sinceLoop.isValid()) {
            sinceLoop.start();
            QTimer::singleShot(0, this, [this] { sinceLoop.invalidate(); });
        }
        if (sinceLoop.elapsed() < kShortestTurnMs) {
            deliverReceived();
        } else {
            scheduleDelivery();
        }
        return;
    }
    // Whatever follows may concern a message received before it.
    deliverReceived();
    const QJsonDocument doc = QJsonDocument::fromJson(data.toUtf8());
    if (!doc.isObject()) {
        return;
    }
    const QJsonObject json = doc.object();
    MsgHub* hub = MsgHub::ins();
    switch (notify) {
        case IMNotify::SessionMsgs: {
            const QJsonArray content = json.value(QLatin1String("content")).toArray();
            for (const QJsonValue& element : content) {
                const QJsonObject message = element.toObject();
                const QString text = compactText(message);
                presenter->addMessage(ChatMessage(message), false);
                hub->sendMsgReceipt(text, isCrossProc);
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
        case IMNotify::ReadStatusChanged:
            presenter->readStatusChanged(json.value(QLatin1String("sessionId")).toString(),
                                         json.value(QLatin1String("timestamp")).toString());
            break;
        case IMNotify::MsgReceived:  // waits in pendingReceived, handled above
        case IMNotify::SessionList:
        case IMNotify::SingleMsg:
        case IMNotify::PeerNotify4:
        case IMNotify::KickedOut:
            break;
    }
}

void ImManager::deliverReceived(qint64 budgetMs) {
    QElapsedTimer spent;
    spent.start();
    while (!pendingReceived.isEmpty()) {
        // Kept alive for the message, whatever happens to the window.
        const QSharedPointer<SessionPresenter> presenter = presenter_;
        if (!presenter) {
            pendingReceived.clear();
            return;
        }
        if (budgetMs > 0 && spent.elapsed() >= budgetMs) {
            scheduleDelivery();
            return;
        }
        const Received received = pendingReceived.dequeue();
        const QJsonDocument doc = QJsonDocument::fromJson(received.data.toUtf8());
        if (!doc.isObject()) {
            continue;
        }
        const ChatMessage message(doc.object());
        presenter->addMessage(message, true);
        receivedBySession[message.talkId].append(received.data);
        if (presenter->isCurrentSession(message.talkId)) {
            MsgHub::ins()->sendMsgReceipt(received.data, received.isCrossProc);
        }
    }
}

void ImManager::scheduleDelivery() {
    if (deliveryScheduled) {
        return;
    }
    deliveryScheduled = true;
    QTimer::singleShot(0, this, [this] {
        deliveryScheduled = false;
        const qint64 between = sinceLastTurn.isValid() ? sinceLastTurn.elapsed() : 0;
        deliverReceived(qBound(kShortestTurnMs, between / 2, kLongestTurnMs));
        sinceLastTurn.start();
    });
}
