#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Whether a component can be seen at all: shown, in a window that is not
    minimised and, where the platform can tell, whose native window and all
    its ancestors are mapped. Hosts often hide a closed plug-in window
    (theirs, around ours) instead of deleting the editor; the framework's
    own flags do not notice that. Message thread. */
bool isOnScreen (juce::Component& component);

/** The desktop's own scale where the framework leaves it out: a plug-in's
    windows are drawn at 1 on Linux whatever the desktop says, so this reads
    the X resource Xft.dpi (96 is 1, 192 is 2). 1 elsewhere, or when unset;
    at most 4. */
float desktopScale();

/** The scale an Xft.dpi value in an X resource string stands for (1 when
    it has none). */
float desktopScaleFromResources (const juce::String& resources);
