#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace reference
{

/** A memoryless soft ceiling: unchanged below the knee (70 % of the
    ceiling), bending toward the ceiling with tanh above it. */
namespace ceiling
{
struct Curve
{
    float threshold = 1.0f; // T, linear
    float knee = 0.7f; // K = 0.7 T

    static Curve fromDb (float ceilingDb) noexcept;

    float apply (float x) const noexcept
    {
        const float a = std::abs (x);
        if (a <= knee)
            return x;

        const float span = threshold - knee;
        const float y = knee + span * std::tanh ((a - knee) / span);
        return x < 0.0f ? -y : y;
    }
};

/** Applies the curve to every sample of every channel of a block in place. */
void applyCeiling (juce::dsp::AudioBlock<float>& block, const Curve& curve) noexcept;
} // namespace ceiling

/** The 4x oversampled section that hosts the ceiling. Up- and down-sampling
    always run, so the stage has the latency it reports whether or not the
    ceiling is on. */
class OversampledCeiling
{
public:
    /** Builds a new oversampler (two 2x polyphase IIR stages, maximum
        quality, fractional latency) for the given channel count. */
    void prepare (double sampleRate, int maximumBlockSize, int numChannels);
    void reset();

    /** Latency at the base rate, to the nearest whole sample. */
    int getLatencySamples() const noexcept { return latencySamples; }

    /** Processes channels 0..block.getNumChannels()-1 (at most the prepared
        count) in place. */
    void process (juce::dsp::AudioBlock<float> block, bool ceilingOn, float ceilingDb) noexcept;

private:
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    int latencySamples = 0;
    int preparedChannels = 0;
};
} // namespace reference
