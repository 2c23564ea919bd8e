#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace reference
{

/** Output gain: a linear ramp over each block from the gain reached at the
    end of the previous block to the block's target. */
class OutputGain
{
public:
    /** After this the first block starts at its own target, not at unity:
        a ramp from 0 dB would be a burst at every activation. */
    void prepare() noexcept
    {
        gainLast = 1.0f;
        primed = false;
    }

    /** Applies the ramp to channels 0..numChannels-1 toward the target (linear). */
    void process (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, float targetGain) noexcept;

    float getLastGain() const noexcept { return gainLast; }

private:
    float gainLast = 1.0f;
    bool primed = false;
};

/** Polarity with a 15 ms glide, so a flip passes through silence instead of
    inverting the waveform in one sample. */
class PolarityGlide
{
public:
    static constexpr double glideSeconds = 0.015;

    void prepare (double sampleRate, float polarity) noexcept;

    void process (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, float polarity) noexcept;

    float getPolarityNow() const noexcept { return polarityNow; }

private:
    float coeff = 0.0f;
    float polarityNow = 1.0f;
};
} // namespace reference
