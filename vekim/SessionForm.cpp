#include "SessionForm.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <msghub/MsgHub.h>

#include "AvatarCache.h"
#include "AvatarView.h"
#include "ChatPage.h"
#include "CloseButton.h"
#include "EmojiCatalog.h"
#include "EmojiForm.h"
#include "IVekIM.h"
#include "ImManager.h"
#include "MinButton.h"
#include "SessionItem.h"
#include "SessionList.h"
#include "SessionPresenter.h"
#include "SplitLine.h"
#include "TitleBar.h"

namespace {

const int kFullWidth = 680;
const int kSingleSessionWidth = 550;
const int kHeight = 600;

const char kListStyle[] = "QListWidget {background:#FF1D1D33;}";
const char kHeaderStyle[] = "\n\t\tTitleBar {\n\t\t\tbackground: #FF272741;\n\t\t}\n\t";
const char kEmojiButtonStyle[] =
    "QPushButton {border: none;background : url(./resource/chatroom/icon_emoji_normal.png);}";
const char kInputStyle[] =
    "\n\t\tQTextEdit {\n\t\t\tcolor:black;\n\t\t\tborder:none;\n\t\t\tfont: normal 14px "
    "'Microsoft YaHei';\n\t\t}\n\t";

// Sessions that only inform and take no replies.
bool takesReplies(const QString& name) {
    return name != QStringLiteral("官方公告") && name != QStringLiteral("系统通知");
}

QString nowText() {
    return QDateTime::currentDateTime().toString(QStringLiteral("MM-dd hh:mm"));
}

}  // namespace

SessionForm::SessionForm() : ShadowWindow(nullptr), emojiPicker(new EmojiForm(nullptr)) {
    buildLayout();
    center();
}

SessionForm::~SessionForm() = default;

void SessionForm::buildLayout() {
    setFixedSize(kFullWidth, kHeight);
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);

    list = new class SessionList(this);
    list->setFixedWidth(130);
    list->setStyleSheet(QLatin1String(kListStyle));
    columns->addWidget(list);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    columns->addLayout(right);

    auto* header = new TitleBar(this, false, CloseButton::NoClose);
    header->setFixedHeight(50);
    header->setStyleSheet(QLatin1String(kHeaderStyle));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->addSpacing(10);
    headerAvatar = new AvatarView(header);
    headerAvatar->setFixedSize(40, 40);
    headerRow->addWidget(headerAvatar);
    headerName = new QLabel(header);
    // The name is the peer's own choice: shown as the characters it holds.
    headerName->setTextFormat(Qt::PlainText);
    QPalette namePalette = headerName->palette();
    namePalette.setColor(QPalette::All, QPalette::WindowText, Qt::white);
    headerName->setPalette(namePalette);
    headerRow->addWidget(headerName);
    headerRow->addWidget(new MinButton(this), 0, Qt::AlignVCenter);
    auto* closeButton = new CloseButton(this, CloseButton::SignalOnly);
    headerRow->addWidget(closeButton, 0, Qt::AlignVCenter);
    headerRow->addSpacing(10);
    right->addWidget(header);

    stack = new QStackedWidget(this);
    stack->setFixedSize(550, 350);
    right->addWidget(stack);

    inputArea = new QWidget(this);
    auto* inputRows = new QVBoxLayout(inputArea);
    inputRows->setContentsMargins(4, 4, 4, 4);
    inputRows->addWidget(new SplitLine(SplitLine::Horizontal, inputArea));
    auto* emojiButton = new QPushButton(inputArea);
    emojiButton->setFixedSize(21, 21);
    emojiButton->setCursor(Qt::OpenHandCursor);
    // A click leaves the keyboard in the text box: what the user types next
    // goes there, and a space does not open the picker again.
    emojiButton->setFocusPolicy(Qt::TabFocus);
    emojiButton->setStyleSheet(QLatin1String(kEmojiButtonStyle));
    inputRows->addWidget(emojiButton);
    input = new QTextEdit(inputArea);
    input->setFixedHeight(100);
    input->setContextMenuPolicy(Qt::NoContextMenu);
    input->setStyleSheet(QLatin1String(kInputStyle));
    input->setPlaceholderText(QStringLiteral("撩起来吧~"));
    inputRows->addWidget(input);
    sendButton = new QPushButton(QStringLiteral("发送"), inputArea);
    sendButton->setObjectName(QStringLiteral("h30_r15_main_color"));
    sendButton->setFixedSize(60, 30);
    sendButton->setFocusPolicy(Qt::TabFocus);
    inputRows->addWidget(sendButton, 0, Qt::AlignRight);
    right->addWidget(inputArea);
    right->addStretch();

    sendButton->installEventFilter(this);
    input->installEventFilter(this);

    connect(emojiButton, &QPushButton::released, this, [this] {
        emojiPicker->showNormal();
        emojiPicker->activateWindow();
    });
    connect(emojiPicker.data(), &EmojiForm::onEmojiItemClicked, this, &SessionForm::onEmojiPicked);
    connect(closeButton, &QPushButton::released, this, &SessionForm::closeAll);
    connect(headerAvatar, &QAbstractButton::released, this, &SessionForm::onHeaderAvatarReleased);
}

ChatPage* SessionForm::pageOf(const QString& id) const {
    const int index = pageIndex(id);
    return index == -1 ? nullptr : static_cast<ChatPage*>(stack->widget(index));
}

int SessionForm::pageIndex(QString id) const {
    for (int i = 0; i < stack->count(); ++i) {
        auto* page = qobject_cast<ChatPage*>(stack->widget(i));
        if (page && page->sessionId() == id) {
            return i;
        }
    }
    return -1;
}

void SessionForm::openSession(QString peerUid, QString peerAccount, QString peerName,
                              QString peerAvatar, QString ownUid, QString ownAccount,
                              QString ownAvatar, bool remote) {
    // The page's bubbles know each sender by the avatar address alone.
    AvatarCache::noteOwner(peerAvatar, peerAccount);
    AvatarCache::noteOwner(ownAvatar, ownAccount);
    if (list->hasSession(peerAccount)) {
        stack->setCurrentIndex(pageIndex(peerAccount));
    } else {
        auto* row = new SessionItem;
        row->setData(peerUid, peerAccount, peerName, peerAvatar);
        list->addSession(row, peerAccount);
        // One connection for the list, however many rows it gets.
        connect(list, "2itemClicked(QListWidgetItem*)", this,
                "1onSessionItemClicked(QListWidgetItem*)", Qt::UniqueConnection);
        connect(row, "2delSessionItem(QString)", this, "1onCloseSession(QString)");
        auto* page = new ChatPage(remote);
        page->setSession(peerAccount, peerUid, peerName, peerAvatar, ownAccount, ownAvatar);
        stack->addWidget(page);
        stack->setCurrentWidget(page);
    }
    fitToSessions();
    currentSessionId_ = peerAccount;
    this->ownUid = ownUid;
    this->ownAccount = ownAccount;
    setHeader(peerName, peerAvatar);
    show();
    raise();
    // Whoever opens a chat means to type in it, even when the window was
    // already open behind another one.
    activateWindow();
    input->setFocus();
}

void SessionForm::fitToSessions() {
    const int n = list->count();
    const int width = n == 1 ? kSingleSessionWidth : kFullWidth;
    // The window narrows and widens about its middle: centred it stays
    // centred, and moved it stays where the user put it.
    const int left = x() + (this->width() - width) / 2;
    setFixedWidth(width);
    move(left, y());
    list->setVisible(n != 1);
}

void SessionForm::setHeader(const QString& name, const QString& avatar) {
    peerName = name;
    peerAvatar = avatar;
    // Nothing of the previous peer stays: neither the picture shown nor a
    // download still on its way.
    delete headerAvatarRequest;
    headerAvatarRequest = new QWidget(this);
    headerAvatarRequest->hide();
    AvatarCache::show(headerAvatar, avatar, headerAvatarRequest, currentSessionId_);
    headerName->setText(name);
    inputArea->setVisible(takesReplies(name));
}

void SessionForm::onHeaderAvatarReleased() {
    ChatPage* page = pageOf(currentSessionId_);
    if (page && presenter) {
        presenter->showHomePage(page->peerUid);
    }
}

void SessionForm::addMessage(QString clientMsgId, QString senderUid, QString fromId,
                             QString toAccount, QString text, QString timeText, bool isSticker,
                             bool isNew, qint64 msgTime) {
    queueMessage(clientMsgId, senderUid, fromId, toAccount, text, timeText, isSticker, isNew,
                 msgTime, true);
}

void SessionForm::queueMessage(QString clientMsgId, QString senderUid, QString fromId,
                               QString toAccount, QString text, QString timeText, bool isSticker,
                               bool isNew, qint64 msgTime, bool costly, bool sentHere) {
    ChatPage* page = pageOfMessage(fromId, toAccount);
    if (!page || !page->noteMessage(clientMsgId, fromId, text, isSticker, sentHere ? 0 : msgTime)) {
        return;
    }
    // Known at once, whenever the bubble follows: the user's next message to
    // the peer carries it.
    page->learnPeerUid(fromId, senderUid);
    pageQueue.add(
        page,
        [=](ChatPage* target) {
            target->addMessage(clientMsgId, senderUid, fromId, text, timeText, isSticker, isNew,
                               msgTime);
        },
        costly);
}

ChatPage* SessionForm::pageOfMessage(const QString& fromId, const QString& toAccount) const {
    ChatPage* page = pageOf(fromId);
    return page ? page : pageOf(toAccount);
}

bool SessionForm::noteReceipt(QString clientMsgId, QString fromId, QString toAccount,
                              QString content, qint64 msgTime) {
    ChatPage* page = pageOfMessage(fromId, toAccount);
    return !page || page->noteReceipt(clientMsgId, fromId, content, msgTime);
}

void SessionForm::updateMessageState(QString sessionId, QString clientMsgId, bool sent, bool read) {
    pageQueue.add(
        pageOf(sessionId),
        [=](ChatPage* page) { page->updateMessageState(clientMsgId, sent, read); }, false);
}

void SessionForm::markRead(QString sessionId, QString timestamp) {
    pageQueue.add(
        pageOf(sessionId), [=](ChatPage* page) { page->markReadUpTo(timestamp); }, false);
}

void SessionForm::setSessionValue(QString sessionId, int value) {
    for (int i = 0; i < stack->count(); ++i) {
        auto* page = qobject_cast<ChatPage*>(stack->widget(i));
        if (page && page->sessionId() == sessionId) {
            // Bubbles that still wait were asked for under the value before.
            pageQueue.add(
                page, [value](ChatPage* target) { target->sessionValue = value; }, false);
        }
    }
}

bool SessionForm::currentRemote() const {
    ChatPage* page = pageOf(currentSessionId_);
    return page ? page->remote : false;
}

bool SessionForm::eventFilter(QObject* watched, QEvent* event) {
    const bool released = event->type() == QEvent::MouseButtonRelease && watched == sendButton;
    const bool returnPressed = event->type() == QEvent::KeyPress &&
                               (watched == sendButton || watched == input) &&
                               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return;
    if (released || returnPressed) {
        if (released) {
            // The button does not see its release, so it is raised here.
            sendButton->setDown(false);
        }
        submitInput();
        return true;
    }
    return ShadowWindow::eventFilter(watched, event);
}

void SessionForm::submitInput() {
    const QString text = input->toPlainText();
    if (text.isEmpty() || QString(text).remove(QLatin1Char(' ')).isEmpty()) {
        return;
    }
    sendText(text);
    input->clear();
}

void SessionForm::sendText(const QString& text) {
    ChatPage* page = pageOf(currentSessionId_);
    if (!page) {
        return;
    }
    const QString timeText = nowText();
    // Taken before sending, so that it is never later than the time the IM
    // service gives the message, which the peer's read time is compared with.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    ImManager::ins()->sendDueReceipts();
    const QString id = MsgHub::ins()->sendTextMsg(currentSessionId_, page->peerUid, peerName,
                                                  peerAvatar, text, currentRemote());
    if (!id.isEmpty()) {
        // One bubble the user is waiting for: at once, unless others wait
        // for the page.
        queueMessage(id, ownUid, ownAccount, currentSessionId_, text, timeText, false, true, now,
                     false, true);
    }
}

void SessionForm::onEmojiPicked(int type, QString path) {
    const QString file = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (type != EmojiForm::Emoji) {
        const QString catalog = path.section(QLatin1Char('/'), -2, -2);
        const QString name = file.left(file.lastIndexOf(QLatin1Char('.')));
        onSendSticker(catalog, name);
        return;
    }
    const QString code = EmojiCatalog().codeForFile(file);
    if (!code.isEmpty()) {
        sendText(code);
    }
}

void SessionForm::onSendSticker(QString catalog, QString name) {
    ChatPage* page = pageOf(currentSessionId_);
    if (!page) {
        return;
    }
    const QString timeText = nowText();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    ImManager::ins()->sendDueReceipts();
    const QString id = MsgHub::ins()->sendSticker(currentSessionId_, page->peerUid, peerName,
                                                  peerAvatar, catalog, name, currentRemote());
    if (!id.isEmpty()) {
        queueMessage(id, ownUid, ownAccount, currentSessionId_, stickerPath(catalog, name),
                     timeText, true, true, now, false, true);
    }
}

void SessionForm::onSessionItemClicked(QListWidgetItem* item) {
    auto* row = item ? qobject_cast<SessionItem*>(list->itemWidget(item)) : nullptr;
    if (!row) {
        return;
    }
    // What waits was decided on under the session current until now.
    ImManager::ins()->takeInWaiting();
    currentSessionId_ = row->sessionId();
    const int index = pageIndex(currentSessionId_);
    if (index != -1) {
        stack->setCurrentIndex(index);
    }
    setHeader(row->name(), row->avatar());
    // The click on the row took the focus to the list; typing goes on in the box.
    input->setFocus();
    VEKIM::ins()->sendReadReceipts(currentSessionId_, currentRemote());
}

void SessionForm::onCloseSession(QString id) {
    // What the page has still to take in goes onto it before it is saved.
    ImManager::ins()->sendDueReceipts();
    for (int i = 0; i < stack->count(); ++i) {
        auto* page = qobject_cast<ChatPage*>(stack->widget(i));
        if (page && page->sessionId() == id) {
            pageQueue.flush(page);
            page->saveStates();
        }
    }
    list->removeSession(id);
    if (ChatPage* page = pageOf(id)) {
        stack->removeWidget(page);
        delete page;
    }
    fitToSessions();
    if (list->count() > 0) {
        list->setCurrentRow(0);
        onSessionItemClicked(list->item(0));
    } else {
        closeItself();
    }
}

void SessionForm::closeAll() {
    ImManager::ins()->sendDueReceipts();
    for (int i = 0; i < stack->count(); ++i) {
        if (auto* page = qobject_cast<ChatPage*>(stack->widget(i))) {
            pageQueue.flush(page);
            page->saveStates();
        }
    }
    closeItself();
}

void SessionForm::closeItself() {
    close();
    pageQueue.clear();
    closingItself = true;
    presenter = nullptr;
    // Drops the presenter, which lets this window go once the event loop has it
    // back. Nothing of this object may be touched after this call's caller
    // returns to the event loop.
    VEKIM::ins()->release();
}
