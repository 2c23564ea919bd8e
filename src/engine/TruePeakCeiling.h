#pragma once

#include "engine/FastTanh.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

/** A memoryless soft ceiling: unchanged below the knee (70 % of the
    ceiling), bending toward the ceiling with tanh above it. */
namespace ceiling
{
struct Curve
{
    float threshold = 1.0f; // T, linear
    float knee = 0.7f; // K = 0.7 T

    static Curve fromDb (float ceilingDb) noexcept;

    float apply (float x) const noexcept
    {
        const float a = std::abs (x);
        if (a <= knee)
            return x;

        const float span = threshold - knee;
        const float y = knee + span * fastTanh ((a - knee) * (1.0f / span));
        return x < 0.0f ? -y : y;
    }
};

/** Applies the curve to count samples in place (any layout: it is memoryless). */
void applyCeiling (float* samples, int count, const Curve& curve) noexcept;
} // namespace ceiling

/** One 2x stage of polyphase all-pass half-band filters (the framework's
    maximum-quality design), running both channels of interleaved stereo and
    both polyphase paths in the four lanes of one register. */
class HalfBandStage
{
public:
    static constexpr int maxSections = 12;

    /** Designs the up- and down-sampling filters (allocates: preparation only). */
    void design (float transitionUp, float stopbandUpDb, float transitionDown, float stopbandDownDb);
    void reset() noexcept;

    /** numFrames interleaved stereo frames in, 2 x numFrames out. Returns the
        largest |sample| written. */
    float up (const float* in, float* out, int numFrames) noexcept;

    /** 2 x numFrames frames in, numFrames out (may be the same memory as in). */
    void down (const float* in, float* out, int numFrames) noexcept;

private:
    struct Path
    {
        int sharedSections = 0; // sections both polyphase paths have
        bool directHasOneMore = false;
        std::array<zq2::simd::Vec4, maxSections> alpha {};
        std::array<zq2::simd::Vec4, maxSections> state {};

        void set (const juce::Array<float>& direct, const juce::Array<float>& delayed);
        zq2::simd::Vec4 run (zq2::simd::Vec4 x, std::array<zq2::simd::Vec4, maxSections>& s) const noexcept;
    };

    Path upPath, downPath;
    zq2::simd::Vec4 downDelay = zq2::simd::Vec4::zero();
};

/** The 4x oversampled section that hosts the ceiling. Up- and down-sampling
    always run, so the stage has the latency it reports whether or not the
    ceiling is on. */
class OversampledCeiling
{
public:
    /** Designs both 2x stages and allocates the oversampled buffers. */
    void prepare (double sampleRate, int maximumBlockSize, int numChannels);
    void reset();

    /** Latency at the base rate, to the nearest whole sample. */
    int getLatencySamples() const noexcept { return latencySamples; }

    /** Processes numFrames interleaved stereo frames in place (mono: the
        right lane is ignored). At most the prepared block size. */
    void processInterleaved (float* frames, int numFrames, bool ceilingOn, float ceilingDb) noexcept;

    /** Processes channels 0..1 of a block in place, through processInterleaved. */
    void process (juce::dsp::AudioBlock<float> block, bool ceilingOn, float ceilingDb) noexcept;

private:
    HalfBandStage first, second;
    std::vector<float> twice, fourTimes, frames;
    int maxFrames = 0;
    int latencySamples = 0;
};
