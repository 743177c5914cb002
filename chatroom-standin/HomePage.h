#pragma once

#include <QString>

class HomePageWindow;

// The home pages of users, the chat-room library's own web pages: a click on
// a peer's avatar in the private-chat window opens the peer's page in a page
// window of its own, one window per user.
class HomePage {
public:
    // Gives the private-chat window the handler of avatar clicks. Called after
    // every session it opens, since a window made by that call has none yet;
    // handlers given to an earlier window stay connected there and give way
    // to the latest one.
    static void attachToPrivateChat();
    // The address of a user's page: the page in the program's resource folder,
    // with the user id and, when known, the account in the query.
    static QString urlFor(const QString& uid, const QString& account);
    // What the window is called until the page names itself.
    static QString titleFor(const QString& uid, const QString& account);
    // Opens the page of the user, or brings the window already showing it to
    // the front.
    static HomePageWindow* show(const QString& uid);
    // The window showing the user's page; null when there is none.
    static HomePageWindow* windowOf(const QString& uid);
};
