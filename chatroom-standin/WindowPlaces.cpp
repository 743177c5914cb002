/*
 * Chooses where a top-level window goes within its screen's available area. atSide places a window
 * at the area's left edge. placeBesideChat collects the frames of shown windows to keep clear of,
 * through shownWindows, and passes them to beside. beside builds candidate spots around those
 * frames and along the area's edges, clamps each with keptInside, and keeps the spot that covers
 * the avoided frames least. Window kinds are matched by their meta-object class name.
 */
#include "WindowPlaces.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

qint64 overlap(const QRect& a, const QRect& b) {
    const QRect common = a.intersected(b);
    // The product is taken in 64 bits so large rectangles cannot overflow an int.
    return common.isEmpty() ? 0 : qint64(common.width()) * common.height();
}

// Moves `placed` into `area` as far as it fits; a window larger than the
// area keeps its top-left corner inside it.
QRect keptInside(QRect placed, const QRect& area) {
    // For an area from 0 to 1919 and a width of 800, a left of 1500 becomes min(1500, 1120) =
    // 1120. A window 2000 wide gets max(0, -80) = 0.
    placed.moveLeft(
        std::max(area.left(), std::min(placed.left(), area.right() - placed.width() + 1)));
    placed.moveTop(
        std::max(area.top(), std::min(placed.top(), area.bottom() - placed.height() + 1)));
    return placed;
}

}  // namespace

// Centred vertically and kGap from the left edge, then clamped into the area.
QPoint WindowPlaces::atSide(const QRect& area, QSize size) {
    QRect placed(QPoint(), size);
    placed.moveCenter(area.center());
    placed.moveLeft(area.left() + kGap);
    return keptInside(placed, area).topLeft();
}

QPoint WindowPlaces::beside(const QRect& area, QSize size, const QList<QRect>& avoid) {
    QRect middle(QPoint(), size);
    middle.moveCenter(area.center());
    QList<QRect> candidates;
    // Beside each window to avoid, level with it, then above and below it.
    for (const QRect& other : avoid) {
        // To the right of the other window with a gap, or to its left with the window's own width
        // and a gap.
        for (int left : {other.right() + 1 + kGap, other.left() - kGap - size.width()}) {
            candidates << QRect(QPoint(left, other.top()), size);
            candidates << QRect(QPoint(left, middle.top()), size);
        }
        for (int top : {other.bottom() + 1 + kGap, other.top() - kGap - size.height()}) {
            candidates << QRect(QPoint(middle.left(), top), size);
        }
    }
    // Against the screen's edges and corners.
    const int lefts[] = {area.left() + kGap, middle.left(), area.right() + 1 - kGap - size.width()};
    const int tops[] = {area.top() + kGap, middle.top(), area.bottom() + 1 - kGap - size.height()};
    for (int left : lefts) {
        for (int top : tops) {
            candidates << QRect(QPoint(left, top), size);
        }
    }
    QRect best;
    QList<qint64> bestCover;
    // Overlaps are compared as lists, in the order of avoid, so the first avoided window decides
    // first. With avoid = {A, B}, a cover of {0, 500} beats {10, 0}.
    for (const QRect& candidate : candidates) {
        const QRect placed = keptInside(candidate, area);
        QList<qint64> cover;
        for (const QRect& other : avoid) {
            cover << overlap(placed, other);
        }
        // The first candidate wins a tie: beside the first window comes first.
        if (best.isNull() || cover < bestCover) {
            best = placed;
            bestCover = cover;
        }
    }
    return best.topLeft();
}

QRect WindowPlaces::areaOf(const QWidget* window) {
    // A window not yet created has no handle and falls back to the primary screen. With no screen
    // at all the area is an empty rectangle.
    QScreen* screen = window->windowHandle() ? window->windowHandle()->screen() : nullptr;
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen ? screen->availableGeometry() : QRect();
}

void WindowPlaces::placeBesideChat(QWidget* window, const QList<const char*>& others) {
    const QRect area = areaOf(window);
    QList<QRect> avoid = shownWindows("SessionForm", window);
    // When no chat window is shown, the screen's middle is treated as one, so the window goes
    // beside the middle instead of onto it.
    if (avoid.isEmpty()) {
        QRect middle(QPoint(), window->size());
        middle.moveCenter(area.center());
        avoid << middle;
    }
    // The other kinds come after the chat windows, so overlap with chat windows weighs first in
    // beside's comparison.
    for (const char* className : others) {
        avoid += shownWindows(className, window);
    }
    window->move(beside(area, window->size(), avoid));
}

QList<QRect> WindowPlaces::shownWindows(const char* className, const QWidget* except) {
    QList<QRect> shown;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // The window being placed is excluded, as are hidden and minimized windows. frameGeometry
        // includes the window frame.
        if (widget != except && widget->inherits(className) && widget->isVisible() &&
            !widget->isMinimized()) {
            shown << widget->frameGeometry();
        }
    }
    return shown;
}
