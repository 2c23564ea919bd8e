/*
 * Keeps a bypassed instance time-aligned by running its first two main channels through a sample
 * delay line set to the reported latency, after silencing output channels that have no matching
 * main input.
 */
#include "engine/BypassDelay.h"

void BypassDelay::prepare (double sampleRate, int maximumDelaySamples)
{
    maxDelay = juce::jmax (1, maximumDelaySamples);
    delay.setMaximumDelayInSamples (maxDelay);
    delay.prepare ({ sampleRate, (juce::uint32) juce::jmax (1, maximumDelaySamples), 2 });
    delay.reset();
}

void BypassDelay::process (juce::AudioBuffer<float>& buffer,
                           int mainInputChannels,
                           int totalOutputChannels,
                           int latency) noexcept
{
    const int numSamples = buffer.getNumSamples();

    if (! buffer.hasBeenCleared())
        for (int c = mainInputChannels; c < juce::jmin (totalOutputChannels, buffer.getNumChannels()); ++c)
            buffer.clear (c, 0, numSamples);

    if (latency < 1)
        return;

    // Latency beyond the prepared maximum is clamped, so such a delay comes out shorter than
    // reported.
    const int d = juce::jmin (latency, maxDelay);
    // At most two channels are delayed, which is how many the line was prepared for.
    const int n = juce::jmin (mainInputChannels, 2, buffer.getNumChannels());

    for (int c = 0; c < n; ++c)
    {
        auto* x = buffer.getWritePointer (c);
        for (int i = 0; i < numSamples; ++i)
        {
            delay.pushSample (c, x[i]);
            x[i] = delay.popSample (c, (float) d);
        }
    }
}
