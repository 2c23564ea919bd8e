#include "engine/Ducking.h"

#include "core/GroupLink.h"

using namespace zq2::design;
using zq2::dsp::BiquadCoeffs;

namespace
{
float largestMagnitude (const float* x, int n) noexcept
{
    // Four running maxima, so the comparisons do not wait on one another.
    float m[4] = {};
    int i = 0;
    for (; i + 4 <= n; i += 4)
        for (int lane = 0; lane < 4; ++lane)
            m[lane] = std::max (m[lane], std::abs (x[i + lane]));
    for (; i < n; ++i)
        m[0] = std::max (m[0], std::abs (x[i]));
    return std::max (std::max (m[0], m[1]), std::max (m[2], m[3]));
}
} // namespace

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

    // Every frame has the same length: the coefficients are made once.
    for (int j = 0; j < numBands; ++j)
        bandReleaseCoef[(size_t) j] =
            std::exp (-(float) subBlockSize / (bandReleaseMs[(size_t) j] * 0.001f * (float) sampleRate));
    duckAttackCoef = std::exp (-(float) subBlockSize / (float) (sampleRate * 0.005));
    duckCoefLength = subBlockSize;
    windowFrames = windowFramesFor (sampleRate);
    frameKickMax = kickHold = 0.0f;
    kickHoldDecay = std::exp (-(float) subBlockSize / (float) sampleRate);
    envelopeRelease = std::exp (-1.0f / (float) (sampleRate * 0.01));
    presenceCoef = std::exp (-(float) subBlockSize / (float) (sampleRate * 0.02));
    frameReduction = 0.0f;
    frameBandDuck.fill (0.0f);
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
    float sum = kickEnvelope + kickHold;
    for (int j = 0; j < numBands; ++j)
        sum += bandWeight[(size_t) j] + bandPresence[(size_t) j] + bandDuckState[(size_t) j];
    return std::isfinite (sum);
}

int Ducking::windowFramesFor (double sampleRate) noexcept
{
    return juce::jlimit (1, maxWindowFrames, (int) std::lround (sampleRate * 512.0 / 48000.0 / subBlockSize));
}

float Ducking::getKickDetectPeak (int start, int numSamples) const noexcept
{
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
    if (framesEnded - ended >= kickHoldHistory.size())
        return kickHoldHistory[(size_t) (framesEnded % kickHoldHistory.size())]; // the oldest kept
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
        for (int f = 0; f < windowFrames; ++f)
            for (size_t j = 0; j < bands; ++j)
                level[j] = std::max (level[j], scBandHistory[(size_t) f][j]);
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

    float largest = 1.0e-9f;
    for (auto v : level)
        largest = std::max (largest, v);
    for (size_t j = 0; j < bands; ++j)
        bandWeight[j] = largest > 1.0e-8f ? level[j] / largest : 0.0f;

    // The gain computer on the kick envelope's peak over the frame before.
    float reduction = 0.0f;
    if (s.dynOn)
    {
        const float levelIn = lastEnvelopePeak + 1.0e-5f;
        const float levelDb = levelIn > 0.0f ? std::max (20.0f * std::log10 (levelIn), -100.0f) : -100.0f;
        reduction = gainComputerDb (levelDb - s.thresholdDb, s.ratio, s.dspVersion);
    }
    duckDepthDb = std::max (duckDepthDb, reduction);
    frameReduction = reduction;

    const bool legacy = s.dspVersion < 2;
    bool allInactive = true;
    for (int j = 0; j < numBands; ++j)
    {
        const auto jj = (size_t) j;
        const float target = reduction * bandWeight[jj] * bandPresence[jj];
        float v = target;

        if (! legacy)
        {
            const float c = target > bandDuckState[jj] ? duckAttackCoef : bandReleaseCoef[jj];
            bandDuckState[jj] = target + c * (bandDuckState[jj] - target);
            if (bandDuckState[jj] < 0.01f)
                bandDuckState[jj] = 0.0f;
            v = bandDuckState[jj];
        }

        bandDuckDb[jj] = std::max (bandDuckDb[jj], v);
        frameBandDuck[jj] = v;
        const float applied = v > 0.01f ? v : 0.0f;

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
    frameRunsPeaks = duckIdleSamples <= duckIdleLimit;
}

void Ducking::endFrame (bool presenceRuns) noexcept
{
    scHoldSeconds = frameScPeak > activityThreshold
                        ? scHoldTime
                        : std::max (0.0f, scHoldSeconds - (float) subBlockSize / (float) sampleRate);

    // This frame's band levels join the window (the oldest leaves).
    historyIndex = (historyIndex + 1) % windowFrames;
    scBandHistory[(size_t) historyIndex] = usedSideChainFlag ? frameScBands : std::array<float, 8> {};
    bassBandHistory[(size_t) historyIndex] = frameBassBands;

    // The bass's share of each band, smoothed with a 20 ms time constant.
    if (presenceRuns)
    {
        std::array<float, numBands> level {};
        for (int f = 0; f < windowFrames; ++f)
            for (size_t j = 0; j < (size_t) numBands; ++j)
                level[j] = std::max (level[j], bassBandHistory[(size_t) f][j]);
        float largest = 1.0e-9f;
        for (auto v : level)
            largest = std::max (largest, v);

        const float a = presenceCoef;
        for (size_t j = 0; j < (size_t) numBands; ++j)
        {
            // Maps 0.08..0.35 of the strongest band onto 0..1.
            const float t = juce::jlimit (0.0f, 1.0f, (level[j] / largest - 0.08f) / 0.26999998f);
            bandPresence[j] = a * bandPresence[j] + (1.0f - a) * t;
        }
    }

    kickHold = std::max (frameKickMax, kickHold * kickHoldDecay);
    kickHoldHistory[(size_t) (framesEnded % kickHoldHistory.size())] = kickHold;
    ++framesEnded;
    frameKickMax = 0.0f;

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
    const int n = juce::jmin (numFrames, maxBlockSize);
    const float r = envelopeRelease;
    const bool presenceRuns = s.dynOn && dry != nullptr;

    // The block's largest reductions, counting the frame it starts in: a
    // block shorter than a frame shows that frame's values.
    duckDepthDb = framePos != 0 ? frameReduction : 0.0f;
    bandDuckDb = framePos != 0 ? frameBandDuck : std::array<float, numBands> {};
    if (! s.dynOn)
        kickEnvelope = 0.0f;
    if (! presenceRuns)
    {
        bandPresence.fill (1.0f);
        for (auto& h : bassBandHistory)
            h.fill (0.0f);
    }

    for (int k = 0; k < n;)
    {
        if (framePos == 0)
            beginFrame (m, group, s);

        const int len = juce::jmin (subBlockSize - framePos, n - k);

        // Side-chain activity, and the kick signal from the frame's source.
        for (int c = 0; c < m; ++c)
            frameScPeak = std::max (frameScPeak, largestMagnitude (sidechain[c] + k, len));

        if (usedSideChainFlag)
        {
            const float inv = 1.0f / (float) m;
            for (int i = k; i < k + len; ++i)
            {
                float sum = 0.0f;
                for (int c = 0; c < m; ++c)
                    sum += sidechain[c][i];
                scMono[(size_t) i] = sum * inv;
            }

            std::array<float, 8> bandsOut {};
            scBank.process<scLowPassLane> (scMono.data() + k, len, bandsOut.data(), kickLowBand.data() + k);
            for (size_t j = 0; j < (size_t) numBands; ++j)
                frameScBands[j] = std::max (frameScBands[j], bandsOut[j]);
            for (int i = k; i < k + len; ++i)
                kickDetect[(size_t) i] = std::abs (kickLowBand[(size_t) i]);
        }
        else
        {
            std::fill (kickDetect.begin() + k, kickDetect.begin() + k + len, frameGroupKick);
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
        for (int i = k; i < k + len; ++i)
        {
            frameKickMax = std::max (frameKickMax, kickDetect[(size_t) i]);
            const float x = s.dynOn ? kickDetect[(size_t) i] : 0.0f;
            kickEnvelope = x > kickEnvelope ? x : r * kickEnvelope + (1.0f - r) * x;
            frameEnvelopePeak = std::max (frameEnvelopePeak, kickEnvelope);
        }

        if (frameRunsPeaks)
            peaks.process (frames + 2 * k, len);

        k += len;
        framePos += len;
        position += (std::uint64_t) len;
        if (framePos == subBlockSize)
        {
            framePos = 0;
            endFrame (presenceRuns);
        }
    }
}
