#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "core/GroupLink.h"
#include "engine/BlockParams.h"
#include "engine/BypassDelay.h"
#include "engine/DisplayData.h"
#include "reference/Ducking.h"
#include "reference/Learn.h"
#include "engine/LogBins.h"
#include "reference/OutputStages.h"
#include "reference/SpectrumAnalyser.h"
#include "reference/SubCut.h"
#include "reference/TiltEq.h"
#include "reference/TruePeakCeiling.h"

namespace reference
{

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
    void gatherGroup (int slotIndex, int numSamples) noexcept;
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

    juce::AudioBuffer<float> dryBuffer;

    // Kick role.
    zq2::design::Filter kickLowPass;
    float kickLpfFreq = -1.0f;
    std::vector<float> kickFiltered;
    int lastLearnGeneration = 0;
    int generationSlot = -1;
    grouplink::LivenessWatch liveness;
    bool groupLearnActive = false;
    int groupLearnSamples = 0;

    bool prevLearn = false;

    grouplink::GroupFollower follower;
    grouplink::KickPublisher kickPublisher;
    float kickHold = 0.0f;
    int publishedFrames = -1;
    const void* publishedMember = nullptr;
    bool learnFinished = false;
    LearnCompletion finishedLearn;

    // Learn (Bass role): kick/bass correlation through the learn low-pass.
    zq2::design::Filter learnLowPass;
    LearnCorrelation correlation;
    LearnCompletion completion;
};
} // namespace reference
