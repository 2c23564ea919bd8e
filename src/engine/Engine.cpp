#include "engine/Engine.h"

#include <cmath>

float Engine::bandFrequency (int band) noexcept { return 45.0f * std::pow (8.0f, (float) band / 5.0f); }

int Engine::logBinFor (float hz) noexcept
{
    return juce::jlimit (0, 255, juce::roundToInt (std::log (hz / 20.0f) * 256.0f / std::log (1000.0f)));
}

void Engine::prepare (double newSampleRate, int maximumBlockSize, int mainInputChannels, const BlockParams& params)
{
    sampleRate = newSampleRate;
    maxBlockSize = juce::jmax (1, maximumBlockSize);

    for (int j = 0; j < numBands; ++j)
    {
        bandFreqHz[(size_t) j] = bandFrequency (j);
        bandBin[(size_t) j] = logBinFor (bandFreqHz[(size_t) j]);
        DisplayData::store (display.bandFreqHz[(size_t) j], bandFreqHz[(size_t) j]);
    }

    dryBuffer.setSize (2, maxBlockSize);
    dryBuffer.clear();

    ceilingStage.prepare (sampleRate, maxBlockSize, juce::jmax (1, mainInputChannels));
    bypassDelay.prepare (sampleRate, getOversamplingLatency() + maxBlockSize + 16);

    DisplayData::store (display.kickLevelHold, 0.0f);
    tilt.prepare (sampleRate, params.gravity, params.pivot, params.slope);
    outputGain.prepare();
    subCut.prepare (sampleRate, params.hpfOn);
    polarity.prepare (sampleRate, params.phasePolarity);

    updateTiltDesign (params.gravity, params.hpfFreq);
    DisplayData::store (display.gravityNow, tilt.getGravityNow());

    prepared = true;
}

void Engine::updateTiltDesign (float gravityDb, float hpfFreq) noexcept
{
    tilt.updateDesign (gravityDb);
    subCut.updateDesign (hpfFreq);
}

void Engine::processBass (juce::AudioBuffer<float>& buffer, int mainInputChannels, const BlockParams& params) noexcept
{
    const int numSamples = juce::jmin (buffer.getNumSamples(), maxBlockSize);
    const int n = juce::jmin (mainInputChannels, 2, buffer.getNumChannels());

    // Group link: gathering the group's kick data. Not built yet.
    // Kick-level hold for the display. Not built yet (needs the group link).

    // Smoothed tilt and sub-cut designs, once per block.
    const float gravityNow = tilt.advance (params.gravity, params.pivot, params.slope, numSamples);
    updateTiltDesign (gravityNow, params.hpfFreq);
    DisplayData::store (display.gravityNow, gravityNow);

    // Side-chain measurement, kick source and band weights. Not built yet.
    // Learn start and correlation sums. Not built yet.

    for (int c = 0; c < n; ++c)
        dryBuffer.copyFrom (c, 0, buffer, c, 0, numSamples);

    // Sub-cut with its cross-fade, then the tilt shelves, per channel.
    auto* const* channels = buffer.getArrayOfWritePointers();
    subCut.process (channels, n, numSamples, params.hpfOn);
    for (int c = 0; c < n; ++c)
        tilt.process (c, channels[c], numSamples);

    // Bass band presence and six-band ducking in 32-sample sub-blocks. Not built yet.
    DisplayData::store (display.duckDepthDb, 0.0f);

    // Spectrum analysis and Learn completion. Not built yet.

    const float levelDb = params.volumeDb + (params.autogain ? params.autoGainDb : params.gainDb);
    outputGain.process (buffer, n, numSamples, zq2::design::dbToGain (levelDb));
    polarity.process (buffer, n, numSamples, params.phasePolarity);

    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(),
                                        (size_t) juce::jmax (n, 1),
                                        (size_t) numSamples);
    if (n > 0)
        ceilingStage.process (block, params.tpSafe, params.tpCeilingDb);

    publishOutputPeak (buffer, n, numSamples);
}

void Engine::publishOutputPeak (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    float peak = 0.0f;
    if (! buffer.hasBeenCleared())
        for (int c = 0; c < numChannels; ++c)
            peak = juce::jmax (peak, buffer.getMagnitude (c, 0, numSamples));

    DisplayData::store (display.peakLevel, peak);
}

void Engine::processKick (const juce::AudioBuffer<float>& buffer, int mainInputChannels, const BlockParams&) noexcept
{
    // Kick member, level and spectrum publishing. Not built yet: only the meter.
    const int numChannels = juce::jmin (mainInputChannels, buffer.getNumChannels());
    float peak = 0.0f;
    for (int c = 0; c < numChannels; ++c)
        peak = juce::jmax (peak, buffer.getMagnitude (c, 0, buffer.getNumSamples()));

    DisplayData::store (display.peakLevel, peak);
    DisplayData::store (display.kickLevel, 0.0f);
}

void Engine::processBypassed (juce::AudioBuffer<float>& buffer,
                              int mainInputChannels,
                              int totalOutputChannels,
                              int reportedLatency) noexcept
{
    if (! prepared)
        return;

    bypassDelay.process (buffer, mainInputChannels, totalOutputChannels, reportedLatency);
}
