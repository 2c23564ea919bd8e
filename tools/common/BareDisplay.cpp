// Kept apart from UiDriver.h: the X11 headers define macros (None, KeyPress)
// that clash with the framework's names.

#include <X11/Xlib.h>

#include <cstdint>

namespace zq2ui
{
namespace
{
Display* ownConnection()
{
    static Display* display = XOpenDisplay (nullptr);
    return display;
}
} // namespace

void prepareBareDisplay()
{
    auto* display = ownConnection();
    if (display == nullptr)
        return;

    // Interned so that the framework's look-ups find them. The connection
    // stays open: a bare server forgets its atoms when its last client leaves.
    const char* names[] = { "WM_PROTOCOLS",
                            "WM_TAKE_FOCUS",
                            "WM_DELETE_WINDOW",
                            "_NET_WM_PING",
                            "WM_CHANGE_STATE",
                            "WM_STATE",
                            "_NET_WM_WINDOW_TYPE",
                            "_NET_WM_STATE",
                            "_NET_WM_STATE_HIDDEN",
                            "_NET_WM_STATE_FULLSCREEN",
                            "_NET_FRAME_EXTENTS",
                            "_NET_WORKAREA",
                            "_MOTIF_WM_HINTS",
                            "_NET_WM_ALLOWED_ACTIONS",
                            "_NET_WM_WINDOW_TYPE_NORMAL",
                            "_NET_WM_WINDOW_TYPE_COMBO" };
    for (auto* name : names)
        XInternAtom (display, name, False);
    XSync (display, False);
}
} // namespace zq2ui

namespace zq2ui
{
void wakeEventReader (void* nativeWindow)
{
    auto* display = ownConnection();
    if (display == nullptr || nativeWindow == nullptr)
        return;

    // A client message no one handles: its arrival makes the window's
    // connection readable, and the framework's reader then drains whatever
    // an earlier round trip left queued in the client library.
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window) reinterpret_cast<std::uintptr_t> (nativeWindow);
    event.xclient.message_type = XInternAtom (display, "ZQ2_TEST_WAKE", False);
    event.xclient.format = 32;
    XSendEvent (display, event.xclient.window, False, NoEventMask, &event);
    XFlush (display);
}
} // namespace zq2ui
