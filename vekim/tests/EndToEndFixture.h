#pragma once

#include <QString>

#include <msghub/IMNotify.h>

#include "ChatFixture.h"
#include "HubEvents.h"

// The chat chain driven as the user drives it, with every hub notification
// recorded.
class EndToEndFixture : public ChatFixture {
protected:
    EndToEndFixture();

    // Waits for the next hub event of that kind, from the given position on.
    // The event lives in `events`, so the pointer holds only until the event
    // loop runs again.
    const HubEvent* waitForEvent(IMNotify notify, size_t from = 0, int timeoutMs = 5000);
    void loginHere();
    // Types the text into the box and presses Return, as the user does: ASCII
    // on the keyboard, anything else committed by the input method.
    void typeAndSend(const QString& text);

    // Every messageNotify of the hub.
    HubEvents events;
};
