// Makes, maps, unmaps and focuses a bare top-level X11 window through the framework's loaded X11
// symbols and its shared display connection, so a test can play the host window an editor is
// embedded in. Each map, unmap, focus and destroy is followed by XSync, so the server has handled
// it before the caller goes on. The window id is kept in an unsigned long and handed out as a
// pointer-sized handle. The static helpers act on a component's own peer window: one moves the
// keyboard focus there, the other drains the paints queued for it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "NativeHostWindow.h"

namespace zq2ui
{
namespace
{
::Display* display() { return juce::XWindowSystem::getInstance()->getDisplay(); }
} // namespace

// Placed at (20, 20) with no border, and depth and visual taken from the root; of the zeroed
// attributes only the background pixel is read, as CWBackPixel names that one field.
NativeHostWindow::NativeHostWindow (int width, int height)
{
    auto* x = juce::X11Symbols::getInstance();
    XSetWindowAttributes attributes {};
    attributes.background_pixel = 0;
    window = x->xCreateWindow (display(),
                               x->xDefaultRootWindow (display()),
                               20,
                               20,
                               (unsigned int) width,
                               (unsigned int) height,
                               0,
                               CopyFromParent,
                               InputOutput,
                               nullptr,
                               CWBackPixel,
                               &attributes);
    show();
}

NativeHostWindow::~NativeHostWindow()
{
    auto* x = juce::X11Symbols::getInstance();
    x->xDestroyWindow (display(), (::Window) window);
    x->xSync (display(), False);
}

void* NativeHostWindow::handle() const noexcept { return (void*) (juce::pointer_sized_uint) window; }

void NativeHostWindow::show()
{
    auto* x = juce::X11Symbols::getInstance();
    x->xMapWindow (display(), (::Window) window);
    x->xSync (display(), False);
}

void NativeHostWindow::hide()
{
    auto* x = juce::X11Symbols::getInstance();
    x->xUnmapWindow (display(), (::Window) window);
    x->xSync (display(), False);
}
void NativeHostWindow::takeFocus()
{
    auto* x = juce::X11Symbols::getInstance();
    x->xSetInputFocus (display(), (::Window) window, RevertToParent, CurrentTime);
    x->xSync (display(), False);
}

void NativeHostWindow::focusNativeWindowOf (juce::Component& component)
{
    if (auto* peer = component.getPeer())
    {
        auto* x = juce::X11Symbols::getInstance();
        x->xSetInputFocus (display(),
                           (::Window) (juce::pointer_sized_uint) peer->getNativeHandle(),
                           RevertToParent,
                           CurrentTime);
        x->xSync (display(), False);
    }
}

void NativeHostWindow::paintQueuedRegionsNow (juce::Component& component)
{
    auto* peer = component.getPeer();
    if (peer == nullptr)
        return;

    const auto handle = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    auto* windowSystem = juce::XWindowSystem::getInstance();
    // At most 100 rounds. Each one has XSync wait for the server before the pending paints are
    // processed, and sleeps 5 ms while some remain, so a count that never drops ends the wait
    // after about half a second.
    for (int i = 0; i < 100 && windowSystem->getNumPaintsPendingForWindow (handle) > 0; ++i)
    {
        juce::X11Symbols::getInstance()->xSync (display(), False);
        windowSystem->processPendingPaintsForWindow (handle);
        if (windowSystem->getNumPaintsPendingForWindow (handle) > 0)
            juce::Thread::sleep (5);
    }
    peer->performAnyPendingRepaintsNow();
}
} // namespace zq2ui
