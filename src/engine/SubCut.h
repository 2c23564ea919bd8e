#pragma once

#include "engine/Biquads.h"

/** The sub-cut high-pass with a 15 ms cross-fade between the dry and the
    filtered signal when it is switched. The filter always runs, so its
    state is current whenever the stage is switched on. */
class SubCut
{
public:
    static constexpr float minCornerHz = 20.0f;
    static constexpr float maxCornerHz = 100.0f;
    static constexpr double fadeSeconds = 0.015;

    /** Corner actually used for a raw `hpf_freq` value. */
    static float cornerFor (float hpfFreq) noexcept { return juce::jlimit (minCornerHz, maxCornerHz, hpfFreq); }

    void prepare (double sampleRate, bool on);
    void reset() noexcept;

    /** Redesigns the high-pass in place when the corner moved. */
    void updateDesign (float hpfFreq) noexcept;

    /** Filters interleaved stereo frames in place with the cross-fade toward
        on or off. */
    void process (float* frames, int numFrames, bool on) noexcept;

    float getMix() const noexcept { return hpfMix; }

private:
    double sampleRate = 44100.0;
    float fadeCoeff = 0.0f;
    float hpfMix = 0.0f;
    float designedCorner = -1.0f;
    zq2::dsp::VecSection filter;
};
