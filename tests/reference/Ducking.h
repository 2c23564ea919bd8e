#pragma once

#include "engine/FilterDesign.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include "core/GroupLink.h"

namespace reference
{

/** The six-band dynamic EQ that dips the bass under the kick, one sample at
    a time on a grid of 32-sample frames that runs on across blocks. At the
    start of each frame: the kick source (the side-chain while it has been
    active within 1.5 s, otherwise the group link), each band's kick share
    (the side-chain's band peaks over the last `windowFrames` frames, or the
    group's spectrum now), and the reduction from the kick envelope's peak
    over the frame before; at its end: side-chain activity and the bass's
    band presence (band peaks of the dry input over the last frames). */
class Ducking
{
public:
    static constexpr int numBands = 6;
    static constexpr int frameSize = 32;
    static constexpr float scHoldTime = 1.5f;
    static constexpr float activityThreshold = 1.0e-4f;

    struct Settings
    {
        bool dynOn = false;
        float thresholdDb = 0.0f;
        float ratio = 4.0f;
        float focusQ = 1.2f;
        int dspVersion = 2;
    };

    struct GroupSource
    {
        grouplink::GroupFollower* follower = nullptr;
        const grouplink::GroupSlot* slot = nullptr;
    };

    static float gainComputerDb (float overDb, float ratio, int dspVersion) noexcept;

    void prepare (double sampleRate,
                  int maximumBlockSize,
                  const std::array<float, numBands>& bandFreqHz,
                  const std::array<int, numBands>& bandBin);

    void resetStates() noexcept;
    bool statesAreFinite() const noexcept;

    /** One block on channels 0..numChannels-1, with the unprocessed channel
        0 (`dry`, may be null) and the side-chain bus. */
    void process (float* const* channels,
                  int numChannels,
                  const float* dry,
                  const float* const* sidechain,
                  int sidechainChannels,
                  int numSamples,
                  GroupSource group,
                  const Settings& settings) noexcept;

    std::uint64_t getPosition() const noexcept { return position; }

    // Results of the last block.
    bool usedSideChain() const noexcept { return usedSideChainFlag; }
    const float* getKickDetect() const noexcept { return kickDetect.data(); }
    const float* getKickLowBand() const noexcept { return kickLowBand.data(); }
    float getDuckDepthDb() const noexcept { return duckDepthDb; }
    float getBandDuckDb (int band) const noexcept { return bandDuckDb[(size_t) band]; }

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
    float lastFocusQ = -1.0f;
    int duckIdleSamples = 0;
    int duckIdleLimit = 48000;
    bool usedSideChainFlag = false;

    std::uint64_t position = 0;
    int framePos = 0;
    bool frameRunsPeaks = true;
    float frameGroupKick = 0.0f, frameScPeak = 0.0f, frameEnvelopePeak = 0.0f, lastEnvelopePeak = 0.0f;
    std::array<float, numBands> frameScBands {}, frameBassBands {};
    std::vector<std::array<float, numBands>> scBandHistory, bassBandHistory; // the newest at the back

    float duckDepthDb = 0.0f;
    std::array<float, numBands> bandDuckDb {};

    zq2::design::Filter scLowPass;
    std::array<zq2::design::Filter, numBands> scBandPass, bassBandPass;
    std::array<std::array<zq2::design::Filter, 2>, numBands> peaks;

    std::vector<float> kickDetect, kickLowBand;
};
} // namespace reference
