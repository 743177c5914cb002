#pragma once

#include <QString>

// The home pages of users, the chat-room library's own web pages: a click on
// a peer's avatar in the private-chat window opens the peer's page in a
// window of the embedded browser.
class HomePage {
public:
    // Gives the private-chat window the handler of avatar clicks. Called after
    // every session it opens, since a window made by that call has none yet;
    // handlers given to an earlier window stay connected there and give way
    // to the latest one.
    static void attachToPrivateChat();
    // The address of a user's page: the page in the program's resource folder,
    // with the user in the query.
    static QString urlFor(const QString& uid);
    static void show(const QString& uid);
};
