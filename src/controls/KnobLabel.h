#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ZQ2Slider;

/** An invisible strip under a knob whose only job is to show the knob's
    tooltip while the mouse rests on the knob's name (the name itself is part
    of the background artwork). */
class KnobLabel : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** labelCentreY: the strip's vertical centre in editor coordinates; 0 or
        less puts it 14 px below the knob's bottom edge. */
    KnobLabel (ZQ2Slider& knob, int labelCentreY, const juce::String& tooltip);

    /** Places the strip under its knob: 90 x 16 px centred on the knob.
        Keeps its last bounds once the knob is gone. */
    void updateBounds();

    juce::Component::SafePointer<ZQ2Slider> target;
    int labelCentreY = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobLabel)
};
