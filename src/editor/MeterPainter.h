#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The published values the meters are drawn from, read once per frame. */
struct MeterFrame
{
    float peakLevel = 0.0f; // linear: output (Bass) or input (Kick)
    float kickLevel = 0.0f; // linear: the kick driving the ducking
    float duckDepthDb = 0.0f; // largest reduction, positive dB
    int role = 1; // 0 Kick, 1 Bass

    bool operator== (const MeterFrame& o) const noexcept
    {
        return peakLevel == o.peakLevel && kickLevel == o.kickLevel && duckDepthDb == o.duckDepthDb && role == o.role;
    }
};

/** The two level bars in the meter panel with their peak lines, the amber
    ducking bar and the latching clip indicators. All state is per editor. */
class MeterPainter
{
public:
    static constexpr float barTop = 129.0f, barHeight = 331.0f, barWidth = 8.0f;
    static constexpr float outX = 893.0f, scX = 923.0f;
    static constexpr int holdPaints = 45;

    /** Advances the ballistics by one frame and draws. */
    void paint (juce::Graphics& g, const MeterFrame& frame);

    /** Rises at once, falls by 10 % of the distance per frame; the peak line
        holds for 45 frames, then falls the same way. */
    static void updateBallistics (float x, float& level, float& peak, int& hold) noexcept;

    /** True when painting this frame again would draw what is shown: every
        bar and peak line has come to rest at its level. */
    bool isSettled (const MeterFrame& frame) const noexcept;

    /** True for a point on the meter panel that clears the clip latches. */
    static bool isInClearArea (juce::Point<int> p) noexcept;

    void clearClips() noexcept { outClipped = scClipped = false; }

    float outMeterLevel = 0.0f, scMeterLevel = 0.0f;
    float outMeterPeak = 0.0f, scMeterPeak = 0.0f;
    int outPeakHold = 0, scPeakHold = 0;
    float duckMeterLevel = 0.0f;
    bool outClipped = false, scClipped = false;

private:
    static void drawBar (juce::Graphics& g, float x, float level, float peak, juce::Colour colour);
    static void drawClipLed (juce::Graphics& g, float x, bool latched);
};
