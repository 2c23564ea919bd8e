#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ZQ2Slider;

/** A strip over a knob's name (the name itself is part of the background
    artwork): it shows the knob's tooltip while the mouse rests on the name,
    and veils the name while the knob is dimmed, so that a dimmed knob is
    dimmed with its name. */
class KnobLabel : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** labelCentreY: the strip's vertical centre in editor coordinates; 0 or
        less puts it 14 px below the knob's bottom edge. */
    KnobLabel (ZQ2Slider& knob, int labelCentreY, const juce::String& tooltip);

    /** Places the strip under its knob: 90 x 16 px centred on the knob.
        Keeps its last bounds once the knob is gone. */
    void updateBounds();

    /** Follows its knob: its tooltip, and the veil while the knob is off. */
    void followKnob();

    void paint (juce::Graphics& g) override;

    juce::Component::SafePointer<ZQ2Slider> target;
    int labelCentreY = 0;
    juce::Colour veilColour { 0xff1a1b1f }; // the panel's colour around the name

private:
    bool isVeiled = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobLabel)
};
