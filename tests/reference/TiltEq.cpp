/*
 * A tilt EQ built from a low shelf and a high shelf in series per channel, around a shared pivot
 * and slope. advance() moves the smoothed gravity, pivot and slope on by one block. updateDesign()
 * then rebuilds both shelves from the pivot and slope reached and the given gravity. process()
 * filters one channel in place. prepare() starts the filters at neutral shelves.
 */
#include "reference/TiltEq.h"

namespace reference
{

using namespace zq2::design;

Design TiltEq::lowShelfFor (double sr, float pivot, float slope, float gravityDb)
{
    // Gravity is split across the two shelves. 6 dB gives -3 dB on the low shelf and +3 dB on the
    // high shelf, so the two ends differ by 6 dB.
    return lowShelf (sr, pivot, slope, dbToGain (-gravityDb / 2.0f));
}

Design TiltEq::highShelfFor (double sr, float pivot, float slope, float gravityDb)
{
    return highShelf (sr, pivot, slope, dbToGain (gravityDb / 2.0f));
}

void TiltEq::prepare (double newSampleRate, float gravity, float pivot, float slope)
{
    sampleRate = newSampleRate;

    gravitySmoother.reset (sampleRate, gravityRampSeconds);
    pivotSmoother.reset (sampleRate, pivotRampSeconds);
    slopeSmoother.reset (sampleRate, slopeRampSeconds);

    gravitySmoother.setCurrentAndTargetValue (gravity);
    pivotSmoother.setCurrentAndTargetValue (pivot);
    slopeSmoother.setCurrentAndTargetValue (slope);

    // Gravity is clamped to ±50 dB here and in advance(); pivot and slope are not clamped.
    gravityNow = juce::jlimit (-50.0f, 50.0f, gravity);
    pivotNow = pivot;
    slopeNow = slope;

    // Unity-gain shelves give valid, neutral filters until the first updateDesign().
    const auto initialLow = lowShelf (sampleRate, 100.0f, 0.707f, 1.0f);
    const auto initialHigh = highShelf (sampleRate, 100.0f, 0.707f, 1.0f);
    for (auto& f : lowShelves)
        assignFresh (f, initialLow);
    for (auto& f : highShelves)
        assignFresh (f, initialHigh);
}

void TiltEq::reset()
{
    for (auto& f : lowShelves)
        f.reset();
    for (auto& f : highShelves)
        f.reset();
}

float TiltEq::advance (float gravity, float pivot, float slope, int numSamples) noexcept
{
    gravitySmoother.setTargetValue (gravity);
    pivotSmoother.setTargetValue (pivot);
    slopeSmoother.setTargetValue (slope);

    // skip() moves each smoother a whole block ahead and returns the value at the block's end, so
    // the shelves change once per block.
    gravityNow = juce::jlimit (-50.0f, 50.0f, gravitySmoother.skip (numSamples));
    pivotNow = pivotSmoother.skip (numSamples);
    slopeNow = slopeSmoother.skip (numSamples);
    return gravityNow;
}

void TiltEq::updateDesign (float gravityDb) noexcept
{
    // Pivot and slope come from the last advance(), so call advance() before this for current
    // values.
    const auto low = lowShelfFor (sampleRate, pivotNow, slopeNow, gravityDb);
    const auto high = highShelfFor (sampleRate, pivotNow, slopeNow, gravityDb);

    for (auto& f : lowShelves)
        setCoefficientsInPlace (f, low);
    for (auto& f : highShelves)
        setCoefficientsInPlace (f, high);
}

void TiltEq::process (int channel, float* data, int numSamples) noexcept
{
    float* channels[] = { data };
    juce::dsp::AudioBlock<float> block (channels, 1, (size_t) numSamples);
    juce::dsp::ProcessContextReplacing<float> context (block);

    // Low shelf then high shelf on the same data, replacing it in place. The channel index must be
    // 0 or 1.
    lowShelves[(size_t) channel].process (context);
    highShelves[(size_t) channel].process (context);
}
} // namespace reference
