/*
 * Runs the sub-cut high-pass on every frame and blends dry and filtered through a mix that glides
 * toward 1 or 0. prepare sets the fade coefficient, starting mix and a placeholder 30 Hz design,
 * and clears designedCorner so the next updateDesign redesigns.
 */
#include "engine/SubCut.h"

using namespace zq2::design;
using zq2::simd::Vec4;

void SubCut::prepare (double newSampleRate, bool on)
{
    sampleRate = newSampleRate;
    fadeCoeff = std::exp (-1.0f / (float) (sampleRate * fadeSeconds));
    hpfMix = on ? 1.0f : 0.0f;
    designedCorner = -1.0f;
    filter.setAll (zq2::dsp::BiquadCoeffs::fromDesign (highPass (sampleRate, 30.0f, 0.707f)));
    filter.reset();
}

void SubCut::reset() noexcept { filter.reset(); }

void SubCut::updateDesign (float hpfFreq) noexcept
{
    const float corner = cornerFor (hpfFreq);
    if (corner == designedCorner)
        return;

    designedCorner = corner;
    filter.setAll (zq2::dsp::BiquadCoeffs::fromDesign (engineHighPass (sampleRate, corner)));
}

void SubCut::process (float* frames, int numFrames, bool on) noexcept
{
    const float target = on ? 1.0f : 0.0f;
    const float a = fadeCoeff;
    float mix = hpfMix;
    // Works on local copies of the filter and mix, then writes both back after the loop.
    auto f = filter;

    for (int i = 0; i < numFrames; ++i)
    {
        mix = (1.0f - a) * target + a * mix;
        const Vec4 x = Vec4::loadPair (frames + 2 * i);
        const Vec4 h = f.process (x);
        (x + Vec4::broadcast (mix) * (h - x)).storePair (frames + 2 * i);
    }

    filter = f;
    hpfMix = mix;
}
