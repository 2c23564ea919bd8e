#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A small round icon button for the window header: a thin ring and a
    glyph, grey when idle, light cyan on hover, cyan while pressed. Only the
    disc takes clicks. Subclasses draw the glyph. */
class ZQ2HeaderIconButton : public juce::Button
{
public:
    ZQ2HeaderIconButton();

    bool hitTest (int x, int y) override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** Space and Return click it. */
    bool keyPressed (const juce::KeyPress& key) override;

    /** Draws the glyph in the colour already set on g. */
    virtual void drawIcon (juce::Graphics& g, juce::Rectangle<float> iconArea) = 0;

    /** Ring and glyph colours for a state. */
    static juce::Colour ringColour (bool hovered, bool pressed) noexcept;
    static juce::Colour glyphColour (bool hovered, bool pressed) noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZQ2HeaderIconButton)
};

/** The header's "?" button, which opens the feedback dialog. */
class ZQ2HelpButton : public ZQ2HeaderIconButton
{
public:
    ZQ2HelpButton() = default;

    void drawIcon (juce::Graphics& g, juce::Rectangle<float> iconArea) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZQ2HelpButton)
};

/** The header's gear button, which opens the settings panel. */
class ZQ2SettingsButton : public ZQ2HeaderIconButton
{
public:
    ZQ2SettingsButton() = default;

    void drawIcon (juce::Graphics& g, juce::Rectangle<float> iconArea) override;

    /** The gear, filled with its hub open, for a ring of the given area. */
    static juce::Path gearPath (juce::Rectangle<float> iconArea);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZQ2SettingsButton)
};
