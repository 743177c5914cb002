#pragma once

#include "ShadowWindow.h"

class PageHost;
class QLabel;

// The window of one user's home page: the page in the embedded browser, and
// under it a line where the window answers what the page's button asked for.
// The page cannot see whether anything came of its call, so it claims nothing
// itself; the window says what it did, and only once it did it. Its title bar
// is the program's own, like that of the other windows: it moves and closes
// the window with or without a window manager. Deletes itself when closed.
class HomePageWindow : public ShadowWindow {
    Q_OBJECT

public:
    // account is empty when the user is known by the user id alone.
    HomePageWindow(const QString& uid, const QString& account);

    QString uid() const { return uid_; }
    QString account() const { return account_; }
    PageHost* host() const { return host_; }
    // What the window answered last; empty before the first answer.
    QString answerText() const;
    // Shows the window with its page; later calls bring it to the front.
    void present();

signals:
    // The page's button asked for a chat with this window's user.
    void chatRequested(const QString& account);
    // The page has run its script and named itself.
    void pageShown(const QString& title);

private:
    void onPageCalled(const QString& function, const QString& argument);
    void onTitleChanged(const QString& title);
    void answer(const QString& text);

    QString uid_;
    QString account_;
    QLabel* title_;
    PageHost* host_;
    QLabel* answer_;
    bool shown_ = false;
};
