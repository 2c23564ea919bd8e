#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One on/off pill: when on, a translucent teal fill with a cyan outline;
    its caption light cyan when on and grey when off. Used by the toggles
    and by the editor's Learn visual. */
void drawToggleVisual (juce::Graphics& g,
                       juce::Rectangle<float> bounds,
                       const juce::String& caption,
                       float fontHeight,
                       float cornerRadius,
                       bool on);

/** Whether (x, y) lies inside the rectangle (0, 0, w, h) with corners
    rounded by `radius`: the clickable shape of pills and rounded buttons. */
bool roundedRectContains (float w, float h, float radius, float x, float y) noexcept;
