#pragma once

#include "engine/FilterDesign.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace grouplink
{
struct GroupSlot;
}

namespace reference
{

/** The six-band dynamic EQ that dips the bass under the kick. The kick comes
    from the side-chain while it has been active within 1.5 s, otherwise from
    the group link. Gains are computed per 32-sample sub-block and a band is
    redesigned only when its applied reduction or the focus changes. */
class Ducking
{
public:
    static constexpr int numBands = 6;
    static constexpr int subBlockSize = 32;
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

    /** Reduction in dB for a kick level `overDb` above the threshold: a 6 dB
        soft knee, then the law of the behaviour version (legacy: ratio / 2
        up to 24 dB; current: 1 - 1/ratio up to 18 dB). */
    static float gainComputerDb (float overDb, float ratio, int dspVersion) noexcept;

    /** Calls fn (start, length) for each sub-block of a block. */
    template <typename Fn>
    static void forEachSubBlock (int numSamples, Fn&& fn)
    {
        for (int k = 0; k < numSamples; k += subBlockSize)
            fn (k, juce::jmin (subBlockSize, numSamples - k));
    }

    void prepare (double sampleRate,
                  int maximumBlockSize,
                  const std::array<float, numBands>& bandFreqHz,
                  const std::array<int, numBands>& bandBin);

    /** Side-chain activity, then the kick signal and the band weights, from
        the side-chain (channels of the side-chain bus) or the group slot. */
    void buildKickSource (const float* const* sidechain,
                          int sidechainChannels,
                          int numSamples,
                          const grouplink::GroupSlot* slot,
                          bool dynOn) noexcept;

    /** Smoothed share of the bass in each band, from the dry channel 0. */
    void updateBandPresence (const float* dry, int numSamples, bool dynOn) noexcept;

    /** Clears every filter and envelope (after a state overflowed), keeping
        designs and settings. */
    void resetStates() noexcept;

    /** False when an envelope, weight or filter output went infinite or NaN. */
    bool statesAreFinite() const noexcept;

    /** The gain computer and the dynamic bands on channels 0..numChannels-1. */
    void process (float* const* channels, int numChannels, int numSamples, const Settings& settings) noexcept;

    // Results of the last block.
    bool usedSideChain() const noexcept { return usedSideChainFlag; }
    const float* getKickDetect() const noexcept { return kickDetect.data(); }
    const float* getKickLowBand() const noexcept { return kickLowBand.data(); }
    float getKickDetectPeak (int numSamples) const noexcept;
    float getDuckDepthDb() const noexcept { return duckDepthDb; }
    float getBandDuckDb (int band) const noexcept { return bandDuckDb[(size_t) band]; }
    float getBandWeight (int band) const noexcept { return bandWeight[(size_t) band]; }
    float getBandPresence (int band) const noexcept { return bandPresence[(size_t) band]; }
    float getKickEnvelope() const noexcept { return kickEnvelope; }
    float getScHoldSeconds() const noexcept { return scHoldSeconds; }
    int getCoefLength() const noexcept { return duckCoefLength; }
    bool isIdle() const noexcept { return duckIdleSamples > duckIdleLimit; }

private:
    double sampleRate = 44100.0;
    int maxBlockSize = 0;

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

    float duckDepthDb = 0.0f;
    std::array<float, numBands> bandDuckDb {};

    zq2::design::Filter scLowPass;
    std::array<zq2::design::Filter, numBands> scBandPass, bassBandPass;
    std::array<std::array<zq2::design::Filter, 2>, numBands> peaks;

    std::vector<float> scMono, kickDetect, kickLowBand;
};
} // namespace reference
