/*
 * Advances and draws the meter panel, one step per frame. paint turns the frame's linear levels
 * into dB, then into a 0..1 share of a 60 dB scale, latches clips, and steps each bar through
 * updateBallistics. It then draws the ducking bar, the level bars with their peak lines, and the
 * clip LEDs, all inside the panel's clip rectangle. The shown levels, peak holds and latches are
 * members that persist between paints, so each call moves the falls one frame further. isSettled
 * checks those members against the same targets.
 */
#include "editor/MeterPainter.h"
#include "controls/Palette.h"

namespace
{
// Zero or negative input gives -100 dB, and tiny values are floored there too; 0.5 gives about
// -6.02 dB.
float levelDb (float linear) noexcept
{
    return linear > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (linear)) : -100.0f;
}

// -60 dB maps to 0 and 0 dB to 1, so -6 dB gives 0.9; anything louder than 0 dB is clamped to full
// height.
float fraction (float db) noexcept { return juce::jlimit (0.0f, 1.0f, (db + 60.0f) / 60.0f); }
} // namespace

void MeterPainter::updateBallistics (float x, float& level, float& peak, int& hold) noexcept
{
    constexpr float fall = 0.9f;
    // While falling, each frame keeps 90 % of the gap, so going from 1 to silence gives 0.9, 0.81,
    // 0.729 and so on.
    level = x > level ? x : fall * level + (1.0f - fall) * x;

    // Equal counts as a new peak, so a steady level keeps renewing the hold.
    if (x >= peak)
    {
        peak = x;
        hold = holdPaints;
    }
    else if (--hold <= 0)
    {
        peak = fall * peak + (1.0f - fall) * x;
        // Pinning hold at 0 keeps later frames falling without counting further below zero.
        hold = 0;
    }
}

bool MeterPainter::isSettled (const MeterFrame& frame) const noexcept
{
    // (Within a hair of a pixel: the falls approach their level without end.)
    constexpr float rest = 1.0e-4f;
    // These are the same targets paint feeds to updateBallistics, so "settled" means another paint
    // would not move anything.
    const float out = fraction (levelDb (frame.peakLevel)), sc = fraction (levelDb (frame.kickLevel));
    // 12 dB of ducking fills half the bar; 24 dB or more fills it completely.
    const float duck = juce::jlimit (0.0f, 1.0f, frame.duckDepthDb / 24.0f);
    auto still = [] (float shown, float target) { return std::abs (shown - target) < rest; };
    return still (outMeterLevel, out) && still (outMeterPeak, out) && still (scMeterLevel, sc)
           && still (scMeterPeak, sc) && still (duckMeterLevel, duck);
}

bool MeterPainter::isInClearArea (juce::Point<int> p) noexcept
{
    // This is the same rectangle paint clips to.
    return p.x >= 887 && p.x < 937 && p.y >= 116 && p.y < 464;
}

void MeterPainter::paint (juce::Graphics& g, const MeterFrame& frame)
{
    const float outDb = levelDb (frame.peakLevel);
    const float scDb = levelDb (frame.kickLevel);

    // Latched until the meter panel is clicked.
    if (outDb > 0.0f)
        outClipped = true;
    if (scDb > 0.0f)
        scClipped = true;

    const float duck = juce::jlimit (0.0f, 1.0f, frame.duckDepthDb / 24.0f);
    updateBallistics (fraction (outDb), outMeterLevel, outMeterPeak, outPeakHold);
    updateBallistics (fraction (scDb), scMeterLevel, scMeterPeak, scPeakHold);
    // The ducking bar has no peak hold: it rises at once and falls by 10 % of the gap per frame.
    duckMeterLevel = duck > duckMeterLevel ? duck : 0.1f * duck + 0.9f * duckMeterLevel;

    // With role 0, only the OUT bar is drawn, in orange; the ducking and SC bars are skipped.
    const bool bass = frame.role != 0;

    // Everything below stays in the meter panel: a tight clip keeps each
    // shape's clipping work small.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (887, 116, 50, 348);

    // The ducking bar hangs from the top of the OUT groove, under the OUT
    // bar: where they meet the level (and its peak line) stays readable and
    // the ducking shows through the bar's translucent top.
    if (bass && duckMeterLevel > 0.0f)
    {
        const float h = duckMeterLevel * barHeight;
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffffd24a),
                                                 outX,
                                                 barTop,
                                                 juce::Colour (0xffffd24a).withAlpha (0.3f),
                                                 outX,
                                                 barTop + h,
                                                 false));
        g.fillRoundedRectangle (outX, barTop, barWidth, h, 4.0f);
    }

    drawBar (g, outX, outMeterLevel, outMeterPeak, bass ? palette::accent : juce::Colour (0xffff9d00));
    if (bass)
        drawBar (g, scX, scMeterLevel, scMeterPeak, palette::accent);

    drawClipLed (g, outX, outClipped);
    if (bass)
        drawClipLed (g, scX, scClipped);
}

void MeterPainter::drawBar (juce::Graphics& g, float x, float level, float peak, juce::Colour colour)
{
    if (level > 0.001f)
    {
        const float barH = level * barHeight;
        // The bar grows up from the bottom of the groove; a level of 0.5 starts at barTop + 165.5.
        const float y = barTop + (1.0f - level) * barHeight;
        g.setGradientFill (
            juce::ColourGradient (colour, x, y + barH, colour.withAlpha ((juce::uint8) 0x59), x, y, false));
        g.fillRoundedRectangle (x, y, barWidth, barH, 4.0f);
    }

    if (peak > 0.001f)
    {
        const float peakY = barTop + (1.0f - peak) * barHeight;
        g.setColour (colour.brighter (0.4f));
        g.fillRect (x, peakY - 1.0f, barWidth, 1.8f);
    }
}

void MeterPainter::drawClipLed (juce::Graphics& g, float x, bool latched)
{
    if (! latched)
        return;

    juce::Path glow;
    // Only the top two corners are rounded, so the glow sits flush on the groove below.
    glow.addRoundedRectangle (x - 2.0f, 118.0f, 12.0f, 10.0f, 5.5f, 5.5f, true, true, false, false);
    g.setColour (juce::Colour (0x66ff2a2a));
    g.fillPath (glow);

    juce::Path led;
    led.addRoundedRectangle (x, 120.0f, 8.0f, 7.0f, 4.0f, 4.0f, true, true, false, false);
    g.setColour (juce::Colour (0xffff2a2a));
    g.fillPath (led);
}
