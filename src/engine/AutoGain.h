#pragma once

#include <array>

/** Everything the level-match rule reads: parameters and Learn results. */
struct AutoGainInputs
{
    double sampleRate = 44100.0;
    float gravity = 0.0f;
    float pivot = 100.0f;
    float slope = 0.707f;
    bool hpfOn = false;
    float hpfFreq = 0.0f;

    bool agLearned = false;
    float agRmsDb = -100.0f;
    float agKick = 0.0f;
    std::array<float, 24> agBands {};
};

/** The automatic output level in dB (-18..18): places the bass 8 dB below
    the learned kick peak after the EQ's loudness change, or, without a kick
    measurement, only compensates the EQ. 0 before any Learn. Pure. */
float autoGainDb (const AutoGainInputs& in) noexcept;

/** Centre of learned band i (0..23): 24 log-spaced bands from 20 Hz to 2 kHz. */
float autoGainBandHz (int band) noexcept;
