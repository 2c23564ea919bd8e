/*
 * Draws the plug-in's own controls on top of LookAndFeel_V4. Rotary knobs are a track arc, a value
 * arc and a pointer dot; it also draws speech bubbles, popup menus with dot ticks and submenu
 * arrows, the corner resizer, labels without outlines, and tooltips sized and placed near the
 * pointer. knobGeometry is static and used by drawRotarySlider, so outside code that measures a
 * knob gets the same radius and stroke widths the painting uses. Colours come from a file-local
 * table, much of it taken from the shared palette, and fonts come from the shared font helpers.
 */
#include "controls/PremiumLookAndFeel.h"
#include "controls/Palette.h"

#include "controls/Fonts.h"

namespace
{
namespace colours
{
const juce::Colour knobTrack { 0xff3d3d43 };
const juce::Colour accent = palette::accent;
const juce::Colour knobPointer { 0xffd7dade };
const juce::Colour menuBackground = palette::darkPanel;
const juce::Colour menuBorder = palette::border;
const juce::Colour menuHighlight = palette::teal;
const juce::Colour menuTextHighlighted = palette::lightCyan;
const juce::Colour menuText = palette::text;
const juce::Colour menuTextInactive { 0xff606468 };
const juce::Colour bubbleFill = palette::bubbleFill;
const juce::Colour bubbleOutline { 0xff4a4a4a };
const juce::Colour tooltipBorder { 0xff3a3a3a };
const juce::Colour tooltipText { 0xffe4e4e4 };
} // namespace colours
} // namespace

PremiumLookAndFeel::KnobGeometry PremiumLookAndFeel::knobGeometry (int width, int height) noexcept
{
    // Integer halves first, then the 2 px inset in floating point.
    const float radius = (float) juce::jmin (width / 2, height / 2) - 2.0f;
    // For example, a 100 by 80 knob gives halves 50 and 40, so the radius is 38; that is not below
    // 34, so the stroke is 3.0 and the dot 3.4. A 60 by 60 knob gives radius 28 and the thinner
    // 2.4 and 2.6.
    const bool thin = radius < 34.0f;
    return { radius, thin ? 2.4f : 3.0f, thin ? 2.6f : 3.4f };
}

void PremiumLookAndFeel::drawRotarySlider (juce::Graphics& g,
                                           int x,
                                           int y,
                                           int width,
                                           int height,
                                           float position,
                                           float startAngle,
                                           float endAngle,
                                           juce::Slider& slider)
{
    const auto geometry = knobGeometry (width, height);
    const float r = geometry.radius;
    const float cx = (float) x + (float) width * 0.5f;
    const float cy = (float) y + (float) height * 0.5f;
    // position runs from 0 to 1 across the rotary span, so 0.5 lands midway between startAngle and
    // endAngle.
    const float angle = startAngle + position * (endAngle - startAngle);
    const juce::PathStrokeType stroke (geometry.thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    // The full track is drawn first so the value arc, with the same centre, radius and stroke, is
    // painted over its start.
    track.addCentredArc (cx, cy, r, r, 0.0f, startAngle, endAngle, true);
    g.setColour (colours::knobTrack);
    g.strokePath (track, stroke);

    juce::Path value;
    value.addCentredArc (cx, cy, r, r, 0.0f, startAngle, angle, true);
    // A knob that does nothing now shows its value without the accent.
    g.setColour (slider.isEnabled() ? colours::accent : colours::knobPointer.withMultipliedAlpha (0.5f));
    g.strokePath (value, stroke);

    const float d = geometry.dotRadius;
    // Angles run clockwise from twelve o'clock, hence sin for x and minus cos for y. The dot sits
    // at 0.66 of the radius: at angle 0 with r 38 it is 25.08 px above the centre.
    const float px = cx + std::sin (angle) * 0.66f * r;
    const float py = cy - std::cos (angle) * 0.66f * r;
    g.setColour (colours::knobPointer);
    g.fillEllipse (px - d, py - d, 2.0f * d, 2.0f * d);
}

juce::Font PremiumLookAndFeel::getSliderPopupFont (juce::Slider&) { return makeRegularFont (13.0f); }

void PremiumLookAndFeel::drawBubble (juce::Graphics& g,
                                     juce::BubbleComponent&,
                                     const juce::Point<float>& tip,
                                     const juce::Rectangle<float>& body)
{
    const juce::Rectangle<float> tipSquare (tip.x, tip.y, 1.0f, 1.0f);
    // addBubble needs an area that holds both the body and the tip. When the body is empty, only
    // the one-pixel square at the tip is used.
    const auto maximumArea = body.isEmpty() ? tipSquare : body.getUnion (tipSquare);

    juce::Path p;
    // The body is shrunk by half a pixel so the 1 px outline is not cut at the edges; 4 is the
    // corner size and 8 the width of the arrow's base.
    p.addBubble (body.reduced (0.5f), maximumArea, tip, 4.0f, 8.0f);

    g.setColour (colours::bubbleFill);
    g.fillPath (p);
    g.setColour (colours::bubbleOutline);
    g.strokePath (p, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void PremiumLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g,
                                                     const juce::Rectangle<int>& area,
                                                     const juce::String& title)
{
    g.setFont (makeBoldFont (10.5f).withExtraKerningFactor (0.08f));
    g.setColour (palette::idleText);
    // The 20 px indent matches where item text starts in drawPopupMenuItem: 4 px inset plus 16 px
    // gutter.
    g.drawText (title.toUpperCase(),
                area.withTrimmedLeft (20).withTrimmedTop (4),
                juce::Justification::centredLeft,
                true);
}

void PremiumLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging)
{
    const auto colour = isMouseDragging ? palette::accent
                        : isMouseOver   ? palette::text.withAlpha (0.75f)
                                        : palette::idleText.withAlpha (0.4f);
    g.setColour (colour);
    const float size = (float) juce::jmin (w, h);
    // The steps 0.3, 0.6 and 0.9 give three diagonal strokes of growing length; the fourth step,
    // 1.2, ends the loop. Each stroke runs from 2 px above the bottom edge to 2 px left of the
    // right edge.
    for (float i = 0.3f; i < 1.0f; i += 0.3f)
        g.drawLine ((float) w - size * i, (float) h - 2.0f, (float) w - 2.0f, (float) h - size * i, 1.2f);
}

void PremiumLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (colours::menuBackground);
    g.setColour (colours::menuBorder);
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height), 1.0f);
}

void PremiumLookAndFeel::drawPopupMenuItem (juce::Graphics& g,
                                            const juce::Rectangle<int>& area,
                                            bool isSeparator,
                                            bool isActive,
                                            bool isHighlighted,
                                            bool isTicked,
                                            bool hasSubMenu,
                                            const juce::String& text,
                                            const juce::String&,
                                            const juce::Drawable*,
                                            const juce::Colour*)
{
    if (isSeparator)
    {
        g.setColour (colours::menuBorder);
        // A one-pixel line across the vertical middle, inset 8 px on each side.
        g.fillRect (area.getX() + 8, area.getY() + area.getHeight() / 2, area.getWidth() - 16, 1);
        return;
    }

    // jmax keeps the inner rectangle's size at zero or more when the item area is smaller than the
    // 8 by 4 inset.
    const juce::Rectangle<int> r (area.getX() + 4,
                                  area.getY() + 2,
                                  juce::jmax (0, area.getWidth() - 8),
                                  juce::jmax (0, area.getHeight() - 4));
    const int cy = r.getY() + r.getHeight() / 2;

    // Inactive items never get the highlight fill, even under the pointer.
    if (isHighlighted && isActive)
    {
        g.setColour (colours::menuHighlight);
        g.fillRoundedRectangle (r.toFloat(), 5.0f);
    }

    // A ticked item shows a dot, not a tick mark.
    if (isTicked)
    {
        g.setColour (colours::accent);
        // A 5 px dot centred on the row, drawn 5 to 10 px into the 16 px left gutter before the
        // text.
        g.fillEllipse ((float) r.getX() + 5.0f, (float) cy - 2.5f, 5.0f, 5.0f);
    }

    const auto textColour =
        ! isActive ? colours::menuTextInactive : (isHighlighted ? colours::menuTextHighlighted : colours::menuText);
    g.setColour (textColour);
    g.setFont (makeRegularFont (14.0f));
    // The text starts 16 px in and is 32 px narrower than the row, which leaves the right 16 px
    // for the submenu arrow.
    g.drawText (text,
                juce::Rectangle<float> ((float) r.getX() + 16.0f,
                                        (float) r.getY(),
                                        (float) juce::jmax (0, r.getWidth() - 32),
                                        (float) r.getHeight()),
                juce::Justification::centredLeft,
                true);

    if (hasSubMenu)
    {
        const float right = (float) r.getRight();
        juce::Path arrow;
        // The arrow points right, 4 px wide and 8 px tall, and ends 7 px from the row's right
        // edge. It is filled in the current text colour.
        arrow
            .addTriangle (right - 11.0f, (float) cy - 4.0f, right - 11.0f, (float) cy + 4.0f, right - 7.0f, (float) cy);
        g.fillPath (arrow);
    }
}

juce::Font PremiumLookAndFeel::getPopupMenuFont() { return makeRegularFont (14.0f); }

void PremiumLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // The framework's label without its outline rectangle.
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // While the label is being edited, its editor shows the text, so only the background is
    // painted.
    if (label.isBeingEdited())
        return;

    const float alpha = label.isEnabled() ? 1.0f : 0.5f;
    const auto font = getLabelFont (label);
    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
    g.setFont (font);

    const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
    // The maximum line count is the text area's height divided by the font height, at least 1: a
    // 40 px area with a 15 px font allows 2 lines.
    g.drawFittedText (label.getText(),
                      textArea,
                      label.getJustificationType(),
                      juce::jmax (1, (int) ((float) textArea.getHeight() / font.getHeight())),
                      label.getMinimumHorizontalScale());
}

juce::Rectangle<int> PremiumLookAndFeel::getTooltipBounds (const juce::String& tipText,
                                                           juce::Point<int> screenPos,
                                                           juce::Rectangle<int> parentArea)
{
    const auto font = makeRegularFont (12.0f);
    juce::AttributedString s;
    s.append (tipText, font, juce::Colours::black);
    juce::TextLayout layout;
    // The huge width stops any wrapping, so the tooltip's width is its longest line.
    layout.createLayout (s, 100000.0f, 10000000.0f);

    const int tw = (int) std::ceil (layout.getWidth());
    // The height is at least one font line, even for empty text.
    const int th = (int) std::ceil (juce::jmax (font.getHeight(), layout.getHeight()));
    // 8 px padding left and right and 5 px top and bottom, the same margins drawTooltip leaves
    // around its text.
    int w = tw + 16;
    int h = th + 10;

    // Left of the pointer in the right half, above it in the bottom half.
    int x = screenPos.x > parentArea.getCentreX() ? screenPos.x - w - 12 : screenPos.x + 24;
    int y = screenPos.y > parentArea.getCentreY() ? screenPos.y - h - 6 : screenPos.y + 6;

    // Cut to the parent first, then keep it inside.
    w = juce::jmin (w, parentArea.getWidth());
    h = juce::jmin (h, parentArea.getHeight());
    // w and h are cut to the parent first, so each jlimit's lower bound never exceeds its upper
    // bound and the tooltip stays inside the parent.
    x = juce::jlimit (parentArea.getX(), parentArea.getRight() - w, x);
    y = juce::jlimit (parentArea.getY(), parentArea.getBottom() - h, y);
    return { x, y, w, h };
}

void PremiumLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setColour (colours::bubbleFill);
    g.fillRect (0, 0, width, height);
    g.setColour (colours::tooltipBorder);
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height), 1.0f);

    g.setColour (colours::tooltipText);
    g.setFont (makeRegularFont (12.0f));
    g.drawFittedText (text,
                      juce::Rectangle<int> (8, 5, juce::jmax (0, width - 16), juce::jmax (0, height - 10)),
                      juce::Justification::centredLeft,
                      4);
}
