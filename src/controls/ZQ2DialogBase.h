#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of controls inside the editor's dialogs: rounded buttons whose
    colours brighten when hovered or pressed and fade when disabled, bold
    captions, and the dialog's combo boxes and menus in Inter. */
class ZQ2DialogLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ZQ2DialogLookAndFeel() = default;

    // Button
    void drawButtonBackground (juce::Graphics&,
                               juce::Button&,
                               const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&,
                         juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    // Popup menu
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;

    // Combo box
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    /** The button fill for a state, as drawButtonBackground uses it. */
    static juce::Colour buttonFill (juce::Colour base, bool hovered, bool pressed, bool enabled) noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZQ2DialogLookAndFeel)
};

/** Base of the editor's dialogs: a component laid over the whole editor that
    installs the dialog look on itself and its children and takes keyboard
    focus. Derived dialogs lay out, paint, handle the mouse and close. */
class ZQ2DialogBase : public juce::Component
{
public:
    ZQ2DialogBase();
    ~ZQ2DialogBase() override;

    /** The darkened veil over the whole dialog and the card on it. */
    static void drawDialogCard (juce::Graphics& g, juce::Rectangle<int> card);

private:
    ZQ2DialogLookAndFeel dialogLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZQ2DialogBase)
};
