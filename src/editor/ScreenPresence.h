#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Whether a component can be seen at all: shown, in a window that is not
    minimised and, where the platform can tell, whose native window and all
    its ancestors are mapped. Hosts often hide a closed plug-in window
    (theirs, around ours) instead of deleting the editor; the framework's
    own flags do not notice that. Message thread. */
bool isOnScreen (juce::Component& component);
