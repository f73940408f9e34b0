#include "window_composition.h"

#include <QGuiApplication>

#if defined(Q_OS_LINUX) && QT_CONFIG(xcb)
#include <QByteArray>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// The X screen the connection was opened on, from the display's name (":0", ":1.1",
// "host:10.0"): the digits after the last colon's dot, 0 when there are none.
int default_screen()
{
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype colon = display.lastIndexOf(':');
    const qsizetype dot = display.indexOf('.', colon < 0 ? 0 : colon);
    bool ok = false;
    const int screen = dot < 0 ? 0 : display.mid(dot + 1).toInt(&ok);
    return ok ? screen : 0;
}

struct FreeReply
{
    void operator()(void *reply) const { std::free(reply); }
};

} // namespace

bool windows_composited()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return true;
    xcb_connection_t *c = x11->connection();
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(default_screen());
    // Only if it exists: a selection no compositing manager ever named has no owner.
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> atom(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, uint16_t(name.size()), name.constData()), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    const std::unique_ptr<xcb_get_selection_owner_reply_t, FreeReply> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

#else

bool windows_composited()
{
    return true;
}

#endif
