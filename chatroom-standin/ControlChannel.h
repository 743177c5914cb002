#pragma once

#include <QByteArray>
#include <QObject>

class ChatroomUi;
class QSocketNotifier;
class RoomWindow;
class QWidget;

// Lets a test drive the login form and the contacts of a running program from
// outside, through its standard streams. Enabled by CHATROOM_CONTROL=1.
//
// Commands, one a line on standard input:
//   login <account> <env>    types both into the form and presses the button
//   open <account>           types the account into the contacts and presses Chat
//   close login|contacts     closes that window as its close button does
//   rooms                    answers "room <id> <name>" for each room listed
//   enter <roomId>           enters the room as a click on it does; answers
//                            "entered <roomId> <members>" once in with the
//                            member list filled, or "enter-failed <roomId> <code>"
//   say <roomId> <text>      types the text into the room's input and sends it
//   leave <roomId>           presses the room's exit; answers "left <roomId>"
//   type <text>              types the text into the private-chat window's
//                            input and presses Return
//   emoji                    clicks the private-chat window's emoji button;
//                            answers "emoji shown" once the picker is up
//   escape                   presses Escape in the emoji picker; answers
//                            "emoji hidden" once it is gone
//   avatar                   clicks the peer's avatar in the private-chat
//                            window's header; "home-page <title>" follows
//                            once the page has shown itself
//   shot room|chat|emoji|home <file>
//                            saves what the X server shows of the room window,
//                            the private-chat window, the emoji picker or the
//                            last home page window as a PNG file; answers
//                            "shot <file>", or "shot-failed <file>"
//   ping                     answers "pong"
//   crash                    raises SIGSEGV on the GUI thread
// Each event of the library is written to standard output as a line (see
// ChatroomUi::happened; every room message shown is "room <roomId> <sender>:
// <text>"); unknown commands answer "unknown <command>".
class ControlChannel : public QObject {
    Q_OBJECT

public:
    static bool wanted();
    explicit ControlChannel(ChatroomUi* ui);

private:
    void readInput();
    void run(const QByteArray& line);
    static void say(const QString& line);
    // The window of the room the user is in, when its id is roomId.
    RoomWindow* roomWindow(const QByteArray& roomId) const;
    // The private-chat window, when one is open.
    static QWidget* chatWindow();
    // The shown top-level window of that class; the last one when several.
    static QWidget* shownWindow(const char* className);
    void shoot(const QByteArray& which, const QString& file);

    ChatroomUi* ui_;
    QSocketNotifier* notifier_;
    QByteArray pending_;
};
