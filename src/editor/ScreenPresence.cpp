// The X11 declarations come with the framework's header when asked for.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "editor/ScreenPresence.h"

#if JUCE_WINDOWS
#include <windows.h>
#endif

bool isOnScreen (juce::Component& component)
{
    // The components' own flags first: the framework's isShowing() and
    // isMinimised() each ask the display server.
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;

    auto* peer = component.getPeer();
    if (peer == nullptr)
        return false;

#if JUCE_LINUX || JUCE_BSD
    // Viewable only while the window and every ancestor (the host's) are
    // mapped; a minimised window is unmapped. One round trip.
    auto* x11 = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = x11 != nullptr ? x11->getDisplay() : nullptr;
    if (display == nullptr)
        return true;

    XWindowAttributes attributes {};
    if (juce::X11Symbols::getInstance()
            ->xGetWindowAttributes (display, (::Window) (juce::pointer_sized_uint) peer->getNativeHandle(), &attributes)
        == 0)
        return true;
    return attributes.map_state == IsViewable;
#elif JUCE_WINDOWS
    // False when the window or any ancestor is hidden.
    auto* hwnd = static_cast<HWND> (peer->getNativeHandle());
    return IsWindowVisible (hwnd) && ! IsIconic (GetAncestor (hwnd, GA_ROOT));
#else
    return ! peer->isMinimised();
#endif
}

float desktopScaleFromResources (const juce::String& resources)
{
    for (auto line : juce::StringArray::fromLines (resources))
    {
        line = line.trim();
        if (! line.startsWith ("Xft.dpi:"))
            continue;
        const auto dpi = line.fromFirstOccurrenceOf (":", false, false).trim().getDoubleValue();
        if (std::isfinite (dpi) && dpi > 0.0)
            return (float) juce::jlimit (1.0, 4.0, dpi / 96.0);
    }
    return 1.0f;
}

float desktopScale()
{
#if JUCE_LINUX || JUCE_BSD
    // The resources the desktop loaded (xrdb) sit on the root window.
    auto* x11 = juce::XWindowSystem::getInstance();
    auto* display = x11 != nullptr ? x11->getDisplay() : nullptr;
    if (display == nullptr)
        return 1.0f;

    auto* x = juce::X11Symbols::getInstance();
    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (x->xGetWindowProperty (display,
                               x->xDefaultRootWindow (display),
                               XA_RESOURCE_MANAGER,
                               0,
                               16384, // 64 KiB: far more than any resource set
                               False,
                               XA_STRING,
                               &type,
                               &format,
                               &items,
                               &remaining,
                               &data)
            != Success
        || data == nullptr)
        return 1.0f;

    const auto resources = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) items);
    x->xFree (data);
    return desktopScaleFromResources (resources);
#else
    return 1.0f;
#endif
}
