/*
 * Applies the output gain as a linear ramp per block and the polarity as a one-pole glide per
 * sample, both in place. Each carries the value it reached into the next block, so the next block
 * starts where this one stopped.
 */
#include "reference/OutputStages.h"

namespace reference
{

void OutputGain::process (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, float targetGain) noexcept
{
    // An empty block has no samples to ramp over: keep the ramp for the next one.
    if (numSamples <= 0)
        return;

    if (! primed)
    {
        gainLast = targetGain;
        primed = true;
    }

    if (! buffer.hasBeenCleared())
    {
        // The ramp ends one step short of the target, and the next block starts at the target. For
        // example, from 1 to 0.5 over 4 samples the step is -0.125 and the gains are 1, 0.875,
        // 0.75 and 0.625.
        const float step = (targetGain - gainLast) / (float) numSamples;

        for (int c = 0; c < numChannels; ++c)
        {
            auto* x = buffer.getWritePointer (c);
            for (int i = 0; i < numSamples; ++i)
                x[i] *= gainLast + (float) i * step;
        }
    }

    // The target is stored even for a cleared buffer, so silent blocks still move the ramp on.
    gainLast = targetGain;
}

void PolarityGlide::prepare (double sampleRate, float polarity) noexcept
{
    coeff = std::exp (-1.0f / (float) (sampleRate * glideSeconds));
    polarityNow = polarity;
}

void PolarityGlide::process (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, float polarity) noexcept
{
    const float a = coeff;
    float reached = polarityNow;

    for (int c = 0; c < numChannels; ++c)
    {
        auto* x = buffer.getWritePointer (c);
        // Every channel restarts from the same stored polarity, so all channels glide identically.
        float state = polarityNow;

        for (int i = 0; i < numSamples; ++i)
        {
            state = (1.0f - a) * polarity + a * state;
            x[i] *= state;
        }

        reached = state;
    }

    polarityNow = reached;
}
} // namespace reference
