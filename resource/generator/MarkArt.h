#pragma once

#include <QImage>

// The small marks of the chat window: a message's sent, read and failed marks and the
// emoji button of the input area.
class MarkArt {
public:
    static constexpr int kMarkSize = 16;
    static constexpr int kButtonSize = 21;

    static QImage sent();
    static QImage read();
    static QImage failed();
    static QImage emojiButton();
};
