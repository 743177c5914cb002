#include "ChatPageQueue.h"

#include <QTimer>

#include "ChatPage.h"

namespace {

// How long one turn of changing pages may take before the event loop gets
// control back. Between two turns the window lays out and paints its pages,
// which takes longer the more a page holds; a turn therefore lasts half as
// long as that took, within these bounds, so that a long page still spends a
// good part of a burst on the messages themselves.
constexpr qint64 kShortestTurnMs = 3;
constexpr qint64 kLongestTurnMs = 6;

}  // namespace

void ChatPageQueue::add(ChatPage* page, Work work, bool costly) {
    if (!page || !work) {
        return;
    }
    noteBusy();
    if (!waiting.contains(page)) {
        if (!costly) {
            work(page);
            return;
        }
        // A bubble goes onto its page at once, and so do the ones that follow
        // it before control is back in the event loop, until they have taken
        // a turn's time; the rest of such a burst waits for turns.
        if (busy.elapsed() < kShortestTurnMs) {
            work(page);
            return;
        }
    }
    items.enqueue({page, page, std::move(work)});
    ++waiting[page];
    scheduleTurn();
}

void ChatPageQueue::flush(ChatPage* page) {
    if (!waiting.contains(page)) {
        return;
    }
    QQueue<Item> others;
    QQueue<Item> mine;
    while (!items.isEmpty()) {
        Item item = items.dequeue();
        (item.key == page ? mine : others).enqueue(std::move(item));
    }
    items = std::move(others);
    while (!mine.isEmpty()) {
        run(mine.dequeue());
    }
}

void ChatPageQueue::clear() {
    items.clear();
    waiting.clear();
}

void ChatPageQueue::run(const Item& item) {
    const auto it = waiting.find(item.key);
    if (it != waiting.end() && --it.value() == 0) {
        waiting.erase(it);
    }
    // A page that has gone since takes its changes with it.
    if (item.page) {
        item.work(item.page.data());
    }
}

void ChatPageQueue::noteBusy() {
    if (!busy.isValid()) {
        busy.start();
        QTimer::singleShot(0, this, [this] { busy.invalidate(); });
    }
}

void ChatPageQueue::runTurn(qint64 budgetMs) {
    // What came before in this pass of the event loop (the changes asked for,
    // the messages behind them) counts against the turn; one change is made
    // all the same, so that a burst always moves on.
    if (busy.isValid()) {
        budgetMs -= busy.elapsed();
    }
    QElapsedTimer spent;
    spent.start();
    bool first = true;
    while (!items.isEmpty()) {
        if (!first && spent.elapsed() >= budgetMs) {
            scheduleTurn();
            return;
        }
        first = false;
        run(items.dequeue());
    }
}

void ChatPageQueue::scheduleTurn() {
    if (turnScheduled) {
        return;
    }
    turnScheduled = true;
    QTimer::singleShot(0, this, [this] {
        turnScheduled = false;
        const qint64 between = sinceLastTurn.isValid() ? sinceLastTurn.elapsed() : 0;
        runTurn(qBound(kShortestTurnMs, between / 2, kLongestTurnMs));
        sinceLastTurn.start();
    });
}
