#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A choice parameter as a row of segments in a recessed slot: the chosen
    segment lit as a switch that is on, the others in grey. A click chooses a
    segment (on release, over the segment pressed, as buttons do); a
    right-click opens a menu with "Reset to Default" and the choices. With
    the keys, the arrows step through the choices and Home and End reach the
    ends; screen readers hear its title and the chosen segment. */
class ZQ2ChoiceSelector : public juce::Component, public juce::SettableTooltipClient
{
public:
    ZQ2ChoiceSelector();

    /** The segments' captions, left to right, and the index a reset goes to. */
    void setChoices (const juce::StringArray& choices, int defaultIndex);
    const juce::StringArray& getChoices() const noexcept { return choices; }
    int getDefaultIndex() const noexcept { return defaultIndex; }

    /** Shows a choice without calling onSelect (the parameter's own value). */
    void setSelectedIndex (int index);
    int getSelectedIndex() const noexcept { return selected; }

    /** Called with the index the user chose, even if it is already shown. */
    std::function<void (int)> onSelect;

    /** The segment under a point, or -1. */
    int segmentAt (juce::Point<int> p) const;
    juce::Rectangle<float> segmentBounds (int index) const;

    /** The context menu for the present state: item 1 resets, items
        choiceItemBase + i choose choice i (the shown one ticked). */
    juce::PopupMenu buildMenu() const;
    static constexpr int resetItem = 1, choiceItemBase = 100;

    /** What a menu result does; 0 and unknown ids do nothing. */
    void handleMenuResult (int id);

    float fontHeight = 12.0f;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void choose (int index);
    void setHovered (int index);

    juce::StringArray choices;
    int defaultIndex = 0;
    int selected = -1;
    int hovered = -1;
    int pressed = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZQ2ChoiceSelector)
};
