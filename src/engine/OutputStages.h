#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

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

    /** Applies the ramp toward the target (linear) to interleaved stereo frames. */
    void process (float* frames, int numFrames, float targetGain) noexcept;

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

    /** Glides toward the polarity over interleaved stereo frames. */
    void process (float* frames, int numFrames, float polarity) noexcept;

    float getPolarityNow() const noexcept { return polarityNow; }

private:
    float coeff = 0.0f;
    float polarityNow = 1.0f;
};
