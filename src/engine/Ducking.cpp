/*
 * Ducks the bass per frequency band against a kick, walking the audio in frames of subBlockSize
 * samples that may span blocks. At each frame start beginFrame picks the kick source (the side
 * chain while it is active, otherwise the group follower), turns its band levels into weights,
 * runs the gain computer on the previous frame's envelope peak and redesigns the peak filter of
 * any band whose depth changed. process then measures side chain, bass bands and kick for the
 * frame and runs the peak cascade on the interleaved audio; endFrame closes it, updating the
 * side-chain hold, band windows, bass presence and kick-hold history. prepare must run before
 * process; resetStates forgets measurements but keeps the frame grid.
 */
#include "engine/Ducking.h"

#include "core/GroupLink.h"

using namespace zq2::design;
using zq2::dsp::BiquadCoeffs;

namespace
{
using zq2::simd::largestMagnitude;

/** Per lane, the largest over the window's rows (a NaN row value is
    passed over, as std::max passes it over). */
using BandRows = std::array<std::array<float, 8>, Ducking::maxWindowFrames>;
// Starting from zero means a window of no rows yields all zeros and no lane goes negative.
std::array<float, 8> windowMax (const BandRows& rows, int count) noexcept
{
    using zq2::simd::Vec4;
    Vec4 lo = Vec4::zero(), hi = Vec4::zero();
    for (int f = 0; f < count; ++f)
    {
        lo = Vec4::max (Vec4::load (rows[(size_t) f].data()), lo);
        hi = Vec4::max (Vec4::load (rows[(size_t) f].data() + 4), hi);
    }
    std::array<float, 8> out;
    lo.store (out.data());
    hi.store (out.data() + 4);
    return out;
}
} // namespace

// Soft knee 6 dB wide: from 3 dB over, the full overshoot counts; between -3 and 3 the curve
// 3((over+3)/6)^2 rises from 0 to 3; below, nothing. Version 2 and later scale by 1-1/ratio, a
// ratio under 1 counting as 1, capped at 18 dB; older versions scale by ratio/2, capped at 24.
// Example: over 0 dB gives 0.75, at ratio 4 times 0.75 is 0.5625 dB.
float Ducking::gainComputerDb (float overDb, float ratio, int dspVersion) noexcept
{
    const bool legacy = dspVersion < 2;
    const float factor = legacy ? ratio * 0.5f : 1.0f - 1.0f / std::max (ratio, 1.0f);
    const float ceiling = legacy ? 24.0f : 18.0f;

    float o = 0.0f;
    if (overDb >= 3.0f)
        o = overDb;
    else if (overDb > -3.0f)
        o = 3.0f * ((overDb + 3.0f) / 6.0f) * ((overDb + 3.0f) / 6.0f);

    return juce::jlimit (0.0f, ceiling, o * factor);
}

void Ducking::prepare (double newSampleRate,
                       int maximumBlockSize,
                       const std::array<float, numBands>& freqs,
                       const std::array<int, numBands>& bins)
{
    sampleRate = newSampleRate;
    maxBlockSize = juce::jmax (1, maximumBlockSize);
    bandFreqHz = freqs;
    bandBin = bins;

    scMono.assign ((size_t) maxBlockSize, 0.0f);
    kickDetect.assign ((size_t) maxBlockSize, 0.0f);
    kickLowBand.assign ((size_t) maxBlockSize, 0.0f);

    scBank.setFilter (scLowPassLane, BiquadCoeffs::fromDesign (lowPass (sampleRate, 150.0f, 0.707f)));
    for (int j = 0; j < numBands; ++j)
    {
        const auto f = bandFreqHz[(size_t) j];
        scBank.setFilter (j, BiquadCoeffs::fromDesign (bandPass (sampleRate, f, 1.2f)));
        bassBank.setFilter (j, BiquadCoeffs::fromDesign (bandPass (sampleRate, f, 1.2f)));
        peaks.setSection (j, BiquadCoeffs::fromDesign (peak (sampleRate, 100.0f, 1.0f, 1.0f)));
        peakShapes[(size_t) j] = PeakShape::at (sampleRate, f);

        // Release is 3000/f ms with a 10 ms floor: 50 Hz gives 60 ms, 400 Hz the floor.
        bandReleaseMs[(size_t) j] = std::max (3000.0f / f, 10.0f);
        bandPresence[(size_t) j] = 1.0f;
        bandReleaseCoef[(size_t) j] = 0.0f;
        bandDuckState[(size_t) j] = 0.0f;
        bandDuckApplied[(size_t) j] = -1.0f; // forces a design on the first sub-block
        bandWeight[(size_t) j] = 0.0f;
        bandDuckDb[(size_t) j] = 0.0f;
    }

    scBank.reset();
    bassBank.reset();
    peaks.reset();

    scHoldSeconds = 0.0f;
    kickEnvelope = 0.0f;
    weightLevels.fill (0.0f);

    // Every frame has the same length: the coefficients are made once.
    for (int j = 0; j < numBands; ++j)
        bandReleaseCoef[(size_t) j] =
            std::exp (-(float) subBlockSize / (bandReleaseMs[(size_t) j] * 0.001f * (float) sampleRate));
    duckAttackCoef = std::exp (-(float) subBlockSize / (float) (sampleRate * 0.005));
    duckCoefLength = subBlockSize;
    // Spans about the time of 512 samples at 48 kHz at any rate, clamped to 1..maxWindowFrames.
    windowFrames = windowFramesFor (sampleRate);
    frameKickMax = kickHold = 0.0f;
    kickHoldDecay = std::exp (-(float) subBlockSize / (float) sampleRate);
    envelopeRelease = std::exp (-1.0f / (float) (sampleRate * 0.01));
    presenceCoef = std::exp (-(float) subBlockSize / (float) (sampleRate * 0.02));
    frameReduction = 0.0f;
    frameBandDuck.fill (0.0f);
    // A ring with one kick-hold value per ended frame, enough for a full maximum block of frames
    // plus 4.
    kickHoldHistory.assign ((size_t) (maxBlockSize / subBlockSize + 4), 0.0f);
    framesEnded = 0;
    position = 0;
    framePos = 0;
    frameRunsPeaks = true;
    frameGroupKick = 0.0f;
    frameScPeak = frameEnvelopePeak = lastEnvelopePeak = 0.0f;
    frameScBands.fill (0.0f);
    frameBassBands.fill (0.0f);
    for (auto* history : { &scBandHistory, &bassBandHistory })
        for (auto& h : *history)
            h.fill (0.0f);
    historyIndex = 0;
    lastFocusQ = -1.0f;
    duckIdleSamples = 0;
    // One second in samples, at least 1.
    duckIdleLimit = std::max ((int) sampleRate, 1);
    duckDepthDb = 0.0f;
    usedSideChainFlag = false;
}

void Ducking::resetStates() noexcept
{
    scBank.reset();
    bassBank.reset();
    peaks.reset();

    kickEnvelope = 0.0f;
    bandWeight.fill (0.0f);
    weightLevels.fill (0.0f);
    bandPresence.fill (1.0f);
    bandDuckState.fill (0.0f);
    bandDuckApplied.fill (-1.0f); // redesign every band on the next frame
    std::fill (kickDetect.begin(), kickDetect.end(), 0.0f);
    std::fill (kickLowBand.begin(), kickLowBand.end(), 0.0f);

    // The grid's position stays: only what was measured is forgotten.
    frameScPeak = frameEnvelopePeak = lastEnvelopePeak = 0.0f;
    frameKickMax = kickHold = 0.0f;
    std::fill (kickHoldHistory.begin(), kickHoldHistory.end(), 0.0f);
    frameScBands.fill (0.0f);
    frameBassBands.fill (0.0f);
    for (auto* history : { &scBandHistory, &bassBandHistory })
        for (auto& h : *history)
            h.fill (0.0f);
}

bool Ducking::statesAreFinite() const noexcept
{
    // Summing the states lets a single isfinite check catch a NaN or infinity in any of them.
    float sum = kickEnvelope + kickHold;
    for (int j = 0; j < numBands; ++j)
        sum += bandWeight[(size_t) j] + bandPresence[(size_t) j] + bandDuckState[(size_t) j];
    return std::isfinite (sum);
}

int Ducking::windowFramesFor (double sampleRate) noexcept
{
    // At 48 kHz this is 512/subBlockSize frames, at 96 kHz twice that, before the clamp.
    return juce::jlimit (1, maxWindowFrames, (int) std::lround (sampleRate * 512.0 / 48000.0 / subBlockSize));
}

float Ducking::getKickDetectPeak (int start, int numSamples) const noexcept
{
    // Start and length are both clamped into the prepared buffer, so a range past its end is
    // shortened, down to nothing.
    const int from = juce::jlimit (0, maxBlockSize, start);
    return largestMagnitude (kickDetect.data() + from, juce::jlimit (0, maxBlockSize - from, numSamples));
}

float Ducking::kickHoldAt (std::uint64_t samplePosition) const noexcept
{
    // The hold as the last frame ending at or before that position left it.
    const auto ended = samplePosition / (std::uint64_t) subBlockSize;
    if (ended == 0 || kickHoldHistory.empty())
        return 0.0f;
    if (ended >= framesEnded)
        return kickHold;
    // Positions older than the ring reaches get its oldest entry, the slot the next frame will
    // overwrite.
    if (framesEnded - ended >= kickHoldHistory.size())
        return kickHoldHistory[(size_t) (framesEnded % kickHoldHistory.size())]; // the oldest kept
    // The entry of frame ended-1, the last to finish at or before the position.
    return kickHoldHistory[(size_t) ((ended - 1) % kickHoldHistory.size())];
}

void Ducking::beginFrame (int m, GroupSource group, const Settings& s) noexcept
{
    const auto bands = (size_t) numBands;

    // The kick source for this frame, and each band's share of the kick:
    // the side-chain's band levels over the last frames, or the group's
    // spectrum as of this moment.
    usedSideChainFlag = m >= 1 && scHoldSeconds > 0.0f;
    std::array<float, numBands> level {};
    if (usedSideChainFlag)
    {
        const auto window = windowMax (scBandHistory, windowFrames);
        std::copy (window.begin(), window.begin() + numBands, level.begin());
        frameGroupKick = 0.0f;
    }
    else if (group.follower != nullptr && group.slot != nullptr)
    {
        const auto& spectrum = group.follower->spectrumAt (*group.slot, position);
        for (size_t j = 0; j < bands; ++j)
            level[j] = spectrum[(size_t) bandBin[j]];
        frameGroupKick = group.follower->kickBefore (*group.slot, position);
    }
    else
    {
        frameGroupKick = 0.0f;
    }

    // The group's spectrum changes once per 1024 samples of the Kick: the
    // weights are worked out again only when their levels moved.
    if (level != weightLevels)
    {
        weightLevels = level;
        // Each weight is its level over the largest, so the strongest band gets 1; all levels near
        // zero give zero weights.
        float largest = 1.0e-9f;
        for (auto v : level)
            largest = std::max (largest, v);
        for (size_t j = 0; j < bands; ++j)
            bandWeight[j] = largest > 1.0e-8f ? level[j] / largest : 0.0f;
    }

    // The gain computer on the kick envelope's peak over the frame before
    // (a level clearly below the knee reduces nothing).
    float reduction = 0.0f;
    // belowKnee, set in process, is 3 dB under the threshold less 0.1 %, where the gain computer
    // returns 0, so the log is skipped.
    if (s.dynOn && lastEnvelopePeak + 1.0e-5f >= belowKnee)
    {
        const float levelIn = lastEnvelopePeak + 1.0e-5f;
        const float levelDb = levelIn > 0.0f ? std::max (20.0f * std::log10 (levelIn), -100.0f) : -100.0f;
        reduction = gainComputerDb (levelDb - s.thresholdDb, s.ratio, s.dspVersion);
    }
    // duckDepthDb keeps the largest reduction since process last reset it.
    duckDepthDb = std::max (duckDepthDb, reduction);
    frameReduction = reduction;

    const bool legacy = s.dspVersion < 2;
    bool allInactive = true;
    for (int j = 0; j < numBands; ++j)
    {
        const auto jj = (size_t) j;
        // The full reduction scaled by the band's kick weight and bass presence, both within 0..1.
        const float target = reduction * bandWeight[jj] * bandPresence[jj];
        float v = target;

        if (! legacy)
        {
            // Rising uses the 5 ms attack factor, falling the band's own release; states under
            // 0.01 dB snap to 0 so a band can go fully inactive.
            const float c = target > bandDuckState[jj] ? duckAttackCoef : bandReleaseCoef[jj];
            bandDuckState[jj] = target + c * (bandDuckState[jj] - target);
            if (bandDuckState[jj] < 0.01f)
                bandDuckState[jj] = 0.0f;
            v = bandDuckState[jj];
        }

        bandDuckDb[jj] = std::max (bandDuckDb[jj], v);
        frameBandDuck[jj] = v;
        const float applied = v > 0.01f ? v : 0.0f;

        // Sections are redesigned only when the applied depth or the focus changed, so steady
        // frames do no filter design.
        if (applied != bandDuckApplied[jj] || s.focusQ != lastFocusQ)
        {
            bandDuckApplied[jj] = applied;
            const float gain = applied > 0.0f ? dbToGain (-v) : 1.0f;
            peaks.setSection (j, BiquadCoeffs::fromDesign (peakShapes[jj].design (s.focusQ, gain)));
        }

        allInactive = allInactive && bandDuckApplied[jj] == 0.0f;
    }
    lastFocusQ = s.focusQ;

    // Counting stops just past the limit, so a session idling for hours
    // cannot overflow the counter. After a second at unity gain the peak
    // filters are skipped.
    duckIdleSamples = allInactive ? std::min (duckIdleSamples + subBlockSize, duckIdleLimit + 1) : 0;
    // At 48 kHz the peaks stop after 48000 idle samples and resume on the first frame with any
    // applied depth.
    frameRunsPeaks = duckIdleSamples <= duckIdleLimit;
}

void Ducking::endFrame (bool presenceRuns) noexcept
{
    // A side-chain peak over the activity threshold restarts the hold; otherwise it counts down by
    // one frame's duration, not below 0.
    scHoldSeconds = frameScPeak > activityThreshold
                        ? scHoldTime
                        : std::max (0.0f, scHoldSeconds - (float) subBlockSize / (float) sampleRate);

    // This frame's band levels join the window (the oldest leaves).
    historyIndex = (historyIndex + 1) % windowFrames;
    // Frames not driven by the side chain enter as zeros, so old side-chain levels age out of the
    // window.
    scBandHistory[(size_t) historyIndex] = usedSideChainFlag ? frameScBands : std::array<float, 8> {};
    bassBandHistory[(size_t) historyIndex] = frameBassBands;

    // The bass's share of each band, smoothed with a 20 ms time constant.
    if (presenceRuns)
    {
        const auto level = windowMax (bassBandHistory, windowFrames);
        float largest = 1.0e-9f;
        for (size_t j = 0; j < (size_t) numBands; ++j)
            largest = std::max (largest, level[j]);

        const float a = presenceCoef;
        for (size_t j = 0; j < (size_t) numBands; ++j)
        {
            // Maps 0.08..0.35 of the strongest band onto 0..1.
            const float t = juce::jlimit (0.0f, 1.0f, (level[j] / largest - 0.08f) / 0.26999998f);
            bandPresence[j] = a * bandPresence[j] + (1.0f - a) * t;
        }
    }

    // Per frame the hold decays by exp(-subBlockSize/sampleRate), a one-second time constant, and
    // jumps to any larger frame peak.
    kickHold = std::max (frameKickMax, kickHold * kickHoldDecay);
    kickHoldHistory[(size_t) (framesEnded % kickHoldHistory.size())] = kickHold;
    ++framesEnded;
    frameKickMax = 0.0f;

    // The closed frame's envelope peak feeds the next beginFrame's gain computer, one frame late.
    lastEnvelopePeak = frameEnvelopePeak;
    frameScPeak = frameEnvelopePeak = 0.0f;
    frameScBands.fill (0.0f);
    frameBassBands.fill (0.0f);
}

void Ducking::process (float* frames,
                       const float* dry,
                       const float* const* sidechain,
                       int m,
                       int numFrames,
                       GroupSource group,
                       const Settings& s) noexcept
{
    // Samples beyond the prepared block size are not processed.
    const int n = juce::jmin (numFrames, maxBlockSize);
    const float r = envelopeRelease;
    const bool presenceRuns = s.dynOn && dry != nullptr;
    // Recomputed only when the threshold changes: -20 dB gives 10^(-23/20) x 0.999, about 0.0707.
    if (s.thresholdDb != kneeThresholdDb)
    {
        kneeThresholdDb = s.thresholdDb;
        belowKnee = dbToGain (s.thresholdDb - 3.0f) * 0.999f;
    }

    // The block's largest reductions, counting the frame it starts in: a
    // block shorter than a frame shows that frame's values.
    duckDepthDb = framePos != 0 ? frameReduction : 0.0f;
    bandDuckDb = framePos != 0 ? frameBandDuck : std::array<float, numBands> {};
    if (! s.dynOn)
        kickEnvelope = 0.0f;
    // Without dynamics or dry input, presence is held at 1 and the bass window is cleared, so
    // presence ramps from full when it restarts.
    if (! presenceRuns)
    {
        bandPresence.fill (1.0f);
        for (auto& h : bassBandHistory)
            h.fill (0.0f);
    }

    // Each pass runs to the end of the current frame or of the block, whichever comes first, so
    // beginFrame and endFrame fall on frame edges even across blocks.
    for (int k = 0; k < n;)
    {
        if (framePos == 0)
            beginFrame (m, group, s);

        const int len = juce::jmin (subBlockSize - framePos, n - k);

        // Side-chain activity, and the kick signal from the frame's source:
        // the side-chain through its low-pass (and its level per band), or
        // the group's kick held over the frame.
        if (usedSideChainFlag)
        {
            float peak = frameScPeak;
            // Two side-chain channels take their own loop; any other count averages all m
            // channels.
            if (m == 2)
            {
                const float* a = sidechain[0] + k;
                const float* b = sidechain[1] + k;
                for (int i = 0; i < len; ++i)
                {
                    peak = std::max (peak, std::max (std::abs (a[i]), std::abs (b[i])));
                    scMono[(size_t) (k + i)] = (a[i] + b[i]) * 0.5f;
                }
            }
            else
            {
                const float inv = 1.0f / (float) m;
                for (int i = k; i < k + len; ++i)
                {
                    float sum = 0.0f;
                    for (int c = 0; c < m; ++c)
                    {
                        peak = std::max (peak, std::abs (sidechain[c][i]));
                        sum += sidechain[c][i];
                    }
                    scMono[(size_t) i] = sum * inv;
                }
            }
            frameScPeak = peak;

            std::array<float, 8> bandsOut {};
            // The band lanes give the side chain's band peaks; the low-pass lane is tapped into
            // kickLowBand as the kick signal.
            scBank.process<scLowPassLane> (scMono.data() + k, len, bandsOut.data(), kickLowBand.data() + k);
            for (size_t j = 0; j < (size_t) numBands; ++j)
                frameScBands[j] = std::max (frameScBands[j], bandsOut[j]);
        }
        else
        {
            // The peak is still measured here so that activity can start the hold and switch the
            // next frame to the side chain.
            for (int c = 0; c < m; ++c)
                frameScPeak = std::max (frameScPeak, largestMagnitude (sidechain[c] + k, len));
            std::fill (kickLowBand.begin() + k, kickLowBand.begin() + k + len, 0.0f);
        }

        // The bass's level in each band, from the unprocessed input.
        if (presenceRuns)
        {
            std::array<float, 8> bandsOut {};
            bassBank.process (dry + k, len, bandsOut.data());
            for (size_t j = 0; j < (size_t) numBands; ++j)
                frameBassBands[j] = std::max (frameBassBands[j], bandsOut[j]);
        }

        // Envelope with instant attack and a 10 ms release.
        float env = kickEnvelope, envPeak = frameEnvelopePeak, kickMax = frameKickMax;
        if (usedSideChainFlag)
        {
            for (int i = k; i < k + len; ++i)
            {
                const float d = std::abs (kickLowBand[(size_t) i]);
                kickDetect[(size_t) i] = d;
                kickMax = std::max (kickMax, d);
                const float x = s.dynOn ? d : 0.0f;
                // Instant attack and a per-sample release of r; with dynamics off the input is 0
                // and the envelope decays.
                env = x > env ? x : r * env + (1.0f - r) * x;
                envPeak = std::max (envPeak, env);
            }
        }
        else
        {
            // The group's kick is one value for the whole frame, so the envelope sees a flat
            // input.
            const float d = frameGroupKick;
            std::fill (kickDetect.begin() + k, kickDetect.begin() + k + len, d);
            kickMax = std::max (kickMax, d);
            const float x = s.dynOn ? d : 0.0f;
            for (int i = 0; i < len; ++i)
            {
                env = x > env ? x : r * env + (1.0f - r) * x;
                envPeak = std::max (envPeak, env);
            }
        }
        kickEnvelope = env;
        frameEnvelopePeak = envPeak;
        frameKickMax = kickMax;

        // After a second at unity gain the sections are skipped and their state is left as it was.
        if (frameRunsPeaks)
            peaks.process (frames + 2 * k, len);

        k += len;
        framePos += len;
        position += (std::uint64_t) len;
        // A frame closes only when it is full; a partial frame carries over to the next call.
        if (framePos == subBlockSize)
        {
            framePos = 0;
            endFrame (presenceRuns);
        }
    }
}
