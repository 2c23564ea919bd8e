#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A text button whose clickable area is a rounded rectangle (the Learn
    button). It draws nothing itself: its owner paints its look (the
    framework's text-button outline would show around it). */
class ZQ2RoundButton : public juce::TextButton
{
public:
    ZQ2RoundButton() = default;

    bool hitTest (int x, int y) override;
    void paintButton (juce::Graphics&, bool, bool) override {}

    /** Space and Return click it. */
    bool keyPressed (const juce::KeyPress& key) override;

    float cornerRadius = 11.0f;

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZQ2RoundButton)
};
