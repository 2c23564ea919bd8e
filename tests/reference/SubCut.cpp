/*
 * A switchable high-pass for up to two channels. Both filters always run, and a one-pole mix moves
 * between the dry and filtered signal over 15 ms. prepare() sets placeholder coefficients, and
 * updateDesign() later replaces them in place.
 */
#include "reference/SubCut.h"

namespace reference
{

using namespace zq2::design;

void SubCut::prepare (double newSampleRate, bool on)
{
    sampleRate = newSampleRate;
    // One-pole coefficient with a 15 ms time constant, applied once per sample.
    fadeCoeff = std::exp (-1.0f / (float) (sampleRate * fadeSeconds));
    hpfMix = on ? 1.0f : 0.0f;

    const auto initial = highPass (sampleRate, 30.0f, 0.707f);
    for (auto& f : filters)
        assignFresh (f, initial);
}

void SubCut::reset()
{
    for (auto& f : filters)
        f.reset();
}

void SubCut::updateDesign (float hpfFreq) noexcept
{
    // The corner is clamped to 20..100 Hz before the design.
    const auto d = engineHighPass (sampleRate, cornerFor (hpfFreq));
    for (auto& f : filters)
        setCoefficientsInPlace (f, d);
}

void SubCut::process (float* const* channels, int numChannels, int numSamples, bool on) noexcept
{
    const float target = on ? 1.0f : 0.0f;
    const float a = fadeCoeff;
    float mixReached = hpfMix;

    for (int c = 0; c < numChannels; ++c)
    {
        auto& filter = filters[(size_t) c];
        float* x = channels[c];
        float mix = hpfMix;

        for (int i = 0; i < numSamples; ++i)
        {
            mix = (1.0f - a) * target + a * mix;
            const float h = filter.processSample (x[i]);
            // The mix blends dry into filtered: 0 passes the dry signal, 1 passes the full
            // high-pass.
            x[i] = x[i] + mix * (h - x[i]);
        }

        mixReached = mix;
    }

    // Each channel recomputes the same mix sequence from hpfMix, so the last channel's value
    // stands for all.
    hpfMix = mixReached;
}
} // namespace reference
