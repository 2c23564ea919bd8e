#include "engine/Ducking.h"

#include "core/GroupLink.h"

using namespace zq2::design;
using zq2::dsp::BiquadCoeffs;

namespace
{
float largestMagnitude (const float* x, int n) noexcept
{
    float m = 0.0f;
    for (int i = 0; i < n; ++i)
        m = std::max (m, std::abs (x[i]));
    return m;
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
    duckAttackCoef = 0.0f;
    duckCoefLength = -1;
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
    bandDuckApplied.fill (-1.0f); // redesign every band on the next sub-block
    std::fill (kickDetect.begin(), kickDetect.end(), 0.0f);
    std::fill (kickLowBand.begin(), kickLowBand.end(), 0.0f);
}

bool Ducking::statesAreFinite() const noexcept
{
    float sum = kickEnvelope;
    for (int j = 0; j < numBands; ++j)
        sum += bandWeight[(size_t) j] + bandPresence[(size_t) j] + bandDuckState[(size_t) j];
    return std::isfinite (sum);
}

void Ducking::buildKickSource (const float* const* sidechain,
                               int m,
                               int numSamples,
                               const grouplink::GroupSlot* slot,
                               bool dynOn) noexcept
{
    const int n = juce::jmin (numSamples, maxBlockSize);

    float scPeak = 0.0f;
    for (int c = 0; c < m; ++c)
        scPeak = std::max (scPeak, largestMagnitude (sidechain[c], n));

    scHoldSeconds =
        scPeak > activityThreshold ? scHoldTime : std::max (0.0f, scHoldSeconds - (float) n / (float) sampleRate);

    usedSideChainFlag = m >= 1 && scHoldSeconds > 0.0f;
    std::array<float, numBands> level {};

    if (usedSideChainFlag)
    {
        const float inv = 1.0f / (float) m;
        for (int i = 0; i < n; ++i)
        {
            float sum = 0.0f;
            for (int c = 0; c < m; ++c)
                sum += sidechain[c][i];
            scMono[(size_t) i] = sum * inv;
        }

        std::array<float, 8> peaksOut {};
        scBank.process<scLowPassLane> (scMono.data(), n, peaksOut.data(), kickLowBand.data());
        for (int i = 0; i < n; ++i)
            kickDetect[(size_t) i] = std::abs (kickLowBand[(size_t) i]);
        std::copy (peaksOut.begin(), peaksOut.begin() + numBands, level.begin());
    }
    else
    {
        const float kickPeak = slot != nullptr ? slot->kickPeak.load (std::memory_order_relaxed) : 0.0f;
        for (int j = 0; j < numBands; ++j)
            level[(size_t) j] = slot != nullptr
                                    ? slot->kickSpectrum[(size_t) bandBin[(size_t) j]].load (std::memory_order_relaxed)
                                    : 0.0f;

        std::fill (kickDetect.begin(), kickDetect.begin() + n, kickPeak);
        std::fill (kickLowBand.begin(), kickLowBand.begin() + n, 0.0f);
    }

    float largest = 1.0e-9f;
    for (auto v : level)
        largest = std::max (largest, v);
    for (int j = 0; j < numBands; ++j)
        bandWeight[(size_t) j] = largest > 1.0e-8f ? level[(size_t) j] / largest : 0.0f;

    if (! dynOn)
        kickEnvelope = 0.0f;
}

void Ducking::updateBandPresence (const float* dry, int numSamples, bool dynOn) noexcept
{
    if (! dynOn || dry == nullptr)
    {
        bandPresence.fill (1.0f);
        return;
    }

    const int n = juce::jmin (numSamples, maxBlockSize);
    std::array<float, 8> level {};
    bassBank.process (dry, n, level.data());
    float largest = 1.0e-9f;
    for (int j = 0; j < numBands; ++j)
        largest = std::max (largest, level[(size_t) j]);

    const float a = std::exp (-(float) n / (float) (sampleRate * 0.02));
    for (int j = 0; j < numBands; ++j)
    {
        // Maps 0.08..0.35 of the strongest band onto 0..1.
        const float t = juce::jlimit (0.0f, 1.0f, (level[(size_t) j] / largest - 0.08f) / 0.26999998f);
        bandPresence[(size_t) j] = a * bandPresence[(size_t) j] + (1.0f - a) * t;
    }
}

float Ducking::getKickDetectPeak (int numSamples) const noexcept
{
    return largestMagnitude (kickDetect.data(), juce::jmin (numSamples, maxBlockSize));
}

void Ducking::process (float* frames, int numFrames, const Settings& s) noexcept
{
    const int n = juce::jmin (numFrames, maxBlockSize);
    const bool legacy = s.dspVersion < 2;
    const float r = std::exp (-1.0f / (float) (sampleRate * 0.01));

    duckDepthDb = 0.0f;
    bandDuckDb.fill (0.0f);

    forEachSubBlock (
        n,
        [&] (int k, int len)
        {
            // Envelope with instant attack and a 10 ms release.
            float peakLevel = 0.0f;
            for (int i = 0; i < len; ++i)
            {
                const float x = s.dynOn ? kickDetect[(size_t) (k + i)] : 0.0f;
                kickEnvelope = x > kickEnvelope ? x : r * kickEnvelope + (1.0f - r) * x;
                peakLevel = std::max (peakLevel, kickEnvelope);
            }

            float reduction = 0.0f;
            if (s.dynOn)
            {
                const float level = peakLevel + 1.0e-5f;
                const float levelDb = level > 0.0f ? std::max (20.0f * std::log10 (level), -100.0f) : -100.0f;
                reduction = gainComputerDb (levelDb - s.thresholdDb, s.ratio, s.dspVersion);
            }
            duckDepthDb = std::max (duckDepthDb, reduction);

            if (! legacy && len != duckCoefLength)
            {
                for (int j = 0; j < numBands; ++j)
                    bandReleaseCoef[(size_t) j] =
                        std::exp (-(float) len / (bandReleaseMs[(size_t) j] * 0.001f * (float) sampleRate));
                duckAttackCoef = std::exp (-(float) len / (float) (sampleRate * 0.005));
                duckCoefLength = len;
            }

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
            // cannot overflow the counter.
            duckIdleSamples = allInactive ? std::min (duckIdleSamples + len, duckIdleLimit + 1) : 0;

            // After a second at unity gain the peak filters are skipped.
            if (duckIdleSamples <= duckIdleLimit)
                peaks.process (frames + 2 * k, len);
        });
}
