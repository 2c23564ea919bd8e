#pragma once

#include "engine/FilterDesign.h"

namespace reference
{

/** Two complementary shelves around a smoothed pivot: the low shelf moves the
    lows by -gravity/2 dB, the high shelf the highs by +gravity/2 dB. */
class TiltEq
{
public:
    static constexpr double gravityRampSeconds = 0.03;
    static constexpr double pivotRampSeconds = 0.04;
    static constexpr double slopeRampSeconds = 0.03;

    /** Builds fresh filters and snaps the smoothers to the given values. */
    void prepare (double sampleRate, float gravity, float pivot, float slope);

    /** Clears the shelves' state. */
    void reset();

    /** Moves the smoothers toward the raw values by one block; returns the
        smoothed gravity clamped to -50..50 dB. */
    float advance (float gravity, float pivot, float slope, int numSamples) noexcept;

    /** Redesigns all four shelves in place from the smoothed pivot and slope. */
    void updateDesign (float gravityDb) noexcept;

    /** Low shelf, then high shelf, on one channel in place. */
    void process (int channel, float* data, int numSamples) noexcept;

    float getGravityNow() const noexcept { return gravityNow; }
    float getPivotNow() const noexcept { return pivotNow; }
    float getSlopeNow() const noexcept { return slopeNow; }

    /** The two shelf designs for a tilt; shared with auto-gain and the editor. */
    static zq2::design::Design lowShelfFor (double sampleRate, float pivot, float slope, float gravityDb);
    static zq2::design::Design highShelfFor (double sampleRate, float pivot, float slope, float gravityDb);

private:
    double sampleRate = 44100.0;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gravitySmoother;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> pivotSmoother;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> slopeSmoother;

    float gravityNow = 0.0f;
    float pivotNow = 100.0f;
    float slopeNow = 0.707f;

    std::array<zq2::design::Filter, 2> lowShelves, highShelves;
};
} // namespace reference
