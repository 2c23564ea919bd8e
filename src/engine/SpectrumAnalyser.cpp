/*
 * Collects two input streams into overlapping 4096-sample frames and, each time a frame fills,
 * windows and transforms them, smooths the magnitudes into the published spectra and, while
 * learning, adds to the Learn totals. process drives everything: it runs the Learn level gate on
 * the first input, brings the second frame back in step when the inputs part, copies samples in,
 * calls analyseFrames at each full frame and then shifts by the hop. Per-bin results and Learn
 * counters are relaxed atomics; the gate totals and frame buffers are plain members. prepare sets
 * the rate-dependent tables and is already called by the constructor.
 */
#include "engine/SpectrumAnalyser.h"

#include "engine/FiniteGuard.h"

#include <cmath>

namespace
{
void storeRelaxed (std::atomic<float>& a, float v) noexcept { a.store (v, std::memory_order_relaxed); }
float loadRelaxed (const std::atomic<float>& a) noexcept { return a.load (std::memory_order_relaxed); }

/** Sum of x^2 in double precision, in four interleaved partial sums so the
    additions do not wait on one another. */
double sumOfSquares (const float* x, int n) noexcept
{
    // Four partial sums; the tail adds into s[0] and the final pairing order is fixed, so a given
    // frame always gives the same bits.
    double s[4] = {};
    int i = 0;
    for (; i + 4 <= n; i += 4)
        for (int k = 0; k < 4; ++k)
            s[k] += (double) x[i + k] * x[i + k];
    for (; i < n; ++i)
        s[0] += (double) x[i] * x[i];
    return (s[0] + s[1]) + (s[2] + s[3]);
}
} // namespace

SpectrumAnalyser::SpectrumAnalyser()
    : frameA ((size_t) fftSize)
    , frameB ((size_t) fftSize)
    , magA ((size_t) numBins)
    , magB ((size_t) numBins)
    , spectrumIn ((size_t) numBins)
    , spectrumOut ((size_t) numBins)
    , learnWeighted ((size_t) numBins)
    , learnPower ((size_t) numBins)
{
    window.resize ((size_t) fftSize);
    // Periodic-free Hann table of fftSize points, normalised, built once and multiplied into each
    // frame in transform.
    juce::dsp::WindowingFunction<float>::fillWindowingTables (window.data(),
                                                              (size_t) fftSize,
                                                              juce::dsp::WindowingFunction<float>::hann,
                                                              true);
    learnWeights.resize ((size_t) numBins);
    levelBands.resize ((size_t) numBins);
    // Runs prepare with the default 44100 Hz and a 512-sample gate window, so the analyser is
    // usable before the host calls prepare.
    prepare (fs);
}

void SpectrumAnalyser::prepare (double sampleRate, int gateWindowSamples)
{
    fs = (float) sampleRate;
    gateWindow = std::max (1, gateWindowSamples);
    for (int m = 0; m < numBins; ++m)
    {
        // Centre frequency of bin m: at 48000 Hz bin 10 is 10 * 48000 / 4096, about 117.2 Hz.
        const float f = (float) m * fs / (float) fftSize;
        learnWeights[(size_t) m] = learnWeightFor (f);
        // 24 log-spaced bands from 20 Hz to 2 kHz: 200 Hz gives 24 * ln 10 / ln 100 = 12, and 2
        // kHz would give 24, clamped to 23.
        levelBands[(size_t) m] = f < 20.0f || f >= 2000.0f
                                     ? -1
                                     : juce::jlimit (0, 23, (int) (24.0f * std::log (f / 20.0f) / std::log (100.0f)));
    }
    reset();
}

void SpectrumAnalyser::restartLearn() noexcept
{
    for (auto* bins : { &learnWeighted, &learnPower })
        for (auto& b : *bins)
            storeRelaxed (b, 0.0f);

    harmonicRatioSum.store (0.0, std::memory_order_relaxed);
    harmonicRatioCount.store (0, std::memory_order_relaxed);
    learnFrames.store (0, std::memory_order_relaxed);
    storeRelaxed (maxKickLevel, 0.0f);
    gatedSum = 0.0;
    gatedCount = 0;
    peakFollower = 0.0f;
    windowCount = 0;
    windowPeak = 0.0f;
    windowSq = 0.0;
    // At 48000 Hz this is 240000 samples, taken down by one hop for each loud frame that is
    // accumulated.
    learnCountdown.store ((int) (fs * learnSeconds), std::memory_order_relaxed);
}

void SpectrumAnalyser::reset() noexcept
{
    restartLearn();
    for (auto* bins : { &spectrumIn, &spectrumOut })
        for (auto& b : *bins)
            storeRelaxed (b, 0.0f);
    fillIndex = 0;
    // Lets readers of getSpectrumVersion see the cleared spectra as a change.
    ++spectrumVersion;
}

float SpectrumAnalyser::learnWeightFor (float f) noexcept
{
    // For example 40 Hz gives (40 - 20) / 40 = 0.5 and 525 Hz gives 1 - 275 / 550 = 0.5.
    float w = 1.0f;
    if (f < 20.0f || f > 800.0f)
        w = 0.0f;
    else if (f < 60.0f)
        w = (f - 20.0f) / 40.0f;
    else if (f > 250.0f)
        w = 1.0f - (f - 250.0f) / 550.0f;
    return juce::jlimit (0.0f, 1.0f, w);
}

double SpectrumAnalyser::harmonicRatio (const float* a, double d) noexcept
{
    // With d = 48000 / 4096, about 11.72 Hz, this searches bins 2 to 25; the limits keep a[k - 1]
    // and a[k + 1] inside the array.
    const int stop = std::min ((int) (300.0 / d), numBins - 2);
    const int start = std::max ((int) (30.0 / d), 1);
    if (stop < start)
        return -1.0;

    float h = 0.0f;
    for (int m = start; m <= stop; ++m)
        h = std::max (h, a[m]);
    // A frame with no magnitude in the search range gives no ratio.
    if (h < 1.0e-5f)
        return -1.0;

    // Only the first candidate peak is examined.
    int m = -1;
    // A candidate must be a local maximum above a quarter of the range's largest magnitude; the
    // lowest such bin wins.
    for (int k = start; k <= stop; ++k)
        if (a[k] > 0.25f * h && a[k] >= a[k - 1] && a[k] >= a[k + 1])
        {
            m = k;
            break;
        }
    if (m < 0)
        return -1.0;

    // Parabolic interpolation through the peak and its neighbours, with the offset clamped to half
    // a bin; a flat top gives offset 0.
    const double q = (double) a[m - 1] - 2.0 * a[m] + a[m + 1];
    const double delta =
        std::abs (q) > 1.0e-12 ? juce::jlimit (-0.5, 0.5, 0.5 * ((double) a[m - 1] - a[m + 1]) / q) : 0.0;
    const double f0 = (m + delta) * d;
    if (f0 < 25.0 || f0 > 320.0)
        return -1.0;

    // The centroid is taken from half the fundamental up to ten times it, clipped to the bins that
    // exist.
    const int lo = std::max ((int) (0.5 * f0 / d), 1);
    const int hi = std::min ((int) (10.0 * f0 / d), numBins - 1);
    if (hi < lo)
        return -1.0;

    double weighted = 0.0, total = 0.0;
    for (int k = lo; k <= hi; ++k)
    {
        weighted += k * d * a[k];
        total += a[k];
    }
    if (total <= 1.0e-9)
        return -1.0;

    // Ratio of the spectral centroid to the fundamental, kept only within 0.5 to 12.
    const double ratio = (weighted / total) / f0;
    return ratio >= 0.5 && ratio <= 12.0 ? ratio : -1.0;
}

void SpectrumAnalyser::process (const float* inputA,
                                const float* inputB,
                                int numSamples,
                                bool learning,
                                float kickLevel) noexcept
{
    if (inputA == nullptr || numSamples <= 0)
        return;
    // A missing second input is treated as the same signal, which also sets sameInputs.
    if (inputB == nullptr)
        inputB = inputA;

    sameInputs = inputA == inputB;

    if (learning)
    {
        storeRelaxed (maxKickLevel, std::max (loadRelaxed (maxKickLevel), kickLevel));

        // The gate looks at whole windows of the input: a window's peak
        // against a follower of the windows' peaks, its mean square summed.
        for (int done = 0; done < numSamples;)
        {
            // Chunks end at window boundaries: with a 512 window, 300 samples already in and a
            // 480-sample block, the chunks are 212 then 268.
            const int chunk = std::min (numSamples - done, gateWindow - windowCount);
            // One sum in sample order: the same value however the input is cut.
            for (int i = done; i < done + chunk; ++i)
            {
                windowPeak = std::max (windowPeak, std::abs (inputA[i]));
                windowSq += (double) inputA[i] * inputA[i];
            }
            windowCount += chunk;
            done += chunk;

            if (windowCount == gateWindow)
            {
                // The follower jumps up to a louder window at once and falls toward quieter ones
                // by 1% of the gap per window.
                peakFollower = windowPeak > peakFollower ? windowPeak : 0.01f * windowPeak + 0.99f * peakFollower;
                // A window counts only when its peak exceeds a tenth of the follower and a fixed
                // floor, so quiet tails between hits are left out.
                if (windowPeak > std::max (0.1f * peakFollower, 0.000316f))
                {
                    ++gatedCount;
                    // Adds the window's mean square; getGatedSum and getGatedCount give the gated
                    // mean square over the Learn.
                    gatedSum += windowSq / gateWindow;
                }
                windowCount = 0;
                windowPeak = 0.0f;
                windowSq = 0.0;
            }
        }
    }

    // While both inputs are one (a Kick), the second frame is not kept: it
    // would be a copy of the first, which it takes again when they part.
    if (! sameInputs && frameBFollowsA)
        std::copy (frameA.begin(), frameA.begin() + fillIndex, frameB.begin());
    frameBFollowsA = sameInputs;

    for (int done = 0; done < numSamples;)
    {
        // A chunk never runs past the end of the frame, so a long block can complete several
        // frames.
        const int chunk = std::min (numSamples - done, fftSize - fillIndex);
        std::copy (inputA + done, inputA + done + chunk, frameA.begin() + fillIndex);
        if (! sameInputs)
            std::copy (inputB + done, inputB + done + chunk, frameB.begin() + fillIndex);
        fillIndex += chunk;
        done += chunk;

        if (fillIndex == fftSize)
        {
            analyseFrames (learning);

            // Keep the newest 3072 samples: frames overlap with a hop of 1024.
            std::copy (frameA.begin() + hopSize, frameA.end(), frameA.begin());
            if (! sameInputs)
                std::copy (frameB.begin() + hopSize, frameB.end(), frameB.begin());
            // 3072 samples remain, so the next frame completes after one more hop of 1024.
            fillIndex = fftSize - hopSize;
        }
    }
}

void SpectrumAnalyser::transform (const std::vector<float>& frame, std::vector<float>& magnitudes) noexcept
{
    // The windowed frame goes into the FFT's own buffer, which the transform may overwrite, so the
    // stored frame stays intact for the overlap.
    float* in = fft.input();
    for (int i = 0; i < fftSize; ++i)
        in[i] = frame[(size_t) i] * window[(size_t) i];
    fft.magnitudes (magnitudes.data());
}

void SpectrumAnalyser::analyseFrames (bool learning) noexcept
{
    bool loud = false;
    if (learning)
    {
        // Loudness is judged on the raw first-input frame: an rms of 0.001 is exactly -60 dB and
        // is not loud, since the test is strictly greater.
        const double sq = sumOfSquares (frameA.data(), fftSize);
        const double rms = std::sqrt (sq / fftSize);
        const double db = rms > 0.0 ? std::max (20.0 * std::log10 (rms), -100.0) : -100.0;
        loud = db > -60.0;
    }

    transform (frameA, magA);
    // Identical inputs give identical spectra: transform once.
    if (! sameInputs)
        transform (frameB, magB);
    // With one signal, b refers to magA, so the output side reads the same magnitudes.
    const auto& b = sameInputs ? magA : magB;

    // A frame of overflowing samples reads as silence, never as NaN that the
    // smoothing would carry for ever.
    sampleguard::silenceNonFinite (magA.data(), numBins);
    if (! sameInputs)
        sampleguard::silenceNonFinite (magB.data(), numBins);
    // Bumped on every frame, whether or not any bin changed.
    ++spectrumVersion;

    // Dividing by fftSize puts the magnitudes on a scale independent of frame length.
    const float scale = 1.0f / (float) fftSize;
    const bool accumulate = learning && loud;

    for (int m = 0; m < numBins; ++m)
    {
        const auto mm = (size_t) m;
        const float a = magA[mm] * scale;
        const float bm = b[mm] * scale;

        const float oldIn = loadRelaxed (spectrumIn[mm]);
        // Rises fast and falls slowly per frame: from 0 a magnitude of 1 gives 0.5, and a
        // following 0 gives 0.44.
        const float cIn = a > oldIn ? 0.5f : 0.88f;
        const float in = (1.0f - cIn) * a + cIn * oldIn;
        storeRelaxed (spectrumIn[mm], in);

        if (sameInputs)
        {
            storeRelaxed (spectrumOut[mm], in); // one signal: the output shows what the input does
        }
        else
        {
            const float oldOut = loadRelaxed (spectrumOut[mm]);
            const float cOut = bm > oldOut ? 0.5f : 0.88f;
            storeRelaxed (spectrumOut[mm], (1.0f - cOut) * bm + cOut * oldOut);
        }

        if (accumulate)
        {
            // Learn sums use the frame's unsmoothed magnitudes, weighted toward the bass for
            // learnWeighted and squared for learnPower.
            storeRelaxed (learnWeighted[mm], loadRelaxed (learnWeighted[mm]) + a * learnWeights[mm]);
            storeRelaxed (learnPower[mm], loadRelaxed (learnPower[mm]) + a * a);
        }
    }

    if (accumulate)
    {
        // The harmonic analysis reads the frame's unsmoothed magnitudes.
        for (int m = 0; m < numBins; ++m)
            magA[(size_t) m] *= scale;

        const double ratio = harmonicRatio (magA.data(), (double) fs / fftSize);
        if (ratio > 0.0)
        {
            harmonicRatioSum.store (harmonicRatioSum.load (std::memory_order_relaxed) + ratio,
                                    std::memory_order_relaxed);
            harmonicRatioCount.fetch_add (1, std::memory_order_relaxed);
        }

        learnFrames.fetch_add (1, std::memory_order_relaxed);
        // Only loud frames count toward the Learn countdown, so quiet passages lengthen the Learn.
        learnCountdown.fetch_sub (hopSize, std::memory_order_relaxed);
    }
}
