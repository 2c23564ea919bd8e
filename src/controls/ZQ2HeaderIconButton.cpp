/*
 * Draws the header's round icon buttons, a thin ring and a glyph whose colours follow hover and
 * press, and passes key presses to controlaccess::pressForKey. paintButton sets the ring colour
 * and strokes the ring, then sets the glyph colour before calling the subclass's drawIcon, so each
 * glyph only draws shapes. The help button draws a "?" and the settings button fills a six-toothed
 * gear with an open hub.
 */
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
    // A circle of half the shorter side, centred: in a 24 by 20 button, (2,10) lies 10 from the
    // centre (12,10) and hits, while (1,10) at 11 misses.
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
    // Active glyphs take the ring colour at full alpha, idle ones 191, brighter than the idle
    // ring's 140.
    return ringColour (hovered, pressed).withAlpha ((juce::uint8) (pressed || hovered ? 255 : 191));
}

void ZQ2HeaderIconButton::paintButton (juce::Graphics& g, bool hovered, bool pressed)
{
    // Inset by one pixel so the 1.2-pixel stroke stays inside the bounds.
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
    // Sized to 78% of the ring's height but centred in the whole bounds.
    g.drawText ("?", getLocalBounds(), juce::Justification::centred, false);
}

juce::Path ZQ2SettingsButton::gearPath (juce::Rectangle<float> iconArea)
{
    // Sized to sit in the ring as the "?" does beside it.
    constexpr int teeth = 6;
    constexpr float step = juce::MathConstants<float>::twoPi / (float) teeth;
    const auto c = iconArea.getCentre();
    const float outer = juce::jmin (iconArea.getWidth(), iconArea.getHeight()) * 0.34f;
    const float inner = outer * 0.7f;
    const float hub = outer * 0.36f;

    // Angles run clockwise from twelve o'clock: angle 0 is straight above the centre.
    auto at = [c] (float radius, float angle)
    { return juce::Point<float> (c.x + radius * std::sin (angle), c.y - radius * std::cos (angle)); };

    juce::Path gear;
    for (int k = 0; k < teeth; ++k)
    {
        // Each tooth narrows towards its tip.
        const float a = step * (float) k;
        // Each tooth has four points, its base at plus or minus 0.3 of a step on the inner radius
        // and its tip at 0.17 on the outer one.
        const auto first = at (inner, a - 0.3f * step);
        if (k == 0)
            gear.startNewSubPath (first);
        else
            gear.lineTo (first);
        gear.lineTo (at (outer, a - 0.17f * step));
        gear.lineTo (at (outer, a + 0.17f * step));
        gear.lineTo (at (inner, a + 0.3f * step));
    }
    gear.closeSubPath();
    gear.addEllipse (juce::Rectangle<float> (2.0f * hub, 2.0f * hub).withCentre (c));
    // Even-odd filling leaves the hub ellipse as a hole instead of filling it with the gear.
    gear.setUsingNonZeroWinding (false);
    return gear;
}

void ZQ2SettingsButton::drawIcon (juce::Graphics& g, juce::Rectangle<float> iconArea)
{
    g.fillPath (gearPath (iconArea));
}
