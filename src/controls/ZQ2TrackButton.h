#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The invisible button over the track read-out: a click opens a menu of
    the four groups, each with Bass and Kick. Selection codes: group g with
    Kick is 2g - 1, with Bass 2g; 0 is none. */
class ZQ2TrackButton : public juce::Button
{
public:
    ZQ2TrackButton();

    /** Called with the chosen code when the menu closes on an item. */
    std::function<void (int)> onSelect;

    /** The current code, for the tick in the menu. */
    std::function<int()> getIndex;

    /** The menu as clicked() shows it for a current selection code. */
    static juce::PopupMenu buildMenu (int currentCode);

    void clicked() override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** Space and Return open the menu. */
    bool keyPressed (const juce::KeyPress& key) override;

    /** A selection code in words, for screen readers: "Group 1, Bass";
        empty for no selection. */
    static juce::String describe (int code);

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZQ2TrackButton)
};
