#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of the plug-in window: thin arc knobs, dark menus, bubbles and
    tooltips in the Inter fonts. Everything not drawn here is drawn by
    LookAndFeel_V4 with its default dark scheme. */
class PremiumLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PremiumLookAndFeel() = default;
    ~PremiumLookAndFeel() override = default;

    // Slider
    void drawRotarySlider (juce::Graphics&,
                           int x,
                           int y,
                           int width,
                           int height,
                           float position,
                           float startAngle,
                           float endAngle,
                           juce::Slider&) override;
    juce::Font getSliderPopupFont (juce::Slider&) override;

    // Bubble
    void drawBubble (juce::Graphics&,
                     juce::BubbleComponent&,
                     const juce::Point<float>& tip,
                     const juce::Rectangle<float>& body) override;

    // Popup menu
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;

    /** A menu's section title: small grey capitals, like the window's own
        captions. */
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& title) override;

    /** The window's resize grip: three short grey ridges, lighter under the
        pointer and cyan while dragged. */
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    void drawPopupMenuItem (juce::Graphics&,
                            const juce::Rectangle<int>& area,
                            bool isSeparator,
                            bool isActive,
                            bool isHighlighted,
                            bool isTicked,
                            bool hasSubMenu,
                            const juce::String& text,
                            const juce::String& shortcutKeyText,
                            const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;

    // Label
    void drawLabel (juce::Graphics&, juce::Label&) override;

    // Tooltip window
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText,
                                           juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    /** The knob geometry drawRotarySlider uses, for tests and hit testing:
        arc radius, stroke thickness and pointer dot radius. */
    struct KnobGeometry
    {
        float radius, thickness, dotRadius;
    };
    static KnobGeometry knobGeometry (int width, int height) noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PremiumLookAndFeel)
};
