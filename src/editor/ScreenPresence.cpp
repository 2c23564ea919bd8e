// The X11 declarations come with the framework's header when asked for.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "editor/ScreenPresence.h"

#if JUCE_WINDOWS
#include <windows.h>
#endif

bool isOnScreen (juce::Component& component)
{
    if (! component.isShowing())
        return false;

    auto* peer = component.getPeer();
    if (peer == nullptr || peer->isMinimised())
        return false;

#if JUCE_LINUX || JUCE_BSD
    // Viewable only while the window and every ancestor (the host's) are mapped.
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
    return true;
#endif
}
