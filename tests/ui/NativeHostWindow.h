#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zq2ui
{
/** A bare native window, as a host makes to hold a plug-in's editor: the
    editor is embedded in it (as the VST3 wrapper embeds it), and the host
    hides and shows it behind the framework's back. X11 only. */
class NativeHostWindow
{
public:
    NativeHostWindow (int width, int height);
    ~NativeHostWindow();

    void* handle() const noexcept;
    void show();
    void hide();

    /** Gives this window the X keyboard focus, as a window manager does to
        the window a click lands in before the host hands it on. */
    void takeFocus();

    /** Gives the X keyboard focus to a component's native window, as a host
        hands focus on to its plug-in. */
    static void focusNativeWindowOf (juce::Component& component);

    /** Paints at once whatever a component's window has queued, after
        taking in the X server's word that earlier paints are done (until
        then the framework holds queued paints back). */
    static void paintQueuedRegionsNow (juce::Component& component);

private:
    unsigned long window = 0;
};
} // namespace zq2ui
