/*
 * Lists the display variables the environment sets, and probes an X display with a short
 * connection of its own to put the outcome into words.
 */
#include "window/display.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace sim::window {

std::string NamedDisplay() {
    std::string named;
    for (const char *var : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char *value = std::getenv(var);
        // A variable set to an empty string counts as not set.
        if (!value || !*value) continue;
        if (!named.empty()) named += ", ";
        named += std::string(var) + "=" + value;
    }
    return named;
}

std::string XDisplayProblem(const std::string &name) {
    int screen = 0;
    xcb_connection_t *c = xcb_connect(name.c_str(), &screen);
    int error = xcb_connection_has_error(c);
    // Screens count from 0, so ":0.1" on a server with one screen is out of range (1 >= 1). The
    // setup is read only on a working connection.
    if (!error && screen >= xcb_setup_roots_length(xcb_get_setup(c)))
        error = XCB_CONN_CLOSED_INVALID_SCREEN;
    xcb_disconnect(c);
    switch (error) {
    case 0:
        return "an X server answers there now, but it refused or dropped the window's "
               "connection";
    case XCB_CONN_ERROR:
        return "no X server accepts connections there, or it refused this one";
    case XCB_CONN_CLOSED_PARSE_ERR:
        return "it is not a display name";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return "the X server has no such screen";
    default:
        return "the connection failed (xcb error " + std::to_string(error) + ")";
    }
}

} // namespace sim::window
