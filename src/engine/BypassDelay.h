#pragma once

#include <juce_dsp/juce_dsp.h>

/** Delays the input of a bypassed instance by its reported latency, so a
    bypassed insert stays time-aligned with the rest of the session. */
class BypassDelay
{
public:
    void prepare (double sampleRate, int maximumDelaySamples);

    /** Clears output channels beyond the main input, then delays channels
        0..min(mainInputChannels, 2)-1 by the latency (pass-through when 0). */
    void process (juce::AudioBuffer<float>& buffer,
                  int mainInputChannels,
                  int totalOutputChannels,
                  int latency) noexcept;

private:
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> delay;
    int maxDelay = 0;
};
