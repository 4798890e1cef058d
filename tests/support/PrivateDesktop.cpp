#include "tests/support/PrivateDesktop.h"

#include <xcb/xcb.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace quillon::test {

namespace {

constexpr int kStartDeadlineMs = 30000;

// One connection for the program's life, to the display DISPLAY names.
xcb_connection_t* Connection() {
    static xcb_connection_t* connection = [] {
        xcb_connection_t* made = xcb_connect(nullptr, nullptr);
        return xcb_connection_has_error(made) ? nullptr : made;
    }();
    return connection;
}

xcb_window_t Root(xcb_connection_t* connection) {
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

template <class Reply> using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    const Owned<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 1, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The 32-bit items of a property of the root window.
std::vector<uint32_t> RootProperty(const char* name) {
    xcb_connection_t* connection = Connection();
    if (connection == nullptr) {
        return {};
    }
    const Owned<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, Root(connection),
                                                Atom(connection, name), XCB_ATOM_ANY, 0, 64),
                               nullptr),
        &std::free);
    if (!reply || reply->format != 32) {
        return {};
    }
    const auto* items = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return std::vector<uint32_t>(items, items + xcb_get_property_value_length(reply.get()) / 4);
}

} // namespace

PrivateDesktop::~PrivateDesktop() {
    m_windowManager.Stop();
    m_server.Stop();
}

std::string PrivateDesktop::Start() {
    if (std::string problem = StartServer(); !problem.empty()) {
        return problem;
    }
    return StartWindowManager();
}

// The server writes its display's number on the descriptor -displayfd names, once it is ready.
std::string PrivateDesktop::StartServer() {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        return "cannot make a pipe";
    }
    const std::string log = m_home.File("xvfb.log");
    const bool started = m_server.Start({"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen",
                                         "0", "1024x768x24", "-nolisten", "tcp"},
                                        {}, log, ready[1]);
    ::close(ready[1]);
    const std::string number = started ? ReadLineWithin(ready[0], kStartDeadlineMs) : "";
    ::close(ready[0]);
    if (number.empty()) {
        return started ? "Xvfb did not start:\n" + LogTail(log)
                       : "cannot start Xvfb (Debian package xvfb; scripts/test.sh installs it)";
    }
    m_display = ":" + number;
    return {};
}

// Ready once it announces itself (_NET_SUPPORTING_WM_CHECK) and the area it leaves to windows.
std::string PrivateDesktop::StartWindowManager() {
    const std::string log = m_home.File("icewm.log");
    if (!m_windowManager.Start({"icewm"},
                               {{"DISPLAY", m_display},
                                {"HOME", m_home.path()},
                                {"ICEWM_PRIVCFG", m_home.File(".icewm")}},
                               log)) {
        return "cannot start icewm (Debian package icewm; scripts/test.sh installs it)";
    }
    ::setenv("DISPLAY", m_display.c_str(), 1);
    if (!WaitWithin(
            [] {
                return !RootProperty("_NET_SUPPORTING_WM_CHECK").empty() && WorkArea().has_value();
            },
            kStartDeadlineMs)) {
        return "icewm did not take over the screen:\n" + LogTail(log);
    }
    return {};
}

std::optional<QRect> WindowFrameOf(uint32_t window) {
    xcb_connection_t* connection = Connection();
    if (connection == nullptr) {
        return std::nullopt;
    }
    const xcb_window_t root = Root(connection);
    xcb_window_t top = window;
    for (;;) {
        const Owned<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, top), nullptr), &std::free);
        if (!tree) {
            return std::nullopt;
        }
        if (tree->parent == root) {
            break;
        }
        top = tree->parent;
    }
    if (top == window) {
        return std::nullopt; // not reparented into a frame (yet)
    }
    const Owned<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, top), nullptr), &std::free);
    if (!geometry) {
        return std::nullopt;
    }
    const int border = geometry->border_width;
    return QRect(geometry->x, geometry->y, geometry->width + 2 * border,
                 geometry->height + 2 * border);
}

std::optional<QRect> WindowClientOf(uint32_t window) {
    xcb_connection_t* connection = Connection();
    if (connection == nullptr) {
        return std::nullopt;
    }
    const Owned<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr),
        &std::free);
    const Owned<xcb_translate_coordinates_reply_t> place(
        xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, window, Root(connection), 0, 0),
            nullptr),
        &std::free);
    if (!geometry || !place) {
        return std::nullopt;
    }
    return QRect(place->dst_x, place->dst_y, geometry->width, geometry->height);
}

std::optional<QRect> WorkArea() {
    const std::vector<uint32_t> area = RootProperty("_NET_WORKAREA");
    if (area.size() < 4) {
        return std::nullopt;
    }
    return QRect(static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]),
                 static_cast<int>(area[3]));
}

} // namespace quillon::test
