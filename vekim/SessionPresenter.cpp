#include "SessionPresenter.h"

#include <jsonread/JsonReader.h>
#include <QDateTime>
#include <QJsonObject>

#include <msghub/MsgHub.h>

#include "EmojiCatalog.h"
#include "SessionForm.h"

namespace {

const int kTextMsg = 0;
const int kCustomMsg = 100;
// Custom message types: a sticker, three kinds whose "data" carries a text,
// and one that is never shown.
const int kStickerAttach = 3;
const int kTextAttaches[] = {104, 105, 114};
const int kHiddenAttach = 600;
// The longest attachment that is read, in characters: what a bubble shows of
// one is a short text or a sticker's name. Reading a longer one could hold the
// window for as long as its sender likes; it is taken for one that does not
// read.
const int kLongestAttach = 64 * 1024;

QString unsupportedText() {
    return QStringLiteral("暂不支持的消息，请在手机上查看");
}

// The "type" of a custom attachment, given as a number or as its decimal text.
int attachType(const QJsonObject& attach) {
    const QJsonValue type = attach.value(QLatin1String("type"));
    if (type.isString()) {
        return type.toString().toInt(nullptr, 10);
    }
    return type.toInt();
}

// The window goes when its presenter does. When it closes itself (from one of
// its own buttons) it is still inside that button's handler, so it is destroyed
// once control is back in the event loop.
void destroyWindow(SessionForm* window) {
    if (window->isClosingItself()) {
        window->deleteLater();
    } else {
        delete window;
    }
}

}  // namespace

SessionPresenter::SessionPresenter() = default;

SessionPresenter::~SessionPresenter() = default;

void SessionPresenter::openSession(QString peerUid, QString peerAccount, QString peerName,
                                   QString peerAvatar, QString ownUid, QString ownAccount,
                                   QString ownAvatar, bool remote) {
    if (!window_) {
        window_ = QSharedPointer<SessionForm>(new SessionForm, &destroyWindow);
        window_->setPresenter(this);
    }
    if (window_->pageIndex(peerAccount) == -1) {
        MsgHub::ins()->querySessionMsg(peerAccount, remote);
    } else {
        window_->showNormal();
        window_->activateWindow();
    }
    window_->openSession(peerUid, peerAccount, peerName, peerAvatar, ownUid, ownAccount, ownAvatar,
                         remote);
}

bool SessionPresenter::bubbleContent(const ChatMessage& message, QString* text, bool* isSticker) {
    *isSticker = false;
    if (message.msgType == kTextMsg) {
        *text = message.msgBody;
        return true;
    }
    if (message.msgType != kCustomMsg) {
        *text = unsupportedText();
        return true;
    }
    QJsonObject attach;
    if (message.msgAttach.size() > kLongestAttach || !message.attachment(&attach)) {
        return false;
    }
    const int type = attachType(attach);
    if (type == kHiddenAttach) {
        return false;
    }
    const QJsonObject data = attach.value(QLatin1String("data")).toObject();
    if (type == kStickerAttach) {
        *text = stickerPath(data.value(QLatin1String("catalog")).toString(),
                            data.value(QLatin1String("chartlet")).toString());
        *isSticker = !text->isEmpty();
        if (!*isSticker) {
            *text = unsupportedText();
        }
        return true;
    }
    for (int textType : kTextAttaches) {
        if (type == textType) {
            *text = data.value(QLatin1String("msg")).toString();
            return true;
        }
    }
    *text = unsupportedText();
    return true;
}

void SessionPresenter::addMessage(const ChatMessage& message, bool isNew) {
    QString text;
    bool isSticker = false;
    if (!window_ || !bubbleContent(message, &text, &isSticker)) {
        return;
    }
    const QString timeText =
        QDateTime::fromMSecsSinceEpoch(message.time).toString(QStringLiteral("MM-dd hh:mm"));
    const QString senderUid = jsonread::JsonReader()
                                  .object(message.serverExt.toUtf8())
                                  .value(QLatin1String("uid"))
                                  .toString();
    window_->addMessage(message.clientMsgId, senderUid, message.fromId, message.toAccount, text,
                        timeText, isSticker, isNew, message.time);
}

bool SessionPresenter::claimReceipt(const ChatMessage& message) {
    // The same message delivered twice has the same content; another one
    // under its id may differ in any part of it.
    const QString content =
        QStringLiteral("%1 %2 ").arg(message.msgType).arg(message.msgBody.size()) +
        message.msgBody + message.msgAttach;
    return !window_ || window_->noteReceipt(message.clientMsgId, message.fromId, message.toAccount,
                                            content, message.time);
}

bool SessionPresenter::hasSession(QString id) const {
    return window_ && window_->pageIndex(id) != -1;
}

bool SessionPresenter::isCurrentSession(QString id) const {
    return window_ && window_->currentSessionId() == id;
}

void SessionPresenter::updateMessageState(QString sessionId, const QString& clientMsgId, bool sent,
                                          bool read) {
    if (window_) {
        window_->updateMessageState(sessionId, clientMsgId, sent, read);
    }
}

void SessionPresenter::readStatusChanged(QString sessionId, const QString& timestamp) {
    if (window_) {
        window_->markRead(sessionId, timestamp);
    }
}

void SessionPresenter::setSessionValue(const QString& sessionId, int value) {
    if (window_) {
        window_->setSessionValue(sessionId, value);
    }
}

void SessionPresenter::showHomePage(const QString& uid) {
    emit sig_showHomePage(uid);
}
