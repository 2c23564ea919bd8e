/*
 * Runs the six-band bass ducker sample by sample, on a grid of 32-sample frames that carries on
 * from one block to the next. prepare sizes the per-sample buffers and the frame histories and
 * designs every filter, so it must run before process. Within process, beginFrame runs on each
 * frame's first sample: it picks the kick source, turns the previous frame's kick envelope peak
 * into a reduction and redesigns the peak filters. endFrame runs after each frame's last sample
 * and updates the side-chain hold, the band histories and the bass presence. The getters read the
 * results of the last block.
 */
#include "reference/Ducking.h"

#include "core/GroupLink.h"

namespace reference
{

using namespace zq2::design;

// A 6 dB soft knee around zero feeds a ratio factor, and the result is capped. For example, overDb
// 10 at ratio 4 gives 10 × 0.75 = 7.5 dB, while the legacy path gives 10 × 2 = 20 dB. At overDb 0
// the knee gives 3 × 0.5² = 0.75, and at ±3 it meets 0 and overDb, so the curve has no jump.
float Ducking::gainComputerDb (float overDb, float ratio, int dspVersion) noexcept
{
    const bool legacy = dspVersion < 2;
    // A ratio below 1 is raised to 1, which gives a factor of 0 and so no reduction.
    const float factor = legacy ? ratio * 0.5f : 1.0f - 1.0f / std::max (ratio, 1.0f);
    const float ceiling = legacy ? 24.0f : 18.0f;

    float o = 0.0f;
    if (overDb >= 3.0f)
        o = overDb;
    else if (overDb > -3.0f)
        o = 3.0f * ((overDb + 3.0f) / 6.0f) * ((overDb + 3.0f) / 6.0f);

    return juce::jlimit (0.0f, ceiling, o * factor);
}

// Restarts the frame grid and every state, not only the filters.
void Ducking::prepare (double newSampleRate,
                       int maximumBlockSize,
                       const std::array<float, numBands>& freqs,
                       const std::array<int, numBands>& bins)
{
    sampleRate = newSampleRate;
    maxBlockSize = juce::jmax (1, maximumBlockSize);
    bandFreqHz = freqs;
    bandBin = bins;
    kickDetect.assign ((size_t) maxBlockSize, 0.0f);
    kickLowBand.assign ((size_t) maxBlockSize, 0.0f);

    // Band levels over the last 512 samples' worth of frames at 48 kHz.
    windowFrames = juce::jlimit (1, 128, (int) std::lround (sampleRate * 512.0 / 48000.0 / frameSize));
    scBandHistory.assign ((size_t) windowFrames, {});
    bassBandHistory.assign ((size_t) windowFrames, {});

    assignFresh (scLowPass, lowPass (sampleRate, 150.0f, 0.707f));
    for (int j = 0; j < numBands; ++j)
    {
        const auto f = bandFreqHz[(size_t) j];
        assignFresh (scBandPass[(size_t) j], bandPass (sampleRate, f, 1.2f));
        assignFresh (bassBandPass[(size_t) j], bandPass (sampleRate, f, 1.2f));
        // Both channels' peak filters start at unity gain; beginFrame gives them their real
        // design.
        for (auto& p : peaks[(size_t) j])
            assignFresh (p, peak (sampleRate, 100.0f, 1.0f, 1.0f));

        // Lower bands release more slowly: 45 Hz gives 66.7 ms, while 360 Hz gives 8.3 ms, which
        // is raised to 10 ms.
        bandReleaseMs[(size_t) j] = std::max (3000.0f / f, 10.0f);
        bandPresence[(size_t) j] = 1.0f;
        bandDuckState[(size_t) j] = 0.0f;
        bandDuckApplied[(size_t) j] = -1.0f; // forces a design on the first frame
        bandWeight[(size_t) j] = 0.0f;
        bandDuckDb[(size_t) j] = 0.0f;
    }

    scHoldSeconds = 0.0f;
    kickEnvelope = 0.0f;
    lastFocusQ = -1.0f;
    duckIdleSamples = 0;
    // One second of samples without ducking stops the peak filters from running.
    duckIdleLimit = std::max ((int) sampleRate, 1);
    duckDepthDb = 0.0f;
    usedSideChainFlag = false;
    position = 0;
    framePos = 0;
    frameRunsPeaks = true;
    frameGroupKick = frameScPeak = frameEnvelopePeak = lastEnvelopePeak = 0.0f;
    frameScBands.fill (0.0f);
    frameBassBands.fill (0.0f);
}

// Clears filter memories and levels but keeps the frame grid, the position and the side-chain
// hold. A bandDuckApplied of -1 makes the next beginFrame rewrite every peak filter.
void Ducking::resetStates() noexcept
{
    scLowPass.reset();
    for (int j = 0; j < numBands; ++j)
    {
        scBandPass[(size_t) j].reset();
        bassBandPass[(size_t) j].reset();
        for (auto& p : peaks[(size_t) j])
            p.reset();
    }

    kickEnvelope = 0.0f;
    bandWeight.fill (0.0f);
    bandPresence.fill (1.0f);
    bandDuckState.fill (0.0f);
    bandDuckApplied.fill (-1.0f);
    std::fill (kickDetect.begin(), kickDetect.end(), 0.0f);
    std::fill (kickLowBand.begin(), kickLowBand.end(), 0.0f);
    frameScPeak = frameEnvelopePeak = lastEnvelopePeak = 0.0f;
    frameScBands.fill (0.0f);
    frameBassBands.fill (0.0f);
    std::fill (scBandHistory.begin(), scBandHistory.end(), std::array<float, numBands> {});
    std::fill (bassBandHistory.begin(), bassBandHistory.end(), std::array<float, numBands> {});
}

bool Ducking::statesAreFinite() const noexcept
{
    // A NaN or infinity in any summed value makes the sum non-finite, so one check covers them
    // all.
    float sum = kickEnvelope;
    for (int j = 0; j < numBands; ++j)
        sum += bandWeight[(size_t) j] + bandPresence[(size_t) j] + bandDuckState[(size_t) j];
    return std::isfinite (sum);
}

void Ducking::beginFrame (int m, GroupSource group, const Settings& s) noexcept
{
    // The side-chain is used only while its hold, which endFrame sets, is still running; otherwise
    // the group link is used when both pointers are present.
    usedSideChainFlag = m >= 1 && scHoldSeconds > 0.0f;
    std::array<float, numBands> level {};
    frameGroupKick = 0.0f;
    if (usedSideChainFlag)
    {
        for (const auto& frame : scBandHistory)
            for (int j = 0; j < numBands; ++j)
                level[(size_t) j] = std::max (level[(size_t) j], frame[(size_t) j]);
    }
    else if (group.follower != nullptr && group.slot != nullptr)
    {
        const auto& spectrum = group.follower->spectrumAt (*group.slot, position);
        for (int j = 0; j < numBands; ++j)
            level[(size_t) j] = spectrum[(size_t) bandBin[(size_t) j]];
        frameGroupKick = group.follower->kickBefore (*group.slot, position);
    }

    // Weights are relative to the loudest band. Levels {0.2, 0.4} give weights 0.5 and 1. When
    // every level is zero, the floor of 1e-9 stays below 1e-8, so every weight is 0.
    float largest = 1.0e-9f;
    for (auto v : level)
        largest = std::max (largest, v);
    for (int j = 0; j < numBands; ++j)
        bandWeight[(size_t) j] = largest > 1.0e-8f ? level[(size_t) j] / largest : 0.0f;

    float reduction = 0.0f;
    if (s.dynOn)
    {
        // Uses the previous frame's envelope peak, so the reduction lags by one frame. The 1e-5
        // keeps log10 away from zero. A peak of 0.1 is -20 dB; against a threshold of -30 dB at
        // ratio 4, that gives 7.5 dB.
        const float levelIn = lastEnvelopePeak + 1.0e-5f;
        const float levelDb = levelIn > 0.0f ? std::max (20.0f * std::log10 (levelIn), -100.0f) : -100.0f;
        reduction = gainComputerDb (levelDb - s.thresholdDb, s.ratio, s.dspVersion);
    }
    duckDepthDb = std::max (duckDepthDb, reduction);

    const bool legacy = s.dspVersion < 2;
    // A 5 ms attack applied once per frame: exp(-32 / 240) ≈ 0.875 at 48 kHz.
    const float attack = std::exp (-(float) frameSize / (float) (sampleRate * 0.005));
    bool allInactive = true;
    for (int j = 0; j < numBands; ++j)
    {
        const auto jj = (size_t) j;
        const float target = reduction * bandWeight[jj] * bandPresence[jj];
        float v = target;
        if (! legacy)
        {
            const float release = std::exp (-(float) frameSize / (bandReleaseMs[jj] * 0.001f * (float) sampleRate));
            const float c = target > bandDuckState[jj] ? attack : release;
            // A one-pole step per frame toward the target. Values under 0.01 snap to 0, so a band
            // can go fully idle. The legacy path skips this and jumps straight to the target.
            bandDuckState[jj] = target + c * (bandDuckState[jj] - target);
            if (bandDuckState[jj] < 0.01f)
                bandDuckState[jj] = 0.0f;
            v = bandDuckState[jj];
        }

        bandDuckDb[jj] = std::max (bandDuckDb[jj], v);
        const float applied = v > 0.01f ? v : 0.0f;
        // Filters are redesigned only when the applied depth or the Q changes.
        // setCoefficientsInPlace keeps each filter's memory, so the change does not click.
        if (applied != bandDuckApplied[jj] || s.focusQ != lastFocusQ)
        {
            bandDuckApplied[jj] = applied;
            const float gain = applied > 0.0f ? dbToGain (-v) : 1.0f;
            const auto d = peak (sampleRate, bandFreqHz[jj], s.focusQ, gain);
            for (auto& f : peaks[jj])
                setCoefficientsInPlace (f, d);
        }
        allInactive = allInactive && bandDuckApplied[jj] == 0.0f;
    }
    lastFocusQ = s.focusQ;

    // Counts consecutive idle frames and saturates one step past the limit, so the count cannot
    // overflow. Any active band sets it back to 0.
    duckIdleSamples = allInactive ? std::min (duckIdleSamples + frameSize, duckIdleLimit + 1) : 0;
    frameRunsPeaks = duckIdleSamples <= duckIdleLimit;
}

void Ducking::endFrame (bool presenceRuns) noexcept
{
    // A sample above the threshold anywhere in the frame restarts the 1.5 s hold; otherwise the
    // hold loses one frame's duration, 32 / 48000 s at 48 kHz.
    scHoldSeconds = frameScPeak > activityThreshold
                        ? scHoldTime
                        : std::max (0.0f, scHoldSeconds - (float) frameSize / (float) sampleRate);

    // Dropping the oldest frame and adding the newest keeps windowFrames entries, with the newest
    // at the back. While the side-chain is unused, zeros are stored, so a later switch back does
    // not use stale bands.
    scBandHistory.erase (scBandHistory.begin());
    scBandHistory.push_back (usedSideChainFlag ? frameScBands : std::array<float, numBands> {});
    bassBandHistory.erase (bassBandHistory.begin());
    bassBandHistory.push_back (frameBassBands);

    if (presenceRuns)
    {
        std::array<float, numBands> level {};
        for (const auto& frame : bassBandHistory)
            for (int j = 0; j < numBands; ++j)
                level[(size_t) j] = std::max (level[(size_t) j], frame[(size_t) j]);
        float largest = 1.0e-9f;
        for (auto v : level)
            largest = std::max (largest, v);

        // Presence follows with a 20 ms time constant, stepped once per frame.
        const float a = std::exp (-(float) frameSize / (float) (sampleRate * 0.02));
        for (int j = 0; j < numBands; ++j)
        {
            // Maps the ratio 0.08 to 0 and 0.35 to 1, linearly in between; for example, 0.215
            // gives 0.5.
            const float t = juce::jlimit (0.0f, 1.0f, (level[(size_t) j] / largest - 0.08f) / 0.26999998f);
            bandPresence[(size_t) j] = a * bandPresence[(size_t) j] + (1.0f - a) * t;
        }
    }

    lastEnvelopePeak = frameEnvelopePeak;
    frameScPeak = frameEnvelopePeak = 0.0f;
    frameScBands.fill (0.0f);
    frameBassBands.fill (0.0f);
}

// Only the first min(numSamples, maxBlockSize) samples are processed, because the kick buffers
// have maxBlockSize entries.
void Ducking::process (float* const* channels,
                       int numChannels,
                       const float* dry,
                       const float* const* sidechain,
                       int m,
                       int numSamples,
                       GroupSource group,
                       const Settings& s) noexcept
{
    const int n = juce::jmin (numSamples, maxBlockSize);
    // A 10 ms release coefficient for the kick envelope, applied per sample.
    const float r = std::exp (-1.0f / (float) (sampleRate * 0.01));
    const bool presenceRuns = s.dynOn && dry != nullptr;

    duckDepthDb = 0.0f;
    bandDuckDb.fill (0.0f);
    if (! s.dynOn)
        kickEnvelope = 0.0f;
    // Without presence measurement every band counts as fully present, and the stale bass history
    // is dropped.
    if (! presenceRuns)
    {
        bandPresence.fill (1.0f);
        std::fill (bassBandHistory.begin(), bassBandHistory.end(), std::array<float, numBands> {});
    }

    for (int i = 0; i < n; ++i)
    {
        if (framePos == 0)
            beginFrame (m, group, s);

        // The peak is taken over every side-chain channel even while the side-chain is unused,
        // because this peak is what switches it back on.
        for (int c = 0; c < m; ++c)
            frameScPeak = std::max (frameScPeak, std::abs (sidechain[c][i]));

        if (usedSideChainFlag)
        {
            float sum = 0.0f;
            for (int c = 0; c < m; ++c)
                sum += sidechain[c][i];
            // m is at least 1 here, because usedSideChainFlag requires it.
            const float mono = sum * (1.0f / (float) m);
            const float y = scLowPass.processSample (mono);
            kickLowBand[(size_t) i] = y;
            kickDetect[(size_t) i] = std::abs (y);
            for (int j = 0; j < numBands; ++j)
                frameScBands[(size_t) j] =
                    std::max (frameScBands[(size_t) j], std::abs (scBandPass[(size_t) j].processSample (mono)));
        }
        else
        {
            kickLowBand[(size_t) i] = 0.0f;
            // The group's kick value is held for the whole frame, and the low band is 0 because
            // the group supplies no waveform.
            kickDetect[(size_t) i] = frameGroupKick;
        }

        if (presenceRuns)
            for (int j = 0; j < numBands; ++j)
                frameBassBands[(size_t) j] =
                    std::max (frameBassBands[(size_t) j], std::abs (bassBandPass[(size_t) j].processSample (dry[i])));

        const float x = s.dynOn ? kickDetect[(size_t) i] : 0.0f;
        // The envelope rises to a new peak at once and falls with the 10 ms release.
        kickEnvelope = x > kickEnvelope ? x : r * kickEnvelope + (1.0f - r) * x;
        frameEnvelopePeak = std::max (frameEnvelopePeak, kickEnvelope);

        // At most two channels are filtered, because each band has one peak filter per channel.
        // Once the ducker has been idle past the limit, the filters are skipped entirely.
        if (frameRunsPeaks)
            for (int c = 0; c < juce::jmin (numChannels, 2); ++c)
            {
                float y = channels[c][i];
                for (auto& band : peaks)
                    y = band[(size_t) c].processSample (y);
                channels[c][i] = y;
            }

        ++position;
        if (++framePos == frameSize)
        {
            framePos = 0;
            endFrame (presenceRuns);
        }
    }
}
} // namespace reference
