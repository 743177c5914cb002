#include "ContactsWindow.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "AvatarInitials.h"
#include "ContactRowDelegate.h"
#include "TitleBar.h"
#include "WindowPlaces.h"

namespace {

const int kWidth = 280;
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

// One line of text as a row shows it: breaks and other controls become spaces.
QString oneLine(QString text) {
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
            c.category() == QChar::Separator_Paragraph) {
            c = QLatin1Char(' ');
        }
    }
    return text.simplified();
}

// Both lists: rows that end in "…" where they do not fit, so never wider
// than the list; the keyboard's row marked (ContactRowDelegate).
void setUpList(QListWidget* list) {
    list->setIconSize(QSize(kAvatar, kAvatar));
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setTextElideMode(Qt::ElideRight);
    list->setUniformItemSizes(true);
    list->setItemDelegate(new ContactRowDelegate(list));
}

// A tool tip shows markup as markup: what comes from outside is escaped.
QString plainTip(const QString& text) {
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

QString contactTip(const QString& account) {
    return account == QLatin1String(kEcho) ? QStringLiteral("会原样回复每一条消息") : account;
}

QString membersNote(int count) {
    return QStringLiteral("%1 人").arg(count);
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
    setUpList(roomList_);
    column->addWidget(roomList_, 1);

    auto* contactsTitle = new QLabel(QStringLiteral("私聊"), this);
    contactsTitle->setObjectName(QStringLiteral("section"));
    column->addWidget(contactsTitle);
    contacts_ = new QListWidget(this);
    contacts_->setObjectName(QStringLiteral("contacts"));
    setUpList(contacts_);
    auto* echo = new QListWidgetItem(avatarOf(QString::fromLatin1(kEcho)),
                                     QString::fromLatin1(kEcho), contacts_);
    echo->setToolTip(plainTip(contactTip(QString::fromLatin1(kEcho))));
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
    // A list the keyboard comes to shows where it is.
    for (QListWidget* list : {roomList_, contacts_}) {
        list->installEventFilter(this);
    }
    setOnline(false);
    // At the side: the chat window opens in the middle.
    move(WindowPlaces::atSide(WindowPlaces::areaOf(this), size()));
}

void ContactsWindow::setRooms(const QList<Room>& rooms) {
    // The same rooms again (new member counts, a new announcement) are
    // updated in place: the row the user is on stays.
    bool same = rooms.size() == rooms_.size();
    for (int i = 0; same && i < rooms.size(); ++i) {
        same = rooms[i].id == rooms_[i].id && rooms[i].name == rooms_[i].name;
    }
    rooms_ = rooms;
    if (!same) {
        roomList_->clear();
    }
    for (int i = 0; i < rooms.size(); ++i) {
        const Room& room = rooms[i];
        QListWidgetItem* item =
            same ? roomList_->item(i)
                 : new QListWidgetItem(avatarOf(room.name), QString(), roomList_);
        item->setText(oneLine(room.name));
        item->setData(ContactRowDelegate::NoteRole, membersNote(room.members.size()));
        item->setData(ContactRowDelegate::DetailRole, oneLine(room.announcement));
        QString tip = oneLine(room.name) + QStringLiteral(" · ") + membersNote(room.members.size());
        if (!room.announcement.isEmpty()) {
            tip += QLatin1Char('\n') + room.announcement;
        }
        tip += QStringLiteral("\n成员：") + room.members.join(QStringLiteral("、"));
        item->setToolTip(plainTip(tip));
    }
}

int ContactsWindow::roomMembers(qint64 roomId) const {
    for (const Room& room : rooms_) {
        if (room.id == roomId) {
            return room.members.size();
        }
    }
    return -1;
}

void ContactsWindow::addContact(const QString& account) {
    if (!contactItem(account)) {
        auto* item = new QListWidgetItem(avatarOf(account), account, contacts_);
        item->setToolTip(plainTip(contactTip(account)));
    }
}

QListWidgetItem* ContactsWindow::contactItem(const QString& account) const {
    const QList<QListWidgetItem*> found = contacts_->findItems(account, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

void ContactsWindow::setUnread(const QString& account, int count) {
    if (count > 0) {
        addContact(account);
    }
    QListWidgetItem* item = contactItem(account);
    if (!item) {
        return;
    }
    item->setData(ContactRowDelegate::UnreadRole, count);
    item->setToolTip(plainTip(
        count > 0 ? QStringLiteral("%1（%2 条未读消息）").arg(contactTip(account)).arg(count)
                  : contactTip(account)));
}

int ContactsWindow::unread(const QString& account) const {
    QListWidgetItem* item = contactItem(account);
    return item ? item->data(ContactRowDelegate::UnreadRole).toInt() : 0;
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

bool ContactsWindow::eventFilter(QObject* watched, QEvent* event) {
    auto* list = qobject_cast<QListWidget*>(watched);
    if (list && event->type() == QEvent::FocusIn && list->count() > 0 && !list->currentItem()) {
        list->setCurrentRow(0);
    }
    return ShadowWindow::eventFilter(watched, event);
}

void ContactsWindow::closeEvent(QCloseEvent* event) {
    ShadowWindow::closeEvent(event);
    emit closed();
}
