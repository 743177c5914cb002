#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Where the chat-room library's windows open. The chat window and the emoji
// picker open in the middle of the screen; the library's own windows go
// around them: the login form in the middle (nothing else is open then), the
// contacts window at the left side, so that the chat window covers little of
// it, and a room or a home page where it covers the windows already open as
// little as it can, beside the chat window when the screen has room.
class WindowPlaces {
public:
    // Gap between a window and the screen's edge, and between two windows
    // placed side by side.
    static constexpr int kGap = 16;

    // The contacts window at the left side of `area`, vertically centred.
    static QPoint atSide(const QRect& area, QSize size);
    // A place for a window of `size` inside `area` (as far as it fits) that
    // covers the windows in `avoid` as little as possible: the first of them
    // before all others, then the next, and so on.
    static QPoint beside(const QRect& area, QSize size, const QList<QRect>& avoid);

    // Moves `window` beside the shown chat window (the middle of the screen,
    // where the chat window opens, while there is none), then away from the
    // shown windows of each class of `others` in turn.
    static void placeBesideChat(QWidget* window, const QList<const char*>& others);

    // The available area of the screen a window is on or will open on.
    static QRect areaOf(const QWidget* window);
    // The geometry of each shown top-level window of the given class but
    // `except`.
    static QList<QRect> shownWindows(const char* className, const QWidget* except = nullptr);
};
