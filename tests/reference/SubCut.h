#pragma once

#include "engine/FilterDesign.h"

namespace reference
{

/** The sub-cut high-pass with a 15 ms cross-fade between the dry and the
    filtered signal when it is switched. The filters always run, so their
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
    void reset();

    /** Redesigns both channels' high-pass in place. */
    void updateDesign (float hpfFreq) noexcept;

    /** Filters channels 0..numChannels-1 in place with the cross-fade toward
        on or off. Both channels start from the stored mix. */
    void process (float* const* channels, int numChannels, int numSamples, bool on) noexcept;

    float getMix() const noexcept { return hpfMix; }

private:
    double sampleRate = 44100.0;
    float fadeCoeff = 0.0f;
    float hpfMix = 0.0f;
    std::array<zq2::design::Filter, 2> filters;
};
} // namespace reference
