// Kept apart from UiDriver.h: the X11 headers define macros (None, KeyPress)
// that clash with the framework's names.

#include <X11/Xlib.h>

namespace zq2ui
{
void prepareBareDisplay()
{
    auto* display = XOpenDisplay (nullptr);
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
