/*
 * Runs a memoryless soft clip at four times the sample rate. process upsamples the caller's block
 * through the oversampler that prepare built, bends every upsampled sample with the ceiling curve
 * when the ceiling is on, and downsamples the result back into that same block. prepare must come
 * first: until then there is no oversampler, so process and reset do nothing.
 */
#include "reference/TruePeakCeiling.h"

#include "engine/FilterDesign.h"

namespace reference
{

namespace ceiling
{
Curve Curve::fromDb (float ceilingDb) noexcept
{
    Curve c;
    c.threshold = zq2::design::dbToGain (ceilingDb);
    // A threshold of 0.9 gives a knee of 0.63, so Curve::apply passes any |x| up to 0.63 unchanged
    // and bends larger magnitudes toward 0.9.
    c.knee = 0.7f * c.threshold;
    return c;
}

void applyCeiling (juce::dsp::AudioBlock<float>& block, const Curve& curve) noexcept
{
    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
    {
        auto* x = block.getChannelPointer (ch);
        for (size_t i = 0; i < block.getNumSamples(); ++i)
            x[i] = curve.apply (x[i]);
    }
}
} // namespace ceiling

void OversampledCeiling::prepare (double, int maximumBlockSize, int numChannels)
{
    // A channel count of zero or less still builds a one-channel oversampler.
    preparedChannels = juce::jmax (1, numChannels);
    // A factor argument of 2 means two cascaded 2x stages, 4x in all; the last two flags ask for
    // maximum quality and a fractional, non-integer latency.
    oversampler =
        std::make_unique<juce::dsp::Oversampling<float>> ((size_t) preparedChannels,
                                                          2,
                                                          juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                          true,
                                                          false);

    // Buffers are sized here for the largest base-rate block; a maximumBlockSize below 1 is raised
    // to 1.
    oversampler->initProcessing ((size_t) juce::jmax (1, maximumBlockSize));
    oversampler->reset();
    // The oversampler's latency is fractional, so it is rounded to whole samples at the base rate.
    latencySamples = juce::roundToInt (oversampler->getLatencyInSamples());
}

void OversampledCeiling::reset()
{
    if (oversampler != nullptr)
        oversampler->reset();
}

void OversampledCeiling::process (juce::dsp::AudioBlock<float> block, bool ceilingOn, float ceilingDb) noexcept
{
    if (oversampler == nullptr || block.getNumSamples() == 0)
        return;

    // Only the first preparedChannels channels are resampled; any further channels of the block
    // pass through untouched.
    auto base = block.getSubsetChannelBlock (0, juce::jmin ((size_t) preparedChannels, block.getNumChannels()));
    // The returned block views the oversampler's own buffer, four times as long as base.
    auto up = oversampler->processSamplesUp (base);

    // The curve is rebuilt from the dB value on every block, so a new ceiling takes effect at the
    // next block.
    if (ceilingOn)
        ceiling::applyCeiling (up, ceiling::Curve::fromDb (ceilingDb));

    // Downsampling writes into base, which views the caller's memory, so the result replaces the
    // input in place.
    oversampler->processSamplesDown (base);
}
} // namespace reference
