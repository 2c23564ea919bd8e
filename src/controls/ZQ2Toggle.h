#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** An on/off pill with a caption ("HPF", "SIDE CHAIN", "AUTO GAIN"). Only
    the stadium shape takes clicks; hover and press do not change its look,
    only its state does. */
class ZQ2Toggle : public juce::Button
{
public:
    ZQ2Toggle();

    bool hitTest (int x, int y) override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** Space and Return flip it. */
    bool keyPressed (const juce::KeyPress& key) override;

    juce::String labelText;
    float labelFontHeight = 10.0f;

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZQ2Toggle)
};
