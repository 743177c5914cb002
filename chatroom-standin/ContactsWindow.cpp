#include "ContactsWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "AvatarInitials.h"
#include "TitleBar.h"

namespace {

const int kWidth = 320;
const int kHeight = 640;
const char kEcho[] = "echo";
const int kAvatar = 32;

// A row's avatar: the initials of whom (or what) the row stands for.
QIcon avatarOf(const QString& name) {
    QPixmap picture =
        QPixmap::fromImage(AvatarInitials::picture(name, AvatarInitials::pixelsFor(kAvatar)));
    picture.setDevicePixelRatio(double(picture.width()) / kAvatar);
    return QIcon(picture);
}

}  // namespace

ContactsWindow::ContactsWindow(const QString& ownName, QWidget* parent) : ShadowWindow(parent) {
    setObjectName(QStringLiteral("ContactsWindow"));
    setAttribute(Qt::WA_StyledBackground);
    setWindowTitle(ownName);
    setFixedSize(kWidth, kHeight);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new TitleBar(this, true, CloseButton::SignalOnly);
    bar->setFixedHeight(56);
    auto* barColumn = new QVBoxLayout(bar);
    barColumn->setContentsMargins(16, 8, 80, 8);
    barColumn->setSpacing(2);
    auto* name = new QLabel(ownName, bar);
    name->setObjectName(QStringLiteral("windowTitle"));
    name->setTextFormat(Qt::PlainText);
    barColumn->addWidget(name);
    status_ = new QLabel(QStringLiteral("连接中…"), bar);
    status_->setObjectName(QStringLiteral("status"));
    status_->setTextFormat(Qt::PlainText);  // may carry the runtime's words
    barColumn->addWidget(status_);
    column->addWidget(bar);
    connect(bar->closeButton(), &QPushButton::clicked, this, &QWidget::close);

    auto* roomsTitle = new QLabel(QStringLiteral("聊天室"), this);
    roomsTitle->setObjectName(QStringLiteral("section"));
    column->addWidget(roomsTitle);
    roomList_ = new QListWidget(this);
    roomList_->setObjectName(QStringLiteral("rooms"));
    roomList_->setIconSize(QSize(kAvatar, kAvatar));
    column->addWidget(roomList_, 1);

    auto* contactsTitle = new QLabel(QStringLiteral("私聊"), this);
    contactsTitle->setObjectName(QStringLiteral("section"));
    column->addWidget(contactsTitle);
    contacts_ = new QListWidget(this);
    contacts_->setIconSize(QSize(kAvatar, kAvatar));
    auto* echo = new QListWidgetItem(avatarOf(QString::fromLatin1(kEcho)),
                                     QString::fromLatin1(kEcho), contacts_);
    echo->setToolTip(QStringLiteral("会原样回复每一条消息"));
    column->addWidget(contacts_, 1);

    auto* footer = new QVBoxLayout;
    footer->setContentsMargins(16, 12, 16, 16);
    footer->setSpacing(8);
    auto* hint = new QLabel(QStringLiteral("与其他账号聊天"), this);
    hint->setObjectName(QStringLiteral("hint"));
    footer->addWidget(hint);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    peer_ = new QLineEdit(this);
    peer_->setPlaceholderText(QStringLiteral("账号"));
    peer_->setMaxLength(64);
    row->addWidget(peer_, 1);
    chat_ = new QPushButton(QStringLiteral("聊天"), this);
    chat_->setObjectName(QStringLiteral("h30_r15_main_color"));
    chat_->setCursor(Qt::PointingHandCursor);
    row->addWidget(chat_);
    footer->addLayout(row);
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("error"));
    error_->setTextFormat(Qt::PlainText);
    footer->addWidget(error_);
    column->addLayout(footer);

    auto openTyped = [this] {
        const QString account = peer_->text().trimmed();
        if (account.isEmpty()) {
            setError(QStringLiteral("请输入要聊天的账号"));
            return;
        }
        emit openRequested(account);
    };
    connect(chat_, &QPushButton::clicked, this, openTyped);
    connect(peer_, &QLineEdit::returnPressed, this, openTyped);
    connect(roomList_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const int index = roomList_->row(item);
        if (online_ && index >= 0 && index < rooms_.size()) {
            emit enterRequested(rooms_[index].id, rooms_[index].name);
        }
    });
    connect(contacts_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        if (online_) {
            emit openRequested(item->text());
        }
    });
    setOnline(false);
    center();
}

void ContactsWindow::setRooms(const QList<Room>& rooms) {
    rooms_ = rooms;
    roomList_->clear();
    for (const Room& room : rooms) {
        auto* item = new QListWidgetItem(avatarOf(room.name), QString(), roomList_);
        // One pass over the pattern: a name holding "%2" stays as it is.
        item->setText(QStringLiteral("%1  ·  %2 人\n%3")
                          .arg(room.name, QString::number(room.members.size()), room.announcement));
        item->setToolTip(QStringLiteral("成员：") + room.members.join(QStringLiteral("、")));
    }
}

void ContactsWindow::addContact(const QString& account) {
    if (contacts_->findItems(account, Qt::MatchExactly).isEmpty()) {
        new QListWidgetItem(avatarOf(account), account, contacts_);
    }
}

void ContactsWindow::setStatus(const QString& text) {
    status_->setText(text);
}

void ContactsWindow::setError(const QString& text) {
    error_->setText(text);
}

void ContactsWindow::setOnline(bool online) {
    online_ = online;
    chat_->setEnabled(online);
    peer_->setEnabled(online);
    contacts_->setEnabled(online);
    roomList_->setEnabled(online);
}

QString ContactsWindow::statusText() const {
    return status_->text();
}

QString ContactsWindow::errorText() const {
    return error_->text();
}

void ContactsWindow::closeEvent(QCloseEvent* event) {
    ShadowWindow::closeEvent(event);
    emit closed();
}
