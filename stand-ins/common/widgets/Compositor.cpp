/*
 * Decides whether translucent windows are blended with what lies below them. On xcb it opens a
 * separate X connection, interns the compositing-manager selection name for the default screen and
 * checks whether any window owns that selection. It frees each reply and disconnects before
 * returning. The offscreen and windows platforms answer yes, and every other platform answers no.
 */
#include "Compositor.h"

#include <xcb/xcb.h>

#include <QByteArray>
#include <QGuiApplication>

#include <cstdlib>

namespace {

// A compositing manager owns the selection "_NET_WM_CM_S<screen>".
bool x11CompositorRunning() {
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, name.size(), name.constData()), nullptr);
    bool running = false;
    if (atom && atom->atom != XCB_ATOM_NONE) {
        xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        running = owner && owner->owner != XCB_WINDOW_NONE;
        std::free(owner);
    }
    std::free(atom);
    xcb_disconnect(connection);
    return running;
}

}  // namespace

bool Compositor::blendsTranslucentWindows() {
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb")) {
        return x11CompositorRunning();
    }
    // Offscreen windows are plain images; Windows blends layered windows itself.
    return platform == QLatin1String("offscreen") || platform == QLatin1String("windows");
}
