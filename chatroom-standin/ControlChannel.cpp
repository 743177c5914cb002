#include "ControlChannel.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QTextEdit>

#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "AvatarView.h"
#include "ChatroomUi.h"
#include "ContactsWindow.h"
#include "LoginForm.h"
#include "RoomPresenter.h"
#include "RoomWindow.h"
#include "TitleBar.h"

bool ControlChannel::wanted() {
    return qEnvironmentVariable("CHATROOM_CONTROL") == QLatin1String("1");
}

ControlChannel::ControlChannel(ChatroomUi* ui)
    : QObject(ui),
      ui_(ui),
      notifier_(new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this)) {
    connect(notifier_, &QSocketNotifier::activated, this, &ControlChannel::readInput);
    connect(ui_, &ChatroomUi::happened, this, &ControlChannel::say);
}

void ControlChannel::readInput() {
    char buffer[4096];
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) {
        // The other end is gone: nothing more will come.
        notifier_->setEnabled(false);
        return;
    }
    pending_.append(buffer, static_cast<int>(got));
    int end;
    while ((end = pending_.indexOf('\n')) >= 0) {
        const QByteArray line = pending_.left(end).trimmed();
        pending_.remove(0, end + 1);
        if (!line.isEmpty()) {
            run(line);
        }
    }
}

void ControlChannel::run(const QByteArray& line) {
    const QList<QByteArray> words = line.split(' ');
    const QByteArray& command = words.first();
    LoginForm* form = ui_->loginForm();
    ContactsWindow* contacts = ui_->contacts();
    RoomPresenter* rooms = ui_->rooms();
    if (command == "ping") {
        say(QStringLiteral("pong"));
    } else if (command == "login" && words.size() == 3 && form) {
        form->accountField()->setText(QString::fromUtf8(words[1]));
        form->environmentBox()->setCurrentIndex(words[2].toInt());
        form->loginButton()->click();
    } else if (command == "open" && words.size() == 2 && contacts) {
        contacts->peerField()->setText(QString::fromUtf8(words[1]));
        contacts->chatButton()->click();
    } else if (command == "close" && words.size() == 2 && words[1] == "login" && form) {
        form->close();
    } else if (command == "close" && words.size() == 2 && words[1] == "contacts" && contacts) {
        contacts->close();
    } else if (command == "rooms" && words.size() == 1 && contacts) {
        ui_->refreshRooms();
        for (const ContactsWindow::Room& room : contacts->rooms()) {
            say(QStringLiteral("room %1 %2").arg(room.id).arg(room.name));
        }
    } else if (command == "enter" && words.size() == 2 && rooms) {
        const qint64 id = words[1].toLongLong();
        QString name = QStringLiteral("聊天室 %1").arg(id);
        for (const ContactsWindow::Room& room :
             contacts ? contacts->rooms() : QList<ContactsWindow::Room>()) {
            name = room.id == id ? room.name : name;
        }
        rooms->enter(id, name);
    } else if (command == "say" && words.size() >= 3 && roomWindow(words[1])) {
        // The text is the rest of the line, spaces and all.
        const int start = line.indexOf(' ', command.size() + 1) + 1;
        roomWindow(words[1])->input()->setText(QString::fromUtf8(line.mid(start)));
        roomWindow(words[1])->sendButton()->click();
    } else if (command == "leave" && words.size() == 2 && roomWindow(words[1])) {
        roomWindow(words[1])->exitButton()->click();
    } else if (command == "type" && words.size() >= 2 && chatWindow()) {
        QTextEdit* box = nullptr;
        for (QTextEdit* edit : chatWindow()->findChildren<QTextEdit*>()) {
            box = edit->placeholderText().isEmpty() ? box : edit;
        }
        if (box) {
            box->setFocus();
            // What a keyboard and an input method would leave in the box.
            box->insertPlainText(QString::fromUtf8(line.mid(command.size() + 1)));
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(box, &press);
            QApplication::sendEvent(box, &release);
        }
    } else if (command == "emoji" && words.size() == 1 && chatWindow()) {
        for (QPushButton* button : chatWindow()->findChildren<QPushButton*>()) {
            // The one button of the input row without a text.
            if (button->text().isEmpty() && button->cursor().shape() == Qt::OpenHandCursor) {
                button->click();
            }
        }
        if (shownWindow("EmojiForm")) {
            say(QStringLiteral("emoji shown"));
        }
    } else if (command == "escape" && words.size() == 1 && shownWindow("EmojiForm")) {
        QWidget* picker = shownWindow("EmojiForm");
        QWidget* target = picker->focusWidget() ? picker->focusWidget() : picker;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
        if (!shownWindow("EmojiForm")) {
            say(QStringLiteral("emoji hidden"));
        }
    } else if (command == "avatar" && words.size() == 1 && chatWindow()) {
        TitleBar* header = chatWindow()->findChild<TitleBar*>();
        if (AvatarView* avatar = header ? header->findChild<AvatarView*>() : nullptr) {
            avatar->click();
        }
    } else if (command == "shot" && words.size() == 3) {
        shoot(words[1], QString::fromUtf8(words[2]));
    } else if (command == "crash") {
        // A fault on the GUI thread at a known point, for the crash-dump tests;
        // a signal sent from outside could land inside another thread's malloc.
        std::raise(SIGSEGV);
    } else {
        say(QStringLiteral("unknown ") + QString::fromUtf8(line));
    }
}

RoomWindow* ControlChannel::roomWindow(const QByteArray& roomId) const {
    RoomPresenter* rooms = ui_->rooms();
    RoomWindow* window = rooms ? rooms->window() : nullptr;
    return window && window->roomId() == roomId.toLongLong() ? window : nullptr;
}

QWidget* ControlChannel::chatWindow() {
    return shownWindow("SessionForm");
}

QWidget* ControlChannel::shownWindow(const char* className) {
    QWidget* shown = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits(className) && widget->isVisible()) {
            shown = widget;
        }
    }
    return shown;
}

void ControlChannel::shoot(const QByteArray& which, const QString& file) {
    RoomPresenter* rooms = ui_->rooms();
    QWidget* window = which == "chat" ? chatWindow() : nullptr;
    if (which == "room" && rooms && rooms->window()) {
        window = rooms->window();
    } else if (which == "emoji") {
        window = shownWindow("EmojiForm");
    } else if (which == "home") {
        window = shownWindow("HomePageWindow");
    }
    // What the X server shows, not what the widget would paint of itself.
    const bool saved = window && window->screen() &&
                       window->screen()->grabWindow(window->winId()).save(file, "PNG");
    say((saved ? QStringLiteral("shot ") : QStringLiteral("shot-failed ")) + file);
}

void ControlChannel::say(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}
