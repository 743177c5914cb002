#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQueue>

#include <functional>

class ChatPage;

// The window's changes to its chat pages, made in the order they were asked
// for, page by page. Making a bubble takes a while: a burst of messages onto a
// page is spread over event-loop turns so that the window keeps answering while
// it fills. Whatever else concerns a page (a message of the user, a send
// result, a read time) waits behind what waits for that page, so that a page
// ends up as if every change had been made when it was asked for; a page with
// nothing waiting is changed at once.
class ChatPageQueue : public QObject {
public:
    using Work = std::function<void(ChatPage*)>;

    ChatPageQueue() = default;

    // Runs `work` on `page` now, or once what waits for the page has run. A
    // `costly` change (a new bubble) also waits while the window has been busy
    // for a turn's time without the event loop getting control back.
    void add(ChatPage* page, Work work, bool costly);
    // Runs what waits for `page` now, in order.
    void flush(ChatPage* page);
    // Forgets everything that waits.
    void clear();
    bool isEmpty() const { return items.isEmpty(); }

private:
    struct Item {
        QPointer<ChatPage> page;
        // The page it was added for, also once that has gone.
        const ChatPage* key;
        Work work;
    };

    // Runs waiting changes in order until `budgetMs` is spent, then leaves the
    // rest to the next turn.
    void runTurn(qint64 budgetMs);
    // Marks the window busy since now, unless it already is in this pass of
    // the event loop.
    void noteBusy();
    void scheduleTurn();
    void run(const Item& item);

    QQueue<Item> items;
    // How many changes wait, per page.
    QHash<const ChatPage*, int> waiting;
    bool turnScheduled = false;
    // Since the end of the last turn.
    QElapsedTimer sinceLastTurn;
    // Since the first change asked for in this pass of the event loop;
    // invalid once control is back in the event loop.
    QElapsedTimer busy;
};
