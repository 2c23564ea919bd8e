/*
 * Raises interleaved stereo audio to four times its rate through two cascaded 2x half-band stages,
 * bends samples above a knee toward a ceiling with tanh when asked, then brings the audio back
 * down through the same stages in reverse order. Each HalfBandStage keeps left and right of both
 * polyphase paths in the four lanes of one Vec4, and its filter state lasts from block to block.
 * prepare must run first: it designs the filters, reads the latency and sizes the scratch buffers.
 * Frames beyond the prepared block size are left untouched.
 */
#include "engine/TruePeakCeiling.h"

#include "engine/FilterDesign.h"

using zq2::simd::Vec4;

namespace ceiling
{
Curve Curve::fromDb (float ceilingDb) noexcept
{
    Curve c;
    c.threshold = zq2::design::dbToGain (ceilingDb);
    // The knee is always 70 % of the threshold, so a threshold of 1.0 gives a knee of 0.7 and a
    // span of 0.3.
    c.knee = 0.7f * c.threshold;
    return c;
}

void applyCeiling (float* x, int count, const Curve& curve) noexcept
{
    const float span = curve.threshold - curve.knee;
    const Vec4 knee = Vec4::broadcast (curve.knee);
    const Vec4 spanV = Vec4::broadcast (span);
    // Dividing once here lets the vector loop multiply instead of dividing each sample.
    const Vec4 invSpan = Vec4::broadcast (1.0f / span);

    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const Vec4 v = Vec4::load (x + i);
        const Vec4 a = Vec4::abs (v);
        // Worked through with exact tanh for T = 1, K = 0.7, a = 1.0: (1 − 0.7) / 0.3 = 1, tanh 1
        // ≈ 0.762, and the result is 0.7 + 0.3 × 0.762 ≈ 0.929, below the ceiling.
        const Vec4 bent = knee + spanV * fastTanh ((a - knee) * invSpan);
        // The bent value is worked out in every lane, but only lanes whose magnitude is above the
        // knee take it, with the input's sign put back.
        Vec4::selectGreater (a, knee, Vec4::copySign (bent, v), v).store (x + i);
    }
    // Fewer than four samples are left over here; they use the scalar curve, which gives the same
    // result.
    for (; i < count; ++i)
        x[i] = curve.apply (x[i]);
}
} // namespace ceiling

//==============================================================================
void HalfBandStage::Path::set (const juce::Array<float>& direct, const juce::Array<float>& delayed)
{
    jassert (direct.size() <= maxSections && direct.size() - delayed.size() <= 1);
    sharedSections = delayed.size();
    directHasOneMore = direct.size() > delayed.size();

    for (int k = 0; k < direct.size(); ++k)
    {
        const float d = direct[k];
        // When the delayed path has one section fewer, its last alpha is 0.
        const float e = k < delayed.size() ? delayed[k] : 0.0f;
        alpha[(size_t) k] = Vec4::set (d, d, e, e);
    }
}

Vec4 HalfBandStage::Path::run (Vec4 x, std::array<Vec4, maxSections>& s) const noexcept
{
    // Lanes: left and right of the direct path, left and right of the delayed one.
    for (int k = 0; k < sharedSections; ++k)
    {
        // Each first-order all-pass section runs in transposed form: y = a·x + s, then the new
        // state is x − a·y.
        const Vec4 y = alpha[(size_t) k] * x + s[(size_t) k];
        s[(size_t) k] = x - alpha[(size_t) k] * y;
        x = y;
    }

    if (directHasOneMore)
    {
        const auto k = (size_t) sharedSections;
        const Vec4 y = alpha[k] * x + s[k];
        s[k] = x - alpha[k] * y;
        // With alpha 0 in the delayed lanes, y there is just last frame's x. Only the direct pair
        // may take the section's output, or the delayed path would gain a sample of delay.
        x = Vec4::lowFromAHighFromB (y, x);
    }
    return x;
}

void HalfBandStage::design (float twUp, float dbUp, float twDown, float dbDown)
{
    auto coefficients = [] (float tw, float db, juce::Array<float>& direct, juce::Array<float>& delayed)
    {
        auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (tw, db);
        for (int i = 0; i < structure.directPath.size(); ++i)
            direct.add (structure.directPath.getObjectPointer (i)->coefficients[0]);
        // The delayed path starts with a pure delay, which the polyphase form provides.
        for (int i = 1; i < structure.delayedPath.size(); ++i)
            delayed.add (structure.delayedPath.getObjectPointer (i)->coefficients[0]);
    };

    juce::Array<float> direct, delayed;
    coefficients (twUp, dbUp, direct, delayed);
    upPath.set (direct, delayed);

    direct.clearQuick();
    delayed.clearQuick();
    coefficients (twDown, dbDown, direct, delayed);
    downPath.set (direct, delayed);
    // The old state belongs to the old coefficients, so it is cleared.
    reset();
}

void HalfBandStage::reset() noexcept
{
    upPath.state.fill (Vec4::zero());
    downPath.state.fill (Vec4::zero());
    downDelay = Vec4::zero();
}

float HalfBandStage::up (const float* in, float* out, int numFrames) noexcept
{
    // The state is copied into a local and written back after the loop.
    auto s = upPath.state;
    Vec4 peak = Vec4::zero();
    for (int i = 0; i < numFrames; ++i)
    {
        // Both paths read the same input frame; their outputs are the even
        // and the odd frame of the output, which is exactly the lane order.
        const Vec4 y = upPath.run (Vec4::lowPairTwice (Vec4::loadPair (in + 2 * i)), s);
        // Each input frame gives four floats, which are two stereo frames at twice the rate.
        y.store (out + 4 * i);
        peak = Vec4::max (peak, Vec4::abs (y));
    }
    upPath.state = s;
    return peak.maxLane();
}

void HalfBandStage::down (const float* in, float* out, int numFrames) noexcept
{
    auto s = downPath.state;
    Vec4 delay = downDelay;
    for (int i = 0; i < numFrames; ++i)
    {
        // The even frame feeds the direct path, the odd one the delayed path.
        const Vec4 y = downPath.run (Vec4::load (in + 4 * i), s);
        ((delay + y) * Vec4::broadcast (0.5f)).storePair (out + 2 * i);
        delay = Vec4::highPairTwice (y);
    }
    downPath.state = s;
    downDelay = delay;
}

//==============================================================================
void OversampledCeiling::prepare (double, int maximumBlockSize, int)
{
    // At least one frame, so the buffers are never empty.
    maxFrames = juce::jmax (1, maximumBlockSize);

    // The framework's maximum-quality 4x polyphase IIR design and its latency.
    first.design (0.05f, -90.0f, 0.06f, -75.0f);
    second.design (0.10f, -80.0f, 0.12f, -65.0f);
    // This model exists only to read the latency of the framework's matching two-stage IIR design.
    juce::dsp::Oversampling<float> model (1,
                                          2,
                                          juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                          true,
                                          false);
    latencySamples = juce::roundToInt (model.getLatencyInSamples());

    // The buffers hold 4, 8 and 2 floats per base-rate frame.
    twice.assign ((size_t) maxFrames * 4, 0.0f);
    fourTimes.assign ((size_t) maxFrames * 8, 0.0f);
    frames.assign ((size_t) maxFrames * 2, 0.0f);
}

void OversampledCeiling::reset()
{
    first.reset();
    second.reset();
}

void OversampledCeiling::processInterleaved (float* io, int numFrames, bool ceilingOn, float ceilingDb) noexcept
{
    const int n = juce::jmin (numFrames, maxFrames);
    if (n <= 0)
        return;

    first.up (io, twice.data(), n);
    // The peak is taken at four times the rate, so overshoot between base-rate samples counts
    // toward it.
    const float peak = second.up (twice.data(), fourTimes.data(), 2 * n);

    // Below the knee the curve changes nothing: skip it.
    const auto curve = ceiling::Curve::fromDb (ceilingDb);
    // The negated comparison also lets a NaN peak through to the curve.
    if (ceilingOn && ! (peak <= curve.knee))
        ceiling::applyCeiling (fourTimes.data(), 8 * n, curve);

    second.down (fourTimes.data(), twice.data(), 2 * n);
    first.down (twice.data(), io, n);
}

void OversampledCeiling::process (juce::dsp::AudioBlock<float> block, bool ceilingOn, float ceilingDb) noexcept
{
    const int n = juce::jmin ((int) block.getNumSamples(), maxFrames);
    // Only the first two channels are used. A mono block feeds zeros into the right lane and gets
    // only channel 0 written back.
    const int numChannels = juce::jmin ((int) block.getNumChannels(), 2);
    if (n <= 0 || numChannels <= 0)
        return;

    const float* left = block.getChannelPointer (0);
    const float* right = numChannels > 1 ? block.getChannelPointer (1) : nullptr;
    for (int i = 0; i < n; ++i)
    {
        frames[(size_t) (2 * i)] = left[i];
        frames[(size_t) (2 * i + 1)] = right != nullptr ? right[i] : 0.0f;
    }

    processInterleaved (frames.data(), n, ceilingOn, ceilingDb);

    for (int c = 0; c < numChannels; ++c)
    {
        float* x = block.getChannelPointer ((size_t) c);
        for (int i = 0; i < n; ++i)
            x[i] = frames[(size_t) (2 * i + c)];
    }
}
