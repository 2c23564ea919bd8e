/*
 * Unit tests for the engine stages on their own: the tilt EQ, the sub-cut, the true-peak ceiling
 * curve and its oversampled section, the output gain ramp, the polarity glide and the auto-gain
 * arithmetic. Each test prepares a stage directly and feeds it sines, seeded noise or constant
 * ones. Most go through onFrames, which interleaves the buffer for process() and copies the result
 * back. Results are compared with figures worked out independently, such as JUCE shelf magnitudes,
 * one-pole exponentials and dB conversions. Level checks skip an early settling stretch so filter
 * transients do not bias the RMS, and several tests rely on state that carries over between
 * successive process or advance calls.
 */
#include "SignalHelpers.h"

#include "engine/AutoGain.h"
#include "engine/OutputStages.h"
#include "engine/SubCut.h"
#include "engine/TiltEq.h"
#include "engine/TruePeakCeiling.h"

#include <gtest/gtest.h>

using namespace zq2test;

namespace
{
/** Steady-state gain in dB of a tilt at a frequency, measured with a sine. */
double measureTiltDb (double sr, float gravity, float pivot, float slope, double hz)
{
    // prepare and updateDesign both receive the gravity, so the stage is set to the requested tilt
    // before the first sample is processed.
    TiltEq tilt;
    tilt.prepare (sr, gravity, pivot, slope);
    tilt.updateDesign (gravity);

    // The cast applies to sr before the doubling, so at 48 kHz this is 96000 samples, two seconds.
    const int n = (int) sr * 2;
    auto sine = makeSine (1, n, sr, hz, 0.25f);
    const auto dry = sine;
    onFrames (sine, n, [&] (float* f, int k) { tilt.process (f, k); });

    // Input and output RMS are taken over the same second half, so the sine's 0.25 amplitude
    // cancels and only the stage's gain in dB remains.
    const int tail = n / 2; // skip the settling half
    return rmsDb (sine.getReadPointer (0, tail), n - tail) - rmsDb (dry.getReadPointer (0, tail), n - tail);
}
} // namespace

//==============================================================================
TEST (Tilt, SettledGravityMatchesTheShelves)
{
    const double sr = 48000.0;
    for (float gravity : { 50.0f, -50.0f, 12.0f, 0.0f })
        for (double hz : { 25.0, 100.0, 400.0, 4000.0 })
        {
            SCOPED_TRACE (juce::String (gravity) + " dB at " + juce::String (hz) + " Hz");
            // The expected response models the tilt as a low shelf and a high shelf at the same
            // pivot and Q, both given the full gravity; the log of the product of their magnitudes
            // equals the sum of their dB gains.
            const juce::dsp::IIR::Coefficients<float> low (TiltEq::lowShelfFor (sr, 100.0f, 0.707f, gravity));
            const juce::dsp::IIR::Coefficients<float> high (TiltEq::highShelfFor (sr, 100.0f, 0.707f, gravity));
            const double expected =
                20.0 * std::log10 (low.getMagnitudeForFrequency (hz, sr) * high.getMagnitudeForFrequency (hz, sr));
            EXPECT_NEAR (measureTiltDb (sr, gravity, 100.0f, 0.707f, hz), expected, 0.05);
        }

    // Far from the pivot the two shelves reach -gravity/2 and +gravity/2.
    EXPECT_NEAR (measureTiltDb (sr, 50.0f, 100.0f, 0.707f, 5.0), -25.0, 0.3);
    // With gravity 50, the high shelf's side reaches +25 dB at 10 kHz, mirroring the -25 dB at 5
    // Hz.
    EXPECT_NEAR (measureTiltDb (sr, 50.0f, 100.0f, 0.707f, 10000.0), 25.0, 0.3);
    // Negative gravity flips the tilt, so the low end is boosted instead.
    EXPECT_NEAR (measureTiltDb (sr, -50.0f, 100.0f, 0.707f, 5.0), 25.0, 0.3);
}

// The comparison uses zero delay and a 1e-5 bound, so at zero gravity the stage must add neither
// latency nor colouring.
TEST (Tilt, ZeroGravityIsTransparent)
{
    TiltEq tilt;
    tilt.prepare (44100.0, 0.0f, 180.0f, 1.3f);
    tilt.updateDesign (0.0f);

    auto noise = makeNoise (1, 4096, 3);
    const auto dry = noise;
    onFrames (noise, 4096, [&] (float* f, int k) { tilt.process (f, k); });
    EXPECT_LT (maxDelayedDifference (dry, noise, 0, 0), 1e-5f);
}

TEST (Tilt, PivotGlidesGeometrically)
{
    const double sr = 48000.0;
    TiltEq tilt;
    tilt.prepare (sr, 0.0f, 50.0f, 0.707f);

    // 0.04 s = 1920 samples; at the midpoint the pivot is the geometric mean.
    tilt.advance (0.0f, 200.0f, 0.707f, 960);
    // The geometric mean of 50 and 200 is sqrt(10000) = 100, whereas a linear glide would be at
    // 125 halfway.
    EXPECT_NEAR (tilt.getPivotNow(), 100.0f, 0.01f);
    // 960 + 959 = 1919 samples leaves the glide one sample short of its 1920-sample end.
    tilt.advance (0.0f, 200.0f, 0.707f, 959);
    EXPECT_LT (tilt.getPivotNow(), 200.0f);
    tilt.advance (0.0f, 200.0f, 0.707f, 1);
    // EXPECT_EQ is exact: the last step must land on the target itself, not merely near it.
    EXPECT_EQ (tilt.getPivotNow(), 200.0f);
}

TEST (Tilt, GravityRampTakesThirtyMillisecondsInBlockSteps)
{
    const double sr = 44100.0; // 1323 samples
    TiltEq tilt;
    tilt.prepare (sr, 0.0f, 100.0f, 0.707f);

    float previous = 0.0f;
    int samples = 0;
    // Blocks of 100 samples; after k blocks the gravity should be 30 * 100k / 1323, e.g. 500
    // samples gives about 11.34 dB.
    while (samples < 1323)
    {
        const float now = tilt.advance (30.0f, 100.0f, 0.707f, 100);
        samples += 100;
        // The 14th block takes the count to 1400, past the ramp's end, so only the blocks before
        // it are checked against the linear value.
        if (samples < 1323)
        {
            EXPECT_NEAR (now, 30.0f * (float) samples / 1323.0f, 1e-3f);
            EXPECT_GT (now, previous);
        }
        previous = now;
    }
    EXPECT_EQ (previous, 30.0f);

    // Clamped for the display even when a raw value were out of range.
    EXPECT_EQ (tilt.advance (80.0f, 100.0f, 0.707f, 100000), 50.0f);
}

//==============================================================================
TEST (SubCut, CornerIsClampedToTwentyToHundred)
{
    // Pairs of raw value and expected corner: below 20 Hz rounds up to 20, above 100 Hz down to
    // 100, and values in between pass unchanged.
    const std::pair<float, float> cases[] = { { 0.0f, 20.0f },  { 10.0f, 20.0f },   { 20.0f, 20.0f },
                                              { 55.5f, 55.5f }, { 100.0f, 100.0f }, { 140.0f, 100.0f } };
    for (const auto& [raw, corner] : cases)
        EXPECT_EQ (SubCut::cornerFor (raw), corner);

    // The corner is where a fully engaged stage is 3 dB down.
    for (float raw : { 0.0f, 60.0f, 100.0f })
    {
        SCOPED_TRACE (raw);
        const double sr = 48000.0;
        SubCut cut;
        cut.prepare (sr, true);
        cut.updateDesign (raw);

        const int n = (int) sr * 2;
        auto sine = makeSine (1, n, sr, SubCut::cornerFor (raw), 0.5f);
        const auto dry = sine;
        // The engage flag is true on every call, so the stage runs fully engaged throughout the
        // measurement.
        onFrames (sine, n, [&] (float* f, int k) { cut.process (f, k, true); });
        const float* ch = sine.getReadPointer (0);
        // -3.01 dB is 20 * log10(1 / sqrt 2), the half-power point; only the second second is
        // measured, once the filter has settled.
        EXPECT_NEAR (rmsDb (ch + n / 2, n / 2) - rmsDb (dry.getReadPointer (0, n / 2), n / 2), -3.01, 0.05);
    }
}

TEST (SubCut, CrossFadeFollowsFifteenMillisecondExponential)
{
    const double sr = 48000.0;
    SubCut cut;
    // Prepared switched off and then processed with the flag on, so the mix starts at 0 and fades
    // in.
    cut.prepare (sr, false);
    cut.updateDesign (40.0f);

    juce::AudioBuffer<float> buffer (2, 64);
    int elapsed = 0;
    // 0.1 s at 48 kHz is 4800 samples, 75 blocks of 64.
    while (elapsed < (int) (0.1 * sr))
    {
        // The audio is silent; only the mix value is checked.
        buffer.clear();
        onFrames (buffer, 64, [&] (float* f, int k) { cut.process (f, k, true); });
        elapsed += 64;
        // A one-pole approach with a 0.015 s time constant, 720 samples here: after the first 64
        // samples, 1 - exp(-64/720) is about 0.0851.
        const double expected = 1.0 - std::exp (-elapsed / (sr * 0.015));
        ASSERT_NEAR (cut.getMix(), expected, 1e-4) << elapsed;
    }
    // After 4800 samples exp(-6.67) is about 0.0013, so the mix is about 0.9987.
    EXPECT_GT (cut.getMix(), 0.998f);
}

TEST (SubCut, DecayedCrossFadeIsBitExactPassThrough)
{
    const double sr = 44100.0;
    SubCut cut;
    cut.prepare (sr, true);
    cut.updateDesign (80.0f);

    juce::ScopedNoDenormals noDenormals; // as on the audio thread
    auto noise = makeNoise (2, 512, 9);
    // 400 blocks of 512 samples is 204800 samples, about 4.6 s at 44.1 kHz.
    for (int i = 0; i < 400; ++i) // about 4.6 s switched off
    {
        auto block = noise;
        onFrames (block, 512, [&] (float* f, int k) { cut.process (f, k, false); });
    }

    auto block = noise;
    onFrames (block, 512, [&] (float* f, int k) { cut.process (f, k, false); });
    // The mix must reach exactly zero and the output must match the input bit for bit (ASSERT_EQ,
    // not NEAR).
    EXPECT_EQ (cut.getMix(), 0.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (block.getSample (ch, i), noise.getSample (ch, i));
}

//==============================================================================
TEST (Ceiling, CurveValues)
{
    // The threshold is 10^(-0.5/20) = 0.94406, and the knee is 0.7 times that, 0.66084.
    const auto c = ceiling::Curve::fromDb (-0.5f);
    EXPECT_NEAR (c.threshold, 0.94406f, 1e-5f);
    EXPECT_NEAR (c.knee, 0.66084f, 1e-5f);

    // Below the knee, samples of either sign come through unchanged.
    EXPECT_EQ (c.apply (0.5f), 0.5f);
    EXPECT_EQ (c.apply (-0.66f), -0.66f);
    EXPECT_LT (c.apply (2.0f), c.threshold);
    EXPECT_GT (c.apply (2.0f), 0.94f);
    // The curve is odd-symmetric.
    EXPECT_EQ (c.apply (-2.0f), -c.apply (2.0f));
    // 0.66084 + 0.3 * 0.94406 * tanh(1) = 0.87654, which is 0.9285 of the threshold.
    EXPECT_NEAR (c.apply (c.threshold), c.knee + 0.3f * c.threshold * std::tanh (1.0f), 1e-6f);
    EXPECT_NEAR (c.apply (c.threshold) / c.threshold, 0.9285f, 1e-4f);
    // Even a huge input stays below the threshold.
    EXPECT_LT (c.apply (1000.0f), c.threshold + 1e-7f);

    // Slope 1 at the knee, continuous, and monotonic above it.
    const float e = 1e-3f;
    EXPECT_NEAR ((c.apply (c.knee + e) - c.apply (c.knee)) / e, 1.0f, 2e-3f);
    // The rational tanh rounds a little differently from one input to the
    // next: monotonic to within its error bound (a few ulp at 1.0).
    float last = 0.0f;
    // 4000 steps of 0.001; last keeps the highest output seen so far, so every sample is compared
    // with the running maximum.
    for (float x = 0.0f; x < 4.0f; x += 0.001f)
    {
        const float y = c.apply (x);
        ASSERT_GE (y, last - 2.0e-7f);
        last = std::max (last, y);
    }

    const auto zeroDb = ceiling::Curve::fromDb (0.0f);
    // With a 0 dB ceiling the threshold is 1, and the output at the threshold is still 0.9285 of
    // it, as at -0.5 dB.
    EXPECT_NEAR (zeroDb.apply (1.0f), 0.9285f, 1e-4f);
}

TEST (Ceiling, OversampledSectionDelaysByItsLatencyWhenOff)
{
    for (double sr : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (sr);
        OversampledCeiling stage;
        stage.prepare (sr, 256, 2);
        // The delay reported for the oversampling filters is the shift that the output must show.
        const int latency = stage.getLatencySamples();
        EXPECT_GT (latency, 0);

        auto input = makeSine (2, 8192, sr, 440.0, 0.9f);
        auto output = input;
        for (int start = 0; start < 8192; start += 256)
        {
            juce::dsp::AudioBlock<float> block (output.getArrayOfWritePointers(), 2, (size_t) start, 256);
            // Off, the section should act as a plain delay of getLatencySamples.
            stage.process (block, false, -0.5f);
        }

        for (int ch = 0; ch < 2; ++ch)
            // Within the rounding of the latency to a whole sample and the ripple.
            EXPECT_LT (maxDelayedDifference (input, output, ch, latency, 1024), 0.04f);
    }
}

TEST (Ceiling, OnKeepsALoudSineUnderTheCeiling)
{
    const double sr = 48000.0;
    OversampledCeiling stage;
    stage.prepare (sr, 512, 1);

    // A 1 kHz sine at amplitude 2 is about +6 dBFS, against a -1 dB ceiling of about 0.891.
    auto sine = makeSine (1, 48000, sr, 1000.0, 2.0f);
    for (int start = 0; start < 48000; start += 512)
    {
        // The final block is 48000 - 93 * 512 = 384 samples, hence the jmin.
        juce::dsp::AudioBlock<float> block (sine.getArrayOfWritePointers(),
                                            1,
                                            (size_t) start,
                                            (size_t) juce::jmin (512, 48000 - start));
        stage.process (block, true, -1.0f);
    }
    // getMagnitude takes a start and a count, so samples 4800 to 48000 are checked, skipping the
    // first 0.1 s; the bound is about 0.918.
    EXPECT_LT (sine.getMagnitude (0, 4800, 43200), juce::Decibels::decibelsToGain (-1.0f) * 1.03f);
    // Above 0.8, so the sine is held at the ceiling rather than cut back much further.
    EXPECT_GT (sine.getMagnitude (0, 4800, 43200), 0.8f);
}

//==============================================================================
TEST (OutputGain, StartsAtTheTargetThenRampsLinearlyOverOneBlock)
{
    OutputGain gain;
    gain.prepare();

    juce::AudioBuffer<float> ones (2, 100);
    const float target = juce::Decibels::decibelsToGain (6.0f);
    auto refill = [&ones]
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (ones.getWritePointer (ch), 1.0f, 100);
    };

    // The first block after prepare is already at its level: no ramp from 0 dB.
    refill();
    onFrames (ones, 100, [&] (float* f, int k) { gain.process (f, k, 1.0f); });
    refill();
    // Linear from the previous gain: sample i is 1 + i * (target - 1) / 100, so the block stops
    // one step short of target (about 1.995).
    onFrames (ones, 100, [&] (float* f, int k) { gain.process (f, k, target); });
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 100; ++i)
            ASSERT_NEAR (ones.getSample (ch, i), 1.0f + (float) i * (target - 1.0f) / 100.0f, 1e-6f);

    refill();
    onFrames (ones, 100, [&] (float* f, int k) { gain.process (f, k, target); });
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (ones.getSample (1, i), target);

    gain.prepare();
    refill();
    // After a second prepare, the jump from target straight to 0.25 has no ramp either.
    onFrames (ones, 100, [&] (float* f, int k) { gain.process (f, k, 0.25f); });
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (ones.getSample (0, i), 0.25f);
    refill();
    // This block ramps from 0.25 to target, so the gain ends the block at target.
    onFrames (ones, 100, [&] (float* f, int k) { gain.process (f, k, target); });

    // A zero-length block in between does not swallow the next ramp.
    juce::AudioBuffer<float> empty (2, 0);
    onFrames (empty, 0, [&] (float* f, int k) { gain.process (f, k, 1.0f); });
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (ones.getWritePointer (ch), 1.0f, 100);
    onFrames (ones, 100, [&] (float* f, int k) { gain.process (f, k, 1.0f); });
    EXPECT_EQ (ones.getSample (0, 0), target);
    // The last sample is one step above 1, so the block ramps from target down to 1 over its 100
    // samples.
    EXPECT_NEAR (ones.getSample (0, 99), 1.0f + (target - 1.0f) / 100.0f, 1e-6f);
}

TEST (Polarity, FlipGlidesThroughZero)
{
    const double sr = 48000.0;
    PolarityGlide glide;
    // Starts at +1; every sample of the following block asks for -1.
    glide.prepare (sr, 1.0f);

    juce::AudioBuffer<float> ones (1, 4800);
    juce::FloatVectorOperations::fill (ones.getWritePointer (0), 1.0f, 4800);
    onFrames (ones, 4800, [&] (float* f, int k) { glide.process (f, k, -1.0f); });

    const float* y = ones.getReadPointer (0);
    EXPECT_GT (y[0], 0.99f);
    for (int i = 1; i < 4800; ++i)
        ASSERT_LE (y[i], y[i - 1]);

    // One time constant in, the factor has moved 63 % of the way from +1 to -1.
    EXPECT_NEAR (y[719], 1.0f - 2.0f * (1.0f - std::exp (-1.0f)), 2e-3f);
    EXPECT_LT (y[4799], -0.99f);
    // The factor reported after the block equals the last sample applied.
    EXPECT_NEAR (glide.getPolarityNow(), y[4799], 1e-7f);

    bool crossedNearZero = false;
    for (int i = 0; i < 4800; ++i)
        crossedNearZero |= std::abs (y[i]) < 0.01f;
    // The glide passes through zero (within 0.01) rather than switching sign in one step.
    EXPECT_TRUE (crossedNearZero);
}

//==============================================================================
TEST (AutoGain, Examples)
{
    AutoGainInputs in;
    in.sampleRate = 48000.0;
    in.agRmsDb = -20.0f;
    in.agKick = 0.5f;
    in.agBands.fill (1.0f);

    // Nothing learned: 0 dB whatever else is set.
    EXPECT_EQ (autoGainDb (in), 0.0f);

    in.agLearned = true;
    EXPECT_NEAR (autoGainDb (in), 5.98f, 0.01f); // -6.02 - 8 - (-20)

    // No kick measurement and a flat tilt: exactly 0 dB.
    in.agKick = 0.0f;
    // With no kick measurement, the result is exactly zero even though a level was learned.
    EXPECT_EQ (autoGainDb (in), 0.0f);

    // A tilt that cuts where the bass lives is compensated upward.
    std::array<float, 24> lowBands {};
    lowBands[2] = lowBands[3] = 1.0f; // about 30 and 40 Hz
    in.agBands = lowBands;
    in.gravity = 20.0f;
    // Gravity 20 cuts the 30-40 Hz bands; the upper bound is gravity / 2, the full depth of the
    // low shelf.
    const float compensated = autoGainDb (in);
    EXPECT_GT (compensated, 5.0f);
    EXPECT_LT (compensated, 10.01f);

    // The sub-cut only counts when it is on.
    in.gravity = 0.0f;
    in.hpfFreq = 100.0f;
    // hpfFreq is ignored while hpfOn is false.
    EXPECT_NEAR (autoGainDb (in), 0.0f, 1e-6f);
    in.hpfOn = true;
    EXPECT_GT (autoGainDb (in), 3.0f);

    // Clamped to +-18 dB.
    in.hpfOn = false;
    in.agKick = 1.0f;
    in.agRmsDb = -60.0f;
    // Kick 1 contributes 0 dB, so 0 - 8 + 60 = 52 dB, clamped to 18.
    EXPECT_EQ (autoGainDb (in), 18.0f);
    in.agRmsDb = 30.0f;
    // 0 - 8 - 30 = -38 dB, clamped to -18.
    EXPECT_EQ (autoGainDb (in), -18.0f);
}

TEST (AutoGain, BandCentres)
{
    // 24 bands share the factor 100 between 20 Hz and 2 kHz; centres sit half a band in, so band 0
    // is about 22.01 Hz and band 23 about 1817 Hz.
    EXPECT_NEAR (autoGainBandHz (0), 20.0f * std::pow (100.0f, 0.5f / 24.0f), 1e-3f);
    EXPECT_NEAR (autoGainBandHz (23), 2000.0f / std::pow (100.0f, 0.5f / 24.0f), 0.05f);
}
