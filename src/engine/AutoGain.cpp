/*
 * Computes the automatic output gain from Learn results: it takes the tilt EQ's and optional
 * high-pass's power change, averaged over the learned band weights, then places the bass 8 dB
 * below the learned kick peak, or only undoes the EQ change when no kick was measured.
 */
#include "engine/AutoGain.h"

#include "engine/FilterDesign.h"
#include "engine/SubCut.h"
#include "engine/TiltEq.h"

#include <cmath>

using namespace zq2::design;

float autoGainBandHz (int band) noexcept
{
    // Band i is centred at 20 x 100^((i+0.5)/24): band 0 near 22 Hz, band 23 near 1.82 kHz.
    return 20.0f * std::exp (((float) band + 0.5f) * std::log (100.0f) / 24.0f);
}

float autoGainDb (const AutoGainInputs& in) noexcept
{
    if (! in.agLearned)
        return 0.0f;

    const float p = juce::jlimit (20.0f, 500.0f, in.pivot);
    const float q = juce::jlimit (0.1f, 2.0f, in.slope);
    const float g = in.gravity;

    const auto low = TiltEq::lowShelfFor (in.sampleRate, p, q, g);
    const auto high = TiltEq::highShelfFor (in.sampleRate, p, q, g);
    const auto hp = engineHighPass (in.sampleRate, SubCut::cornerFor (in.hpfFreq));

    double s = 0.0, w = 0.0;
    for (int i = 0; i < (int) in.agBands.size(); ++i)
    {
        const float weight = in.agBands[(size_t) i];
        if (! (weight > 0.0f))
            continue;

        const float omega = twoPi * autoGainBandHz (i) / (float) in.sampleRate;
        float x = biquadPowerResponse (low, omega) * biquadPowerResponse (high, omega);
        if (in.hpfOn)
            x *= biquadPowerResponse (hp, omega);

        s += (double) x * (double) weight;
        w += (double) weight;
    }

    // The weighted mean power gain in dB; no positive weight gives 0.
    const float eqDb = w > 1.0e-12 ? (float) (10.0 * std::log10 (s / w)) : 0.0f;
    const float target = in.agKick > 1.0e-4f ? gainToDb (in.agKick) - 8.0f : in.agRmsDb;

    return juce::jlimit (-18.0f, 18.0f, target - in.agRmsDb - eqDb);
}
