#pragma once

#include "engine/Biquads.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include "core/GroupLink.h"

/** The six-band dynamic EQ that dips the bass under the kick. The kick comes
    from the side-chain while it has been active within 1.5 s, otherwise from
    the group link. Everything is worked out on a fixed grid of 32-sample
    frames that runs on across host blocks, so the sound does not depend on
    the host's block size: each frame's gains come from what was measured up
    to its start (the kick envelope's peak over the frame before, band levels
    over the last `windowFrames`), and a band is redesigned only when its
    applied reduction or the focus changes. */
class Ducking
{
public:
    static constexpr int numBands = 6;
    static constexpr int subBlockSize = 32; // the frame
    static constexpr float scHoldTime = 1.5f;
    static constexpr float activityThreshold = 1.0e-4f;
    static constexpr int maxWindowFrames = 128;

    struct Settings
    {
        bool dynOn = false;
        float thresholdDb = 0.0f;
        float ratio = 4.0f;
        float focusQ = 1.2f;
        int dspVersion = 2;
    };

    /** Where a frame takes the kick from when the side-chain is quiet. */
    struct GroupSource
    {
        grouplink::GroupFollower* follower = nullptr;
        const grouplink::GroupSlot* slot = nullptr;
    };

    /** Reduction in dB for a kick level `overDb` above the threshold: a 6 dB
        soft knee, then the law of the behaviour version (legacy: ratio / 2
        up to 24 dB; current: 1 - 1/ratio up to 18 dB). */
    static float gainComputerDb (float overDb, float ratio, int dspVersion) noexcept;

    /** Frames over which band levels are measured: 512 samples at 48 kHz,
        the same time at every rate. */
    static int windowFramesFor (double sampleRate) noexcept;

    void prepare (double sampleRate,
                  int maximumBlockSize,
                  const std::array<float, numBands>& bandFreqHz,
                  const std::array<int, numBands>& bandBin);

    /** Clears every filter and envelope (after a state overflowed), keeping
        designs and settings. */
    void resetStates() noexcept;

    /** False when an envelope, weight or filter output went infinite or NaN. */
    bool statesAreFinite() const noexcept;

    /** One block: the kick signal (kept for getKickDetect/getKickLowBand),
        the bass's band presence from the unprocessed channel 0 (`dry`, may
        be null), the gain computer, and the dynamic bands on interleaved
        stereo frames. */
    void process (float* frames,
                  const float* dry,
                  const float* const* sidechain,
                  int sidechainChannels,
                  int numFrames,
                  GroupSource group,
                  const Settings& settings) noexcept;

    /** The kick level held with a one-second decay, frame by frame: now, and
        as it stood at a position within the last block. */
    float getKickHold() const noexcept { return kickHold; }
    float kickHoldAt (std::uint64_t samplePosition) const noexcept;

    /** Samples processed since prepare: the frame grid's position. */
    std::uint64_t getPosition() const noexcept { return position; }

    // Results of the last block.
    bool usedSideChain() const noexcept { return usedSideChainFlag; }
    const float* getKickDetect() const noexcept { return kickDetect.data(); }
    const float* getKickLowBand() const noexcept { return kickLowBand.data(); }
    float getKickDetectPeak (int start, int numSamples) const noexcept;
    float getDuckDepthDb() const noexcept { return duckDepthDb; }
    float getBandDuckDb (int band) const noexcept { return bandDuckDb[(size_t) band]; }
    float getBandWeight (int band) const noexcept { return bandWeight[(size_t) band]; }
    float getBandPresence (int band) const noexcept { return bandPresence[(size_t) band]; }
    float getKickEnvelope() const noexcept { return kickEnvelope; }
    float getScHoldSeconds() const noexcept { return scHoldSeconds; }
    int getCoefLength() const noexcept { return duckCoefLength; }
    bool isIdle() const noexcept { return duckIdleSamples > duckIdleLimit; }

private:
    void beginFrame (int sidechainChannels, GroupSource group, const Settings& s) noexcept;
    void endFrame (bool presenceRuns) noexcept;

    double sampleRate = 44100.0;
    int maxBlockSize = 0;
    int windowFrames = 16;

    std::array<float, numBands> bandFreqHz {};
    std::array<int, numBands> bandBin {};
    std::array<float, numBands> bandReleaseMs {};

    float scHoldSeconds = 0.0f;
    float kickEnvelope = 0.0f;
    std::array<float, numBands> bandWeight {};
    std::array<float, numBands> bandPresence {};
    std::array<float, numBands> bandDuckState {};
    std::array<float, numBands> bandDuckApplied {};
    std::array<float, numBands> bandReleaseCoef {};
    float duckAttackCoef = 0.0f;
    int duckCoefLength = -1;
    float lastFocusQ = -1.0f;
    int duckIdleSamples = 0;
    int duckIdleLimit = 48000;
    bool usedSideChainFlag = false;

    // The frame grid.
    std::uint64_t position = 0;
    int framePos = 0; // samples into the current frame
    bool frameRunsPeaks = true; // the dynamic bands run in this frame
    float frameGroupKick = 0.0f; // the group's kick for this frame
    float frameScPeak = 0.0f, frameEnvelopePeak = 0.0f, lastEnvelopePeak = 0.0f;
    std::array<float, 8> frameScBands {}, frameBassBands {};
    std::array<std::array<float, 8>, maxWindowFrames> scBandHistory {}, bassBandHistory {};
    float frameKickMax = 0.0f, kickHold = 0.0f, kickHoldDecay = 1.0f;
    std::vector<float> kickHoldHistory; // by frame, enough for a block
    std::uint64_t framesEnded = 0;
    int historyIndex = 0;

    float duckDepthDb = 0.0f;
    std::array<float, numBands> bandDuckDb {};
    float frameReduction = 0.0f; // the current frame's, for blocks that start inside it
    std::array<float, numBands> frameBandDuck {};
    float envelopeRelease = 0.0f, presenceCoef = 0.0f;
    std::array<float, numBands> weightLevels {}; // what bandWeight was worked out from
    float kneeThresholdDb = 1.0e9f, belowKnee = 0.0f; // levels below belowKnee reduce nothing

    // Side-chain: the six band-passes in lanes 0-5, the kick low-pass in lane 6.
    static constexpr int scLowPassLane = 6;
    zq2::dsp::FilterBank8 scBank, bassBank;
    std::array<zq2::design::PeakShape, numBands> peakShapes {};
    zq2::dsp::StereoCascade<numBands> peaks;

    std::vector<float> scMono, kickDetect, kickLowBand;
};
