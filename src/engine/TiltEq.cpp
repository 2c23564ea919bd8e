#include "engine/TiltEq.h"

using namespace zq2::design;
using zq2::dsp::BiquadCoeffs;

Design TiltEq::lowShelfFor (double sr, float pivot, float slope, float gravityDb)
{
    return lowShelf (sr, pivot, slope, dbToGain (-gravityDb / 2.0f));
}

Design TiltEq::highShelfFor (double sr, float pivot, float slope, float gravityDb)
{
    return highShelf (sr, pivot, slope, dbToGain (gravityDb / 2.0f));
}

void TiltEq::prepare (double newSampleRate, float gravity, float pivot, float slope)
{
    sampleRate = newSampleRate;

    gravitySmoother.reset (sampleRate, gravityRampSeconds);
    pivotSmoother.reset (sampleRate, pivotRampSeconds);
    slopeSmoother.reset (sampleRate, slopeRampSeconds);

    gravitySmoother.setCurrentAndTargetValue (gravity);
    pivotSmoother.setCurrentAndTargetValue (pivot);
    slopeSmoother.setCurrentAndTargetValue (slope);

    gravityNow = juce::jlimit (-50.0f, 50.0f, gravity);
    pivotNow = pivot;
    slopeNow = slope;

    shelves.setSection (0, BiquadCoeffs::fromDesign (lowShelf (sampleRate, 100.0f, 0.707f, 1.0f)));
    shelves.setSection (1, BiquadCoeffs::fromDesign (highShelf (sampleRate, 100.0f, 0.707f, 1.0f)));
    shelves.reset();
    designedFor = { -1.0f, -1.0f, -1.0f };
}

void TiltEq::reset() noexcept { shelves.reset(); }

float TiltEq::advance (float gravity, float pivot, float slope, int numSamples) noexcept
{
    gravitySmoother.setTargetValue (gravity);
    pivotSmoother.setTargetValue (pivot);
    slopeSmoother.setTargetValue (slope);

    gravityNow = juce::jlimit (-50.0f, 50.0f, gravitySmoother.skip (numSamples));
    pivotNow = pivotSmoother.skip (numSamples);
    slopeNow = slopeSmoother.skip (numSamples);
    return gravityNow;
}

void TiltEq::updateDesign (float gravityDb) noexcept
{
    // The designs take a pow, a square root, a sine and a cosine each: only
    // when a control or its smoother moved.
    const std::array<float, 3> now { gravityDb, pivotNow, slopeNow };
    if (now == designedFor)
        return;

    designedFor = now;
    shelves.setSection (0, BiquadCoeffs::fromDesign (lowShelfFor (sampleRate, pivotNow, slopeNow, gravityDb)));
    shelves.setSection (1, BiquadCoeffs::fromDesign (highShelfFor (sampleRate, pivotNow, slopeNow, gravityDb)));
}

void TiltEq::process (float* frames, int numFrames) noexcept
{
    // Block-end clearing of tiny states, exactly as the framework's filters
    // that this stage replaced: the same samples come out for any block size.
    shelves.process<true> (frames, numFrames);
}
