#pragma once

#include <QByteArray>
#include <QObject>

class ChatroomUi;
class QSocketNotifier;

// Lets a test drive the login form and the contacts of a running program from
// outside, through its standard streams. Enabled by CHATROOM_CONTROL=1.
//
// Commands, one a line on standard input:
//   login <account> <env>    types both into the form and presses the button
//   open <account>           types the account into the contacts and presses Chat
//   close login|contacts     closes that window as its close button does
//   ping                     answers "pong"
//   crash                    raises SIGSEGV on the GUI thread
// Each event of the library is written to standard output as a line (see
// ChatroomUi::happened); unknown commands answer "unknown <command>".
class ControlChannel : public QObject {
    Q_OBJECT

public:
    static bool wanted();
    explicit ControlChannel(ChatroomUi* ui);

private:
    void readInput();
    void run(const QByteArray& line);
    static void say(const QString& line);

    ChatroomUi* ui_;
    QSocketNotifier* notifier_;
    QByteArray pending_;
};
