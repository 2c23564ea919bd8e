/*
 * Paints pieces of the background artwork by hand from layered gradients, shadows and thin
 * strokes: a raised panel, a sunken recess, a knob's socket with ticks and cap, and an embossed
 * caption. Each function draws straight into the given context and keeps no state between calls.
 * Order matters throughout, since each fill or stroke covers the ones before it.
 */
#include "controls/PanelArt.h"
#include "controls/Palette.h"

#include "controls/Fonts.h"

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
const juce::Colour panelTop { 0xff202226 };
} // namespace

namespace panelArt
{

// The shadow is cast by the rectangle rounded to whole pixels, corners ignored; the base gradient
// then runs from a lighter grey at the top to the dark panel colour at the bottom.
void drawPanel (juce::Graphics& g, juce::Rectangle<float> r, float corner)
{
    juce::DropShadow (juce::Colours::black.withAlpha (0.55f), 14, { 0, 5 }).drawForRectangle (g, r.toNearestInt());

    g.setGradientFill (juce::ColourGradient (panelTop, 0.0f, r.getY(), palette::darkPanel, 0.0f, r.getBottom(), false));
    g.fillRoundedRectangle (r, corner);

    // A faint sheen across the upper third.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.035f),
                                             0.0f,
                                             r.getY(),
                                             juce::Colours::transparentWhite,
                                             0.0f,
                                             r.getY() + r.getHeight() * 0.35f,
                                             false));
    g.fillRoundedRectangle (r, corner);

    g.setColour (juce::Colours::black.withAlpha (0.7f));
    // A dark edge half a pixel outside and a faint light one half a pixel inside, each radius
    // shifted by that half pixel so the curves stay parallel to the fill's corners.
    g.drawRoundedRectangle (r.expanded (0.5f), corner + 0.5f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.drawRoundedRectangle (r.reduced (0.5f), corner - 0.5f, 1.0f);

    juce::Path topEdge;
    topEdge.startNewSubPath (r.getX() + corner, r.getY() + 0.75f);
    topEdge.lineTo (r.getRight() - corner, r.getY() + 0.75f);
    g.setColour (juce::Colours::white.withAlpha (0.10f));
    g.strokePath (topEdge, juce::PathStrokeType (1.0f));
}

// The clip to the recess's own shape, held until the function returns, keeps the inner shadow and
// edge inside the hollow.
void drawRecess (juce::Graphics& g, juce::Rectangle<float> r, float corner, juce::Colour floor)
{
    g.setColour (floor);
    g.fillRoundedRectangle (r, corner);

    juce::Graphics::ScopedSaveState state (g);
    juce::Path shape;
    shape.addRoundedRectangle (r, corner);
    g.reduceClipRegion (shape);

    // Inner shadow: the shape's outline, blurred, falling from the top.
    juce::Path ring;
    // Even-odd filling makes the big rectangle minus the shape, moved 2 px down, into a frame
    // whose hole sits low; its blurred shadow spills into the recess mostly from the top, which
    // reads as depth.
    ring.addRectangle (r.expanded (20.0f));
    ring.addRoundedRectangle (r.translated (0.0f, 2.0f), corner);
    ring.setUsingNonZeroWinding (false);
    juce::DropShadow (juce::Colours::black.withAlpha (0.9f), 8, { 0, 1 }).drawForPath (g, ring);

    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawRoundedRectangle (r.reduced (0.5f), corner, 1.0f);

    g.resetToDefaultState();
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    juce::Path lip;
    lip.startNewSubPath (r.getX() + corner, r.getBottom() + 0.5f);
    lip.lineTo (r.getRight() - corner, r.getBottom() + 0.5f);
    g.strokePath (lip, juce::PathStrokeType (1.0f));
}

// Every size follows the arc radius, 2 px inside the shorter half-side: an 80 px knob gives 38,
// counted as large (34 or more) with the wider well, 21 ticks and a bigger cap; a 60 px knob gives
// 28 and the small set.
void drawKnobSocket (juce::Graphics& g, juce::Rectangle<int> knob)
{
    const auto c = knob.toFloat().getCentre();
    const float arcRadius = (float) juce::jmin (knob.getWidth() / 2, knob.getHeight() / 2) - 2.0f;
    const bool large = arcRadius >= 34.0f;

    // Well under the arc.
    const float well = arcRadius + (large ? 5.0f : 3.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff08090a),
                                             c.x,
                                             c.y - well,
                                             juce::Colour (0xff17181b),
                                             c.x,
                                             c.y + well,
                                             false));
    g.fillEllipse (juce::Rectangle<float> (2.0f * well, 2.0f * well).withCentre (c));
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.drawEllipse (juce::Rectangle<float> (2.0f * well, 2.0f * well).withCentre (c).reduced (0.5f), 1.0f);

    // Scale ticks along the knob's travel, 1.2 pi to 2.8 pi.
    const int ticks = large ? 21 : 11;
    for (int i = 0; i < ticks; ++i)
    {
        // Angles run clockwise from straight up, since x adds sin and y subtracts cos: 1.2 pi lies
        // lower left and 2.8 pi lower right; 21 ticks step by 1.6 pi / 20 = 0.08 pi.
        const float a = 1.2f * pi + 1.6f * pi * (float) i / (float) (ticks - 1);
        // Major ticks are both ends and the middle: indices 0, 10 and 20 of 21, or 0, 5 and 10 of
        // 11.
        const bool major = i == 0 || i == ticks - 1 || i == (ticks - 1) / 2;
        const float r0 = well + 2.0f, r1 = well + (major ? 6.0f : 4.0f);
        g.setColour ((major ? palette::idleText : juce::Colour (0xff5a5d63)).withAlpha (major ? 0.75f : 0.6f));
        g.drawLine (c.x + std::sin (a) * r0,
                    c.y - std::cos (a) * r0,
                    c.x + std::sin (a) * r1,
                    c.y - std::cos (a) * r1,
                    major ? 1.4f : 1.0f);
    }

    // Cap: a drop shadow, a metallic body lit from above, a bevel and a
    // soft specular highlight.
    const float cap = arcRadius - (large ? 9.0f : 7.0f);
    // The cap sits 9 px inside the arc radius on a large knob and 7 px on a small one: 38 gives
    // 29.
    const auto capBounds = juce::Rectangle<float> (2.0f * cap, 2.0f * cap).withCentre (c);
    juce::Path capPath;
    capPath.addEllipse (capBounds);
    juce::DropShadow (juce::Colours::black.withAlpha (0.8f), large ? 10 : 7, { 0, 3 }).drawForPath (g, capPath);

    juce::ColourGradient body (juce::Colour (0xff3b3e44),
                               c.x,
                               capBounds.getY(),
                               juce::Colour (0xff1d1f23),
                               c.x,
                               capBounds.getBottom(),
                               false);
    body.addColour (0.5, juce::Colour (0xff2a2c31));
    g.setGradientFill (body);
    g.fillPath (capPath);

    // Concentric machining marks.
    for (float rr = cap - 2.0f; rr > 2.0f; rr -= 1.5f)
    {
        // Alpha rises toward the rim, from about 0.013 near the centre to 0.021 on the outermost
        // ring.
        g.setColour (juce::Colours::white.withAlpha (0.012f + 0.01f * (rr / cap)));
        g.drawEllipse (juce::Rectangle<float> (2.0f * rr, 2.0f * rr).withCentre (c), 0.6f);
    }

    // The bevel fades from bright at the cap's top to nothing at its centre, so only the upper rim
    // catches light; a dark ring half a pixel outside then closes the cap.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.28f),
                                             c.x,
                                             capBounds.getY(),
                                             juce::Colours::white.withAlpha (0.0f),
                                             c.x,
                                             c.y,
                                             false));
    g.drawEllipse (capBounds.reduced (0.6f), 1.2f);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawEllipse (capBounds.expanded (0.5f), 1.0f);

    // A radial highlight, per the final true, centred up and left of the cap's centre with a
    // radius of 0.65 of the cap's, filled over the cap.
    juce::ColourGradient shine (juce::Colours::white.withAlpha (0.10f),
                                c.x - cap * 0.3f,
                                c.y - cap * 0.55f,
                                juce::Colours::transparentWhite,
                                c.x - cap * 0.3f,
                                c.y + cap * 0.1f,
                                true);
    g.setGradientFill (shine);
    g.fillPath (capPath);
}

// Text is measured with the kerned font plus 8 px so drawText need not squeeze it; a half-black
// copy 1 px lower goes under the coloured text for a pressed-in look.
void drawCaption (juce::Graphics& g,
                  const juce::String& text,
                  float centreX,
                  float centreY,
                  float size,
                  juce::Colour colour)
{
    const auto font = makeBoldFont (size);
    g.setFont (font);
    auto spaced = font.withExtraKerningFactor (0.12f);
    g.setFont (spaced);
    const auto w = spaced.getStringWidthFloat (text) + 8.0f;
    const juce::Rectangle<float> r (centreX - w / 2.0f, centreY - size * 0.6f, w, size * 1.2f);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawText (text, r.translated (0.0f, 1.0f), juce::Justification::centred, false);
    g.setColour (colour);
    g.drawText (text, r, juce::Justification::centred, false);
}
} // namespace panelArt
