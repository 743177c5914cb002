/*
 * Replays commands from standard input as clicks and typing on the login form and contacts window,
 * and writes every happened line of ChatroomUi to standard output. The notifier calls readInput
 * whenever standard input is readable; readInput keeps unfinished input in pending_ and hands each
 * complete line to run, which answers through say. As a child of the ui, it lives as long as the
 * ui does.
 */
#include "ControlChannel.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>

#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "ChatroomUi.h"
#include "ContactsWindow.h"
#include "LoginForm.h"

// Only the exact value "1" turns the channel on; unset or any other value leaves it off.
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
    // One read of at most 4096 bytes per activation, which may hold part of a line or several
    // lines.
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) {
        // The other end is gone: nothing more will come.
        notifier_->setEnabled(false);
        return;
    }
    // A tail without a newline stays in pending_ until a later read completes it, e.g. "ping\nlog"
    // runs ping and keeps "log".
    pending_.append(buffer, static_cast<int>(got));
    int end;
    while ((end = pending_.indexOf('\n')) >= 0) {
        // trimmed also drops a trailing '\r', and blank lines are skipped, so run never sees an
        // empty line.
        const QByteArray line = pending_.left(end).trimmed();
        pending_.remove(0, end + 1);
        if (!line.isEmpty()) {
            run(line);
        }
    }
}

void ControlChannel::run(const QByteArray& line) {
    // Splitting on single spaces makes doubled spaces into empty words, so "login  alice 0" has
    // four words and gets the unknown answer.
    const QList<QByteArray> words = line.split(' ');
    const QByteArray& command = words.first();
    LoginForm* form = ui_->loginForm();
    ContactsWindow* contacts = ui_->contacts();
    if (command == "ping") {
        say(QStringLiteral("pong"));
    } else if (command == "login" && words.size() == 3 && form) {
        form->accountField()->setText(QString::fromUtf8(words[1]));
        // A non-numeric environment word gives index 0.
        form->environmentBox()->setCurrentIndex(words[2].toInt());
        form->loginButton()->click();
    } else if (command == "open" && words.size() == 2 && contacts) {
        contacts->peerField()->setText(QString::fromUtf8(words[1]));
        contacts->chatButton()->click();
    } else if (command == "close" && words.size() == 2 && words[1] == "login" && form) {
        form->close();
    } else if (command == "close" && words.size() == 2 && words[1] == "contacts" && contacts) {
        contacts->close();
    } else if (command == "crash") {
        // A fault on the GUI thread at a known point, for the crash-dump tests;
        // a signal sent from outside could land inside another thread's malloc.
        std::raise(SIGSEGV);
    } else {
        say(QStringLiteral("unknown ") + QString::fromUtf8(line));
    }
}

// Flushed at once, since a pipe's stdout is fully buffered and the test reads each line as it
// comes.
void ControlChannel::say(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}
