/*
 * Paints one on/off pill and tests points against the rounded rectangle it is drawn with.
 * drawToggleVisual fills and outlines the pill only when it is on and draws the caption in both
 * states. roundedRectContains works in local coordinates with the origin at the top-left corner.
 */
#include "controls/ToggleVisual.h"
#include "controls/Palette.h"

#include "controls/Fonts.h"

void drawToggleVisual (juce::Graphics& g,
                       juce::Rectangle<float> b,
                       const juce::String& caption,
                       float fontHeight,
                       float cornerRadius,
                       bool on)
{
    // Empty or negative bounds draw nothing.
    if (b.getWidth() <= 0.0f || b.getHeight() <= 0.0f)
        return;

    if (on)
    {
        g.setColour (juce::Colour (0x470e4f5e));
        g.fillRoundedRectangle (b, cornerRadius);

        g.setColour (palette::accent);
        // The outline is inset 0.75 px so the 1.4 px stroke stays mostly inside the fill, and the
        // corner shrinks by the same amount to keep the curves concentric.
        g.drawRoundedRectangle (juce::Rectangle<float> (b.getX() + 0.75f,
                                                        b.getY() + 0.75f,
                                                        juce::jmax (0.0f, b.getWidth() - 1.5f),
                                                        juce::jmax (0.0f, b.getHeight() - 1.5f)),
                                cornerRadius - 0.75f,
                                1.4f);
    }

    if (caption.isEmpty())
        return;

    g.setColour (on ? palette::lightCyan : palette::idleText);
    g.setFont (makeBoldFont (fontHeight));
    const juce::Rectangle<int> textArea (juce::roundToInt (b.getX()),
                                         juce::roundToInt (b.getY()),
                                         juce::roundToInt (b.getWidth()),
                                         juce::roundToInt (b.getHeight()));
    // The text is not shortened with an ellipsis; a caption too wide for the pill is clipped.
    g.drawText (caption, textArea, juce::Justification::centred, false);
}

bool roundedRectContains (float w, float h, float radius, float x, float y) noexcept
{
    if (x < 0.0f || y < 0.0f || x >= w || y >= h)
        return false;

    // Distance to the inner rectangle left after taking the radius off every side.
    const float innerLeft = radius, innerTop = radius;
    // A radius above half the width or height collapses the inner rectangle to a line or a point,
    // so that side is fully round.
    const float innerRight = innerLeft + juce::jmax (0.0f, w - 2.0f * radius);
    const float innerBottom = innerTop + juce::jmax (0.0f, h - 2.0f * radius);
    // Example with w 40, h 20 and radius 10: the inner rectangle spans x 10..30 at y 10. Point (2,
    // 2) has dx 8 and dy 8, and 128 > 100, so it is outside. Point (5, 10) has dx 5 and dy 0, so
    // it is inside.
    const float dx = x < innerLeft ? innerLeft - x : (x > innerRight ? x - innerRight : 0.0f);
    const float dy = y < innerTop ? innerTop - y : (y > innerBottom ? y - innerBottom : 0.0f);
    return dx * dx + dy * dy <= radius * radius;
}
