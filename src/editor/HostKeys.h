#pragma once

/** Keys for the host. A plug-in window embedded in a host's (X11) takes the
    keyboard focus when clicked, as the framework's windows do: after that the
    X server sends every key to it, and the host's own shortcuts (Space for
    the transport) would die there. So each key the plug-in's window does not
    use is sent on to the host: to the nearest window above the plug-in's
    that listens for keys, as the X server would have delivered it had the
    plug-in's window not held the focus.

    Needs Xlib's types (included before this header). `Xlib` is any object
    with Xlib's calls as members named xQueryTree, xFree,
    xGetWindowAttributes, xTranslateCoordinates and xSendEvent (the
    framework's table of Xlib symbols). */
#include <bitset>

namespace zq2::hostkeys
{
/** Which keys' presses went to the host: their releases follow them there
    (a host that saw a key go down must see it come up). Message thread. */
class ForwardedKeys
{
public:
    void pressed (unsigned int keycode, bool forwarded) noexcept
    {
        if (keycode < keys.size())
            keys.set (keycode, forwarded);
    }

    /** Whether this key's release goes to the host (and forgets the key). */
    bool released (unsigned int keycode) noexcept
    {
        if (keycode >= keys.size() || ! keys.test (keycode))
            return false;
        keys.reset (keycode);
        return true;
    }

private:
    std::bitset<256> keys;
};

/** The nearest ancestor of `window` that some client listens to for
    `mask`, or 0 when there is none below the root. */
template <typename Xlib>
::Window nearestListener (Xlib& x, ::Display* display, ::Window window, long mask)
{
    for (int depth = 0; depth < 64; ++depth)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (x.xQueryTree (display, window, &root, &parent, &children, &count) == 0)
            return 0;
        if (children != nullptr)
            x.xFree (children);
        if (parent == 0 || parent == root)
            return 0;

        XWindowAttributes attributes {};
        if (x.xGetWindowAttributes (display, parent, &attributes) == 0)
            return 0;
        if ((attributes.all_event_masks & mask) != 0)
            return parent;
        if ((attributes.do_not_propagate_mask & mask) != 0)
            return 0;
        window = parent;
    }
    return 0;
}

/** Sends a key event that arrived at the embedded `window` and that the
    plug-in did not use to the host. Returns whether it went anywhere. */
template <typename Xlib>
bool forwardToHost (Xlib& x, ::Display* display, ::Window window, XKeyEvent event)
{
    const long mask =
        event.type == KeyRelease ? KeyReleaseMask : KeyPressMask; // (Xlib's KeyPress is hidden by the framework)
    const auto target = nearestListener (x, display, window, mask);
    if (target == 0)
        return false;

    // The event as the host's window would have had it: its window, and the
    // pointer in its coordinates.
    ::Window child = 0;
    int tx = event.x, ty = event.y;
    x.xTranslateCoordinates (display, window, target, event.x, event.y, &tx, &ty, &child);
    event.window = target;
    event.subwindow = 0;
    event.x = tx;
    event.y = ty;
    event.send_event = True;

    XEvent wrapped {};
    wrapped.xkey = event;
    return x.xSendEvent (display, target, False, mask, &wrapped) != 0;
}
} // namespace zq2::hostkeys
