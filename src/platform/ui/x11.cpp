/*
 * Talks to the X server over Qt's own xcb connection to read the window manager's name and to edit
 * a window's state list. Both public functions first fetch the connection and give up quietly when
 * there is none. Names become atoms through a request and its reply, and properties are read the
 * same way, so each such lookup waits for the server. A failed or mistyped reply turns into an
 * empty result, not an error.
 */
#include "platform/ui/x11.h"

#include <QGuiApplication>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

namespace platform::x11 {

namespace {

xcb_connection_t* connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    const auto* native = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return native ? native->connection() : nullptr;
}

// xcb hands over replies allocated with malloc, so the owner must release them with free, not
// delete.
template <typename Reply> using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    // The 0 (only_if_exists) makes the server create an atom it doesn't know yet, so none comes
    // back only when the request fails.
    const Owned<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// A property's 32-bit values; nothing when the window lacks it or has another type.
std::vector<uint32_t> values(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    // The limit of 1024 counts 32-bit units, so at most 4096 bytes are read and a longer property
    // is cut off.
    const Owned<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1024), nullptr), &std::free);
    if (!reply || reply->format != 32 || reply->type != type)
        return {};
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 8 bytes give 2 values.
    return {data, data + xcb_get_property_value_length(reply.get()) / 4};
}

QString text(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    const Owned<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1024), nullptr), &std::free);
    if (!reply || reply->format != 8 || reply->type != type)
        return {};
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply.get())),
                             xcb_get_property_value_length(reply.get()));
}

} // namespace

QString windowManagerName()
{
    xcb_connection_t* c = connection();
    if (!c)
        return {};
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t check = atom(c, "_NET_SUPPORTING_WM_CHECK");
    const std::vector<uint32_t> supporting = values(c, root, check, XCB_ATOM_WINDOW);
    if (supporting.empty())
        return {};
    // The check window names the manager only when it points at itself: else it is a stale one.
    if (values(c, supporting.front(), check, XCB_ATOM_WINDOW) != supporting)
        return {};
    return text(c, supporting.front(), atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"));
}

void keepOffTaskList(QWindow* window)
{
    xcb_connection_t* c = connection();
    if (!c || !window)
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    // The write below replaces the whole property, so the states already there are read first and
    // kept.
    std::vector<uint32_t> states = values(c, id, state, XCB_ATOM_ATOM);
    for (const char* name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        const xcb_atom_t wanted = atom(c, name);
        // Skipping those present keeps repeated calls from piling up duplicates.
        if (std::find(states.begin(), states.end(), wanted) == states.end())
            states.push_back(wanted);
    }
    // Qt adds its own states to these when it maps the window.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, static_cast<uint32_t>(states.size()),
                        states.data());
    // No reply is awaited here, so without the flush the change could sit in xcb's output buffer.
    xcb_flush(c);
}

} // namespace platform::x11
