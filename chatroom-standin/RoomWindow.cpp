/*
 * Builds the window for one chat room: a title bar with the room name and a status line, an
 * announcement line, a messages tab and a room-page tab beside a fixed member list, and an input
 * with send and exit buttons. The owner drives it by calling setEntered, setEnterFailed,
 * setMember, addMessage, addOwnPending, confirmOwn and the rest. After changes to the entry, kick,
 * link or member state, updateStatus recomputes the member count and the status line from four
 * flags. Messages and notices are widgets placed in list items by appendRow, which sizes each row
 * for a fixed width. The input is closed until setEntered, and closes again on a failed entry or a
 * kick.
 */
#include "RoomWindow.h"

#include <jsonread/JsonReader.h>
#include <QCloseEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include "AvatarInitials.h"
#include "AvatarView.h"
#include "RoomPage.h"
#include "TitleBar.h"
#include "WrappingText.h"

namespace {

const int kWidth = 780;
const int kHeight = 580;
const int kMembersWidth = 200;
const int kMessageAvatar = 36;
const int kMemberAvatar = 28;
// Applied through setMaxLength, so the user cannot type more than 500 characters into the input.
const int kMaxInput = 500;
// kScrollBar and kTabFrame are subtracted from the fixed window width in appendRow to estimate the
// width of the message list before it is shown.
const int kScrollBar = 12;
const int kTabFrame = 4;
// What a page may put among the messages: one line of at most this many
// characters; a call larger than kMaxPageCall is not read at all.
const int kMaxNote = 120;
// Counted in UTF-16 units of the incoming QString.
const int kMaxPageCall = 64 * 1024;

// The object name lets the window's style sheet target each label.
QLabel* plainLabel(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Whatever a member typed stays text: never markup, never a link.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// The sentence a page's call asks to show ({"note": "..."}), as one line of
// bounded length; empty when the call holds none.
QString noteOf(const QString& call) {
    // The size is checked before the UTF-8 conversion and the JSON parse, so an oversized call
    // costs nothing beyond this comparison.
    if (call.size() > kMaxPageCall) {
        return QString();
    }
    // toString() gives an empty string when "note" is missing or is not a string, so such calls
    // add no notice.
    QString note =
        jsonread::JsonReader().object(call.toUtf8()).value(QStringLiteral("note")).toString();
    // Control characters and line or paragraph separators become spaces so the note stays on one
    // line. simplified() then collapses each run of spaces and trims the ends, for example "a\n\n
    // b" becomes "a b".
    for (QChar& c : note) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
            c.category() == QChar::Separator_Paragraph) {
            c = QLatin1Char(' ');
        }
    }
    note = note.simplified();
    // The cut is at 120 UTF-16 units. If unit 120 is a high surrogate, only 119 are kept so the
    // pair is not split. With the ellipsis the result is at most 121 units.
    if (note.size() > kMaxNote) {
        int cut = kMaxNote;
        // Never half of a character outside the basic plane.
        if (note.at(cut - 1).isHighSurrogate()) {
            --cut;
        }
        note = note.left(cut) + QStringLiteral("…");
    }
    return note;
}

// Local time as 24-hour hours and minutes; the date is not shown.
QString clock(qint64 time) {
    return QDateTime::fromMSecsSinceEpoch(time).toString(QStringLiteral("HH:mm"));
}

}  // namespace

RoomWindow::RoomWindow(qint64 roomId, const QString& name, QWidget* parent)
    : ShadowWindow(parent), roomId_(roomId) {
    setObjectName(QStringLiteral("RoomWindow"));
    setAttribute(Qt::WA_StyledBackground);
    setWindowTitle(name);
    setFixedSize(kWidth, kHeight);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new TitleBar(this, true, CloseButton::SignalOnly);
    bar->setFixedHeight(64);
    auto* barColumn = new QVBoxLayout(bar);
    barColumn->setContentsMargins(18, 8, 80, 8);
    barColumn->setSpacing(2);
    name_ = plainLabel(name, "windowTitle", bar);
    barColumn->addWidget(name_);
    status_ = plainLabel(QString(), "status", bar);
    barColumn->addWidget(status_);
    column->addWidget(bar);
    // Both this button and the exit button go through close(), so closeEvent emits exitRequested
    // for either.
    connect(bar->closeButton(), &QPushButton::clicked, this, &QWidget::close);

    announcement_ = plainLabel(QString(), "announcement", this);
    announcement_->setWordWrap(true);
    // Stays hidden until setEntered receives a non-empty announcement.
    announcement_->hide();
    column->addWidget(announcement_);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    tabs_ = new QTabWidget(this);
    tabs_->setDocumentMode(true);
    messages_ = new QListWidget(tabs_);
    messages_->setObjectName(QStringLiteral("messages"));
    messages_->setSelectionMode(QAbstractItemView::NoSelection);
    messages_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    messages_->setFocusPolicy(Qt::NoFocus);
    tabs_->addTab(messages_, QStringLiteral("聊天"));
    // The page exists from the start, but it is opened only in setEntered through page_->open().
    page_ = new RoomPage(roomId, name, tabs_);
    tabs_->addTab(page_, QStringLiteral("房间页"));
    // The call's first argument is ignored. Only the argument is searched for a note.
    connect(page_, &RoomPage::pageCalled, this, [this](const QString&, const QString& argument) {
        const QString note = noteOf(argument);
        if (!note.isEmpty()) {
            addNotice(QStringLiteral("房间页：") + note);
            // The page's button shows its effect: the note, where it landed.
            tabs_->setCurrentWidget(messages_);
            // The page had the keyboard; the talk goes on in the input.
            focusInput();
        }
        // Re-emitted for every call, including calls that yield no note.
        emit pageCalled(argument);
    });
    // Back on the messages, the keyboard is back in the input.
    connect(tabs_, &QTabWidget::currentChanged, this, [this] {
        if (tabs_->currentWidget() == messages_) {
            focusInput();
        }
    });
    body->addWidget(tabs_, 1);

    auto* side = new QVBoxLayout;
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(0);
    // Replaced by "成员 online/total" as soon as the constructor calls updateStatus.
    membersTitle_ = plainLabel(QStringLiteral("成员"), "membersTitle", this);
    side->addWidget(membersTitle_);
    members_ = new QListWidget(this);
    members_->setObjectName(QStringLiteral("members"));
    members_->setSelectionMode(QAbstractItemView::NoSelection);
    members_->setFocusPolicy(Qt::NoFocus);
    members_->setFixedWidth(kMembersWidth);
    side->addWidget(members_, 1);
    body->addLayout(side);
    column->addLayout(body, 1);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(16, 12, 16, 14);
    footer->setSpacing(10);
    input_ = new QLineEdit(this);
    input_->setPlaceholderText(QStringLiteral("说点什么…"));
    input_->setMaxLength(kMaxInput);
    footer->addWidget(input_, 1);
    send_ = new QPushButton(QStringLiteral("发送"), this);
    send_->setObjectName(QStringLiteral("h30_r15_main_color"));
    send_->setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard in the input.
    send_->setFocusPolicy(Qt::TabFocus);
    footer->addWidget(send_);
    exit_ = new QPushButton(QStringLiteral("退出聊天室"), this);
    exit_->setObjectName(QStringLiteral("exitRoom"));
    exit_->setCursor(Qt::PointingHandCursor);
    exit_->setFocusPolicy(Qt::TabFocus);
    footer->addWidget(exit_);
    column->addLayout(footer);

    connect(send_, &QPushButton::clicked, this, &RoomWindow::submit);
    connect(input_, &QLineEdit::returnPressed, this, &RoomWindow::submit);
    connect(exit_, &QPushButton::clicked, this, &QWidget::close);
    // The input stays closed until setEntered. updateStatus then shows the entering text, because
    // entered_ is still false.
    setInputOpen(false);
    updateStatus();
    center();
}

// Clears failed_ and kickedOut_, so a later successful entry after a failure or a kick reopens the
// input and restores the normal status. An empty name keeps the current title.
void RoomWindow::setEntered(const QString& name, const QString& announcement) {
    entered_ = true;
    failed_ = false;
    kickedOut_ = false;
    if (!name.isEmpty()) {
        name_->setText(name);
        setWindowTitle(name);
    }
    announcement_->setText(QStringLiteral("公告：") + announcement);
    // When the announcement is empty the label is hidden, and announcementText() returns an empty
    // string.
    announcement_->setVisible(!announcement.isEmpty());
    setInputOpen(true);
    // In a room one talks: the keyboard goes to the input.
    focusInput();
    updateStatus();
    page_->open();
}

// The status is written here directly. While failed_ is set, updateStatus leaves it alone and only
// refreshes the member title, so this text stays until setEntered.
void RoomWindow::setEnterFailed(int code) {
    failed_ = true;
    status_->setText(QStringLiteral("进入失败（%1）").arg(code));
    setInputOpen(false);
}

// The avatar address is unused. An empty account is ignored. An account already listed is updated
// in place instead of getting a second row. An empty nick shows the account instead.
void RoomWindow::setMember(const QString& account, const QString& nick, const QString&,
                           bool online) {
    if (account.isEmpty()) {
        return;
    }
    const QString shown = nick.isEmpty() ? account : nick;
    auto it = memberRows_.find(account);
    if (it != memberRows_.end()) {
        if (it->nick) {
            it->nick->setText(shown);
        }
        setMemberOnline(account, online);
        return;
    }
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 4, 12, 4);
    line->setSpacing(8);
    line->addWidget(avatar(account, kMemberAvatar, row));
    MemberRow member;
    member.nick = plainLabel(shown, "memberNick", row);
    line->addWidget(member.nick, 1);
    member.state = plainLabel(QString(), "memberState", row);
    line->addWidget(member.state);
    auto* item = new QListWidgetItem(members_);
    // Row height is the avatar plus its 4-pixel top and bottom margins: 28 + 12 = 40.
    item->setSizeHint(QSize(kMembersWidth, kMemberAvatar + 12));
    members_->setItemWidget(item, row);
    memberRows_.insert(account, member);
    setMemberOnline(account, online);
}

// Does nothing for an account that has no row, so setMember must come first. An away member has a
// grey state and nick, and the "online" property is there for the style sheet.
void RoomWindow::setMemberOnline(const QString& account, bool online) {
    auto it = memberRows_.find(account);
    if (it == memberRows_.end()) {
        return;
    }
    it->online = online;
    if (it->state) {
        it->state->setText(online ? QStringLiteral("在线") : QStringLiteral("离开"));
        it->state->setProperty("online", online);
        it->state->setStyleSheet(online ? QStringLiteral("color:#2DBE82")
                                        : QStringLiteral("color:#8E8EA8"));
    }
    if (it->nick) {
        it->nick->setStyleSheet(online ? QString() : QStringLiteral("color:#8E8EA8"));
    }
    updateStatus();
}

bool RoomWindow::isMemberOnline(const QString& account) const {
    auto it = memberRows_.find(account);
    return it != memberRows_.end() && it->online;
}

// The avatar argument is unused. The sender row shows the time formatted by clock().
void RoomWindow::addMessage(const QString& account, const QString& nick, const QString&,
                            qint64 time, const QString& text) {
    appendRow(messageRow(account, nick, clock(time), text, nullptr, nullptr));
}

// The row starts with an empty time and a "发送中…" mark. Its labels are held through QPointer, so a
// deleted row leaves null pointers, which confirmOwn checks.
void RoomWindow::addOwnPending(const QString& account, const QString& nick, const QString&,
                               const QString& text) {
    Pending pending;
    pending.text = text;
    QLabel* mark = nullptr;
    QLabel* time = nullptr;
    appendRow(messageRow(account, nick, QString(), text, &mark, &time));
    pending.mark = mark;
    pending.time = time;
    pending_.append(pending);
}

// Matches on exact text in order of addition, so the oldest pending copy wins. With two pending
// "hi" rows, the first call confirms the upper row and the second call confirms the lower one.
bool RoomWindow::confirmOwn(const QString& text, qint64 time) {
    for (int i = 0; i < pending_.size(); ++i) {
        if (pending_[i].text == text) {
            const Pending done = pending_.takeAt(i);
            if (done.mark) {
                done.mark->clear();
            }
            if (done.time) {
                done.time->setText(clock(time));
            }
            return true;
        }
    }
    return false;
}

// Notices use the same WrappingText as message bodies, with the text centred.
void RoomWindow::addNotice(const QString& text) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 2, 16, 2);
    auto* notice = new WrappingText(text, "notice", row);
    QTextOption centred = notice->document()->defaultTextOption();
    centred.setAlignment(Qt::AlignHCenter);
    notice->document()->setDefaultTextOption(centred);
    line->addWidget(notice);
    appendRow(row);
}

void RoomWindow::setLinkLost(bool lost) {
    linkLost_ = lost;
    updateStatus();
}

// The kick state and the closed input last until the next setEntered.
void RoomWindow::setKickedOut(int reason) {
    kickedOut_ = true;
    setInputOpen(false);
    addNotice(QStringLiteral("你已被移出聊天室（原因 %1）").arg(reason));
    updateStatus();
}

QString RoomWindow::statusText() const {
    return status_->text();
}

QString RoomWindow::announcementText() const {
    return announcement_->isHidden() ? QString() : announcement_->text();
}

// Emitted after the base class has handled the event, so the owner decides what leaving means.
void RoomWindow::closeEvent(QCloseEvent* event) {
    ShadowWindow::closeEvent(event);
    emit exitRequested();
}

// The text is trimmed before sending, and blank input sends nothing. Input is also ignored while
// it is disabled, for example before entry or after a kick. The field is cleared before the signal
// is emitted.
void RoomWindow::submit() {
    const QString text = input_->text().trimmed();
    if (text.isEmpty() || !input_->isEnabled()) {
        return;
    }
    input_->clear();
    emit sendRequested(text);
}

// A non-null mark makes this a pending row with a "发送中…" label. The out-parameters hand the
// sending and time labels back to the caller for confirmOwn.
QWidget* RoomWindow::messageRow(const QString& account, const QString& nick, const QString& time,
                                const QString& text, QLabel** mark, QLabel** timeLabel) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 8, 16, 8);
    line->setSpacing(10);
    line->addWidget(avatar(account, kMessageAvatar, row), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(plainLabel(nick.isEmpty() ? account : nick, "sender", row));
    QLabel* when = plainLabel(time, "time", row);
    head->addWidget(when);
    QLabel* state = plainLabel(mark ? QStringLiteral("发送中…") : QString(), "sending", row);
    head->addWidget(state);
    head->addStretch();
    column->addLayout(head);
    column->addWidget(new WrappingText(text, "text", row));
    line->addLayout(column, 1);
    if (mark) {
        *mark = state;
    }
    if (timeLabel) {
        *timeLabel = when;
    }
    return row;
}

void RoomWindow::appendRow(QWidget* row) {
    // Measured before the new item is added. Within 4 pixels of the end counts as the bottom, so
    // the list follows new rows only when the user was already at the end.
    const bool atBottom =
        messages_->verticalScrollBar()->value() >= messages_->verticalScrollBar()->maximum() - 4;
    auto* item = new QListWidgetItem(messages_);
    // The list's own width is known only once shown; the window's is fixed.
    const int width = kWidth - kMembersWidth - kScrollBar - kTabFrame;
    row->setFixedWidth(width);
    messages_->setItemWidget(item, row);
    // Measured in the fonts of the window's style sheet, which apply once the
    // row is in the window.
    row->ensurePolished();
    // heightForWidth gives -1 for widgets without height-for-width support. A non-positive result
    // falls back to the size hint's height.
    const int height = row->heightForWidth(width);
    item->setSizeHint(QSize(width, height > 0 ? height : row->sizeHint().height()));
    if (atBottom) {
        messages_->scrollToBottom();
    }
}

// Counts online members in memberRows_ for the title. For the status line, a failed entry takes
// precedence, then a kick, then an unfinished entry, then a lost link; otherwise the line shows
// the online count.
void RoomWindow::updateStatus() {
    int online = 0;
    for (const MemberRow& member : memberRows_) {
        online += member.online ? 1 : 0;
    }
    membersTitle_->setText(QStringLiteral("成员 %1/%2").arg(online).arg(memberRows_.size()));
    if (failed_) {
        return;
    }
    if (kickedOut_) {
        status_->setText(QStringLiteral("你已被移出聊天室"));
    } else if (!entered_) {
        status_->setText(QStringLiteral("正在进入…"));
    } else if (linkLost_) {
        status_->setText(QStringLiteral("连接已断开，正在重连…"));
    } else {
        status_->setText(QStringLiteral("在线 · %1 人").arg(online));
    }
}

// Focus is only given while the input is enabled, so before entry or after a kick the keyboard
// stays where it is.
void RoomWindow::focusInput() {
    if (input_->isEnabled()) {
        input_->setFocus(Qt::OtherFocusReason);
    }
}

void RoomWindow::setInputOpen(bool open) {
    input_->setEnabled(open);
    send_->setEnabled(open);
}

// Every avatar is a picture of the account's initials at the pixel size that pixelsFor gives for
// the widget size.
AvatarView* RoomWindow::avatar(const QString& account, int size, QWidget* parent) {
    auto* view = new AvatarView(parent);
    view->setFixedSize(size, size);
    // The initials are an ordinary picture: the second argument is left empty,
    // as the common library's interface has it.
    view->setAvatar(AvatarInitials::pictureFile(account, AvatarInitials::pixelsFor(size)),
                    QString());
    return view;
}
