#pragma once

#include "core/ZQ2AudioProcessor.h"

#include <cmath>
#include <vector>

namespace zq2test
{
/** Runs a stage that works on interleaved stereo frames over the first one
    or two channels of a buffer, in place (a single channel rides in the
    left lane, the right lane silent). */
template <typename Stage>
void onFrames (juce::AudioBuffer<float>& buffer, int numSamples, Stage&& stage)
{
    const int channels = std::min (buffer.getNumChannels(), 2);
    std::vector<float> frames ((size_t) numSamples * 2, 0.0f);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
            frames[(size_t) (2 * i + c)] = buffer.getSample (c, i);

    stage (frames.data(), numSamples);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, frames[(size_t) (2 * i + c)]);
}

inline juce::AudioBuffer<float> makeSine (int channels, int samples, double sampleRate, double hz, float amplitude)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch,
                         i,
                         amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / sampleRate));
    return b;
}

/** Fills every channel of a block with a sine of `level`, `radiansPerSample`
    a step, as the block starting at sample `start` of an endless tone (so
    that blocks played one after another join up). */
inline void fillSine (juce::AudioBuffer<float>& block, float level, float radiansPerSample, int start = 0)
{
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        for (int i = 0; i < block.getNumSamples(); ++i)
            block.setSample (ch, i, level * std::sin (radiansPerSample * (float) (start + i)));
}

inline juce::AudioBuffer<float> makeNoise (int channels, int samples, int seed, float amplitude = 0.5f)
{
    juce::Random rng (seed);
    juce::AudioBuffer<float> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, amplitude * (rng.nextFloat() * 2.0f - 1.0f));
    return b;
}

inline double rms (const float* x, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += (double) x[i] * x[i];
    return n > 0 ? std::sqrt (s / n) : 0.0;
}

inline double rmsDb (const float* x, int n) { return 20.0 * std::log10 (rms (x, n) + 1e-30); }

/** Sets the main bus layout and prepares, as a host does. */
inline void prepare (ZQ2AudioProcessor& p, double sampleRate, int blockSize, int channels = 2)
{
    const auto set = juce::AudioChannelSet::canonicalChannelSet (channels);
    p.setChannelLayoutOfBus (true, 0, set);
    p.setChannelLayoutOfBus (false, 0, set);
    p.setRateAndBufferSizeDetails (sampleRate, blockSize);
    p.prepareToPlay (sampleRate, blockSize);
}

/** Runs a whole signal through the processor in blocks of the given size. */
inline juce::AudioBuffer<float>
    render (ZQ2AudioProcessor& p, const juce::AudioBuffer<float>& input, int blockSize, bool bypassed = false)
{
    juce::AudioBuffer<float> out (input);
    juce::MidiBuffer midi;

    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        const int len = juce::jmin (blockSize, input.getNumSamples() - start);
        juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), out.getNumChannels(), start, len);
        if (bypassed)
            p.processBlockBypassed (block, midi);
        else
            p.processBlock (block, midi);
    }
    return out;
}

/** Moves roughly one in `oneIn` parameters to a random value, as host
    automation arriving between blocks would. */
inline void changeSomeParameters (ZQ2AudioProcessor& p, juce::Random& rng, int oneIn)
{
    for (auto* param : p.getParameters())
        if (rng.nextInt (oneIn) == 0)
            param->setValueNotifyingHost (rng.nextFloat());
}

inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;
    return true;
}

/** Largest difference between out[i + delay] and in[i] over the overlap. */
inline float maxDelayedDifference (const juce::AudioBuffer<float>& in,
                                   const juce::AudioBuffer<float>& out,
                                   int channel,
                                   int delay,
                                   int skip = 0)
{
    float worst = 0.0f;
    for (int i = skip; i + delay < in.getNumSamples(); ++i)
        worst = std::max (worst, std::abs (out.getSample (channel, i + delay) - in.getSample (channel, i)));
    return worst;
}
} // namespace zq2test
