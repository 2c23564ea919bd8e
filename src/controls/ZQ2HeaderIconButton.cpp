#include "controls/ZQ2HeaderIconButton.h"
#include "controls/Palette.h"

#include "controls/ControlAccess.h"
#include "controls/Fonts.h"

ZQ2HeaderIconButton::ZQ2HeaderIconButton() : juce::Button ({}) {}

bool ZQ2HeaderIconButton::hitTest (int x, int y)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const float r = juce::jmin (w, h) / 2.0f;
    const float dx = (float) x - w / 2.0f;
    const float dy = (float) y - h / 2.0f;
    return dx * dx + dy * dy <= r * r;
}

bool ZQ2HeaderIconButton::keyPressed (const juce::KeyPress& key) { return controlaccess::pressForKey (*this, key); }

juce::Colour ZQ2HeaderIconButton::ringColour (bool hovered, bool pressed) noexcept
{
    if (pressed)
        return palette::accent;
    if (hovered)
        return palette::lightCyan.withAlpha ((juce::uint8) 230);
    return palette::idleText.withAlpha ((juce::uint8) 140);
}

juce::Colour ZQ2HeaderIconButton::glyphColour (bool hovered, bool pressed) noexcept
{
    return ringColour (hovered, pressed).withAlpha ((juce::uint8) (pressed || hovered ? 255 : 191));
}

void ZQ2HeaderIconButton::paintButton (juce::Graphics& g, bool hovered, bool pressed)
{
    const juce::Rectangle<float> ring (1.0f,
                                       1.0f,
                                       juce::jmax (0.0f, (float) getWidth() - 2.0f),
                                       juce::jmax (0.0f, (float) getHeight() - 2.0f));

    g.setColour (ringColour (hovered, pressed));
    g.drawEllipse (ring, 1.2f);

    g.setColour (glyphColour (hovered, pressed));
    drawIcon (g, ring);
}

void ZQ2HelpButton::drawIcon (juce::Graphics& g, juce::Rectangle<float> iconArea)
{
    g.setFont (makeBoldFont (iconArea.getHeight() * 0.78f));
    g.drawText ("?", getLocalBounds(), juce::Justification::centred, false);
}
