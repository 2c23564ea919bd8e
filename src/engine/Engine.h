#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/BlockParams.h"
#include "engine/BypassDelay.h"
#include "engine/DisplayData.h"
#include "engine/OutputStages.h"
#include "engine/SubCut.h"
#include "engine/TiltEq.h"
#include "engine/TruePeakCeiling.h"

/** The audio-thread side of the plug-in: owns every stage and scratch
    buffer, built in prepare() and only rewritten while processing. */
class Engine
{
public:
    static constexpr int numBands = DisplayData::numBands;

    /** Rebuilds everything for a new rate and maximum block size. */
    void prepare (double sampleRate, int maximumBlockSize, int mainInputChannels, const BlockParams& params);

    bool isPrepared() const noexcept { return prepared; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getMaximumBlockSize() const noexcept { return maxBlockSize; }

    /** Latency of the oversampled section, reported to the host in the Bass role. */
    int getOversamplingLatency() const noexcept { return ceilingStage.getLatencySamples(); }

    /** One Bass block of at most getMaximumBlockSize() samples, in place. */
    void processBass (juce::AudioBuffer<float>& buffer, int mainInputChannels, const BlockParams& params) noexcept;

    /** One Kick block: the audio is left untouched. */
    void
        processKick (const juce::AudioBuffer<float>& buffer, int mainInputChannels, const BlockParams& params) noexcept;

    /** The host's bypass: the input delayed by the reported latency. */
    void processBypassed (juce::AudioBuffer<float>& buffer,
                          int mainInputChannels,
                          int totalOutputChannels,
                          int reportedLatency) noexcept;

    /** Centre of ducking band j: 45 x 8^(j/5) Hz. */
    static float bandFrequency (int band) noexcept;

    /** Index of the log-frequency display bin holding a frequency. */
    static int logBinFor (float hz) noexcept;

    DisplayData display;

    // Stage access for tests and the display.
    const TiltEq& getTilt() const noexcept { return tilt; }
    const SubCut& getSubCut() const noexcept { return subCut; }
    const OutputGain& getOutputGain() const noexcept { return outputGain; }
    const PolarityGlide& getPolarity() const noexcept { return polarity; }

private:
    void updateTiltDesign (float gravityDb, float hpfFreq) noexcept;
    void publishOutputPeak (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;

    bool prepared = false;
    double sampleRate = 44100.0;
    int maxBlockSize = 0;

    SubCut subCut;
    TiltEq tilt;
    OutputGain outputGain;
    PolarityGlide polarity;
    OversampledCeiling ceilingStage;
    BypassDelay bypassDelay;

    std::array<float, numBands> bandFreqHz {};
    std::array<int, numBands> bandBin {};

    juce::AudioBuffer<float> dryBuffer;
};
