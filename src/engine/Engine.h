#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "core/GroupLink.h"
#include "engine/BlockParams.h"
#include "engine/BypassDelay.h"
#include "engine/DisplayData.h"
#include "engine/Ducking.h"
#include "engine/Learn.h"
#include "engine/LogBins.h"
#include "engine/OutputStages.h"
#include "engine/SpectrumAnalyser.h"
#include "engine/SubCut.h"
#include "engine/TiltEq.h"
#include "engine/TruePeakCeiling.h"

/** The audio-thread side of the plug-in: owns every stage and scratch
    buffer, built in prepare() and only rewritten while processing. */
class Engine
{
public:
    static constexpr int numBands = DisplayData::numBands;
    static constexpr double groupLearnSeconds = 8.0;

    /** The side-chain bus of one block: channel pointers and their count. */
    struct SideChain
    {
        float* const* channels = nullptr; // writable: non-finite samples are silenced in place
        int numChannels = 0;
    };

    /** The process-wide group link; set once by the owner before processing. */
    void setSharedData (InterPluginSharedData* data) noexcept { shared = data; }

    /** Rebuilds everything for a new rate and maximum block size. */
    void prepare (double sampleRate, int maximumBlockSize, int mainInputChannels, const BlockParams& params);

    bool isPrepared() const noexcept { return prepared; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getMaximumBlockSize() const noexcept { return maxBlockSize; }

    /** Latency of the oversampled section, reported to the host in the Bass role. */
    int getOversamplingLatency() const noexcept { return ceilingStage.getLatencySamples(); }

    /** One Bass block of at most getMaximumBlockSize() samples, in place. */
    void processBass (juce::AudioBuffer<float>& buffer,
                      int mainInputChannels,
                      SideChain sidechain,
                      const BlockParams& params) noexcept;

    /** One Kick block of at most getMaximumBlockSize() samples: the audio is
        left untouched (but for infinite or NaN samples, which become
        silence); the kick is measured and published to the group. */
    void processKick (juce::AudioBuffer<float>& buffer, int mainInputChannels, const BlockParams& params) noexcept;

    /** The host's bypass: the input delayed by the reported latency. A Kick
        keeps its group place but publishes silence while bypassed. */
    void processBypassed (juce::AudioBuffer<float>& buffer,
                          int mainInputChannels,
                          int totalOutputChannels,
                          int reportedLatency,
                          bool kickRole) noexcept;

    /** The Learn results of the last processed block, if a Learn completed in
        it (Kind::none otherwise). Read by the owner after each block. */
    const LearnCompletion& getLearnCompletion() const noexcept { return completion; }

    /** Gives back a group place this instance holds (on destruction). */
    void leaveGroup() noexcept;

    /** Centre of ducking band j: 45 x 8^(j/5) Hz. */
    static float bandFrequency (int band) noexcept;

    /** Index of the log-frequency display bin holding a frequency. */
    static int logBinFor (float hz) noexcept;

    DisplayData display;

    const grouplink::Membership& getMembership() const noexcept { return membership; }
    const SpectrumAnalyser& getAnalyser() const noexcept { return analyser; }
    const LogBins& getLogBins() const noexcept { return logBins; }
    const TiltEq& getTilt() const noexcept { return tilt; }
    const SubCut& getSubCut() const noexcept { return subCut; }
    const Ducking& getDucking() const noexcept { return ducking; }
    const OutputGain& getOutputGain() const noexcept { return outputGain; }
    const PolarityGlide& getPolarity() const noexcept { return polarity; }
    bool isGroupLearnActive() const noexcept { return groupLearnActive; }
    float getKickLowPassHz() const noexcept { return kickLpfFreq; }

private:
    grouplink::GroupSlot* slotFor (int slotIndex) const noexcept;
    void gatherGroup (const BlockParams& params, int numSamples) noexcept;
    void analyseBass (int n, int numSamples, const BlockParams& params, grouplink::GroupSlot* slot) noexcept;
    void analyseKick (const float* x, int numSamples, bool learnNow, grouplink::KickMember* member) noexcept;
    void updateTiltDesign (float gravityDb, float hpfFreq) noexcept;
    void publishOutputPeak (const juce::AudioBuffer<float>& buffer,
                            int numChannels,
                            int numSamples,
                            const BlockParams& params) noexcept;
    void publishReductions (const BlockParams& params) noexcept;
    void startLearnIfRising (bool learnNow, grouplink::GroupSlot* slot, bool signalGroup) noexcept;

    /** Takes the slot's Learn counter as seen; true when it moved since the
        last block in the same slot (joining a slot only adopts its value). */
    bool followLearnGeneration (const grouplink::GroupSlot* slot, int slotIndex) noexcept;

    /** Publishes a peak value: the block's own, or the largest over the
        slices of one host block. */
    static void publishPeak (std::atomic<float>& target, float value, const BlockParams& params) noexcept;

    /** Clears every filter and envelope state without reallocating: the
        way back after a state became infinite or NaN. */
    void resetStates() noexcept;

    bool prepared = false;
    double sampleRate = 44100.0;
    double analyserRate = 0.0;
    int maxBlockSize = 0;

    InterPluginSharedData* shared = nullptr;
    grouplink::Membership membership;

    SubCut subCut;
    TiltEq tilt;
    Ducking ducking;
    OutputGain outputGain;
    PolarityGlide polarity;
    OversampledCeiling ceilingStage;
    BypassDelay bypassDelay;
    SpectrumAnalyser analyser;
    LogBins logBins;

    std::array<float, numBands> bandFreqHz {};
    std::array<int, numBands> bandBin {};

    // The Bass chain runs on interleaved stereo frames; the unprocessed
    // and the processed channel 0 feed the analyser.
    std::vector<float> frames, dryMono, processedMono;

    // The group link by frames: what this Bass hears of its group's Kicks,
    // and what this Kick tells them.
    grouplink::GroupFollower follower;
    grouplink::KickPublisher kickPublisher;
    bool bassFollowsOn = true; // the last block was a Bass block, not bypassed

    // A completed Learn's results, repeated while learn stays on; nothing is
    // accumulated after the completion.
    bool learnFinished = false;
    LearnCompletion finishedLearn;

    // Kick role.
    zq2::dsp::Biquad kickLowPass;
    float kickLpfFreq = -1.0f;
    juce::uint64 publishedFrames = ~(juce::uint64) 0;
    const void* publishedMember = nullptr;
    int lastLearnGeneration = 0;
    int generationSlot = -1;
    grouplink::LivenessWatch liveness;
    bool groupLearnActive = false;
    int groupLearnSamples = 0;

    bool prevLearn = false;

    // Learn (Bass role): kick/bass correlation through the learn low-pass.
    zq2::dsp::Biquad learnLowPass;
    LearnCorrelation correlation;
    LearnCompletion completion;
};
