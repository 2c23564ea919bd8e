#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A text button whose clickable area is a rounded rectangle (the Learn
    button); painted by the current look-and-feel as a text button. */
class ZQ2RoundButton : public juce::TextButton
{
public:
    ZQ2RoundButton() = default;

    bool hitTest (int x, int y) override;

    float cornerRadius = 11.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZQ2RoundButton)
};
