/*
 * Splits two input streams into overlapping 4096-sample Hann frames, one frame every 1024 samples
 * once the first frame is full, and keeps one smoothed magnitude spectrum per input. While
 * learning, frames whose RMS is above -60 dB also add to Learn sums: weighted magnitudes, power,
 * harmonic ratios, and a countdown of loud audio. A separate per-window level gate gathers a gated
 * mean power. Results sit in separate relaxed atomics, so a reader may see bins taken from
 * different frames.
 */
#include "reference/SpectrumAnalyser.h"

#include "engine/FiniteGuard.h"

#include <cmath>

namespace reference
{

namespace
{
void storeRelaxed (std::atomic<float>& a, float v) noexcept { a.store (v, std::memory_order_relaxed); }
float loadRelaxed (const std::atomic<float>& a) noexcept { return a.load (std::memory_order_relaxed); }
} // namespace

// The work buffers hold 2 x fftSize floats because the JUCE frequency-only transform works on a
// buffer twice the transform size.
SpectrumAnalyser::SpectrumAnalyser()
    : frameA ((size_t) fftSize)
    , frameB ((size_t) fftSize)
    , workA ((size_t) fftSize * 2)
    , workB ((size_t) fftSize * 2)
    , spectrumIn ((size_t) numBins)
    , spectrumOut ((size_t) numBins)
    , learnWeighted ((size_t) numBins)
    , learnPower ((size_t) numBins)
{
    reset();
}

void SpectrumAnalyser::prepare (double sampleRate, int gateWindowSamples)
{
    // Clamped to at least one sample, so the window mean square never divides by zero.
    gateWindow = std::max (1, gateWindowSamples);
    fs = (float) sampleRate;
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
    // The countdown is counted in samples of loud audio. At 48 kHz it starts at 240000, and each
    // loud frame subtracts 1024, so it reaches zero after 235 loud frames.
    learnCountdown.store ((int) (fs * learnSeconds), std::memory_order_relaxed);
}

void SpectrumAnalyser::reset() noexcept
{
    // Moving the frame counter tells readers that the cleared spectra are new content.
    ++spectrumFrames; // the spectra are cleared: a new one to publish
    restartLearn();
    for (auto* bins : { &spectrumIn, &spectrumOut })
        for (auto& b : *bins)
            storeRelaxed (b, 0.0f);
    // After a reset the first frame needs a full 4096 new samples.
    fillIndex = 0;
}

float SpectrumAnalyser::learnWeightFor (float f) noexcept
{
    float w = 1.0f;
    // Examples: 40 Hz gives 0.5 on the lower ramp, 525 Hz gives 1 - 275/550 = 0.5 on the upper
    // ramp, and 100 Hz gives 1.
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
    // Searches bins 30..300 Hz. At 48 kHz the bin width is about 11.72 Hz, so the search covers
    // bins 2..25. Stop is capped at numBins - 2 so that a[k + 1] stays in range.
    const int stop = std::min ((int) (300.0 / d), numBins - 2);
    const int start = std::max ((int) (30.0 / d), 1);
    if (stop < start)
        return -1.0;

    float h = 0.0f;
    for (int m = start; m <= stop; ++m)
        h = std::max (h, a[m]);
    if (h < 1.0e-5f)
        return -1.0;

    // Only the first candidate peak is examined.
    int m = -1;
    // Takes the first local maximum above a quarter of the strongest bin, not the strongest bin
    // itself.
    for (int k = start; k <= stop; ++k)
        if (a[k] > 0.25f * h && a[k] >= a[k - 1] && a[k] >= a[k + 1])
        {
            m = k;
            break;
        }
    if (m < 0)
        return -1.0;

    // Parabolic interpolation around the peak, clamped to half a bin. For neighbours 1, 3, 2: q =
    // -3, delta = 0.5 x (-1) / (-3), about 0.17, which moves the peak toward the louder side.
    const double q = (double) a[m - 1] - 2.0 * a[m] + a[m + 1];
    const double delta =
        std::abs (q) > 1.0e-12 ? juce::jlimit (-0.5, 0.5, 0.5 * ((double) a[m - 1] - a[m + 1]) / q) : 0.0;
    const double f0 = (m + delta) * d;
    if (f0 < 25.0 || f0 > 320.0)
        return -1.0;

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

    // A centroid of 150 Hz over a 50 Hz fundamental gives a ratio of 3. Values outside 0.5..12 are
    // rejected.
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
    // With one input, both pointers match and analyseFrames transforms only once.
    if (inputB == nullptr)
        inputB = inputA;

    sameInputs = inputA == inputB;

    if (learning)
    {
        // Keeps the largest kick level seen during this Learn.
        storeRelaxed (maxKickLevel, std::max (loadRelaxed (maxKickLevel), kickLevel));

        // The level gate over whole windows counted from the reset.
        for (int i = 0; i < numSamples; ++i)
        {
            windowPeak = std::max (windowPeak, std::abs (inputA[i]));
            windowSq += (double) inputA[i] * inputA[i];
            if (++windowCount == gateWindow)
            {
                // The follower jumps up to a louder window peak, otherwise it decays 1% toward it
                // per window. A window counts when its peak is above 10% of the follower and above
                // a fixed floor.
                peakFollower = windowPeak > peakFollower ? windowPeak : 0.01f * windowPeak + 0.99f * peakFollower;
                if (windowPeak > std::max (0.1f * peakFollower, 0.000316f))
                {
                    ++gatedCount;
                    gatedSum += windowSq / gateWindow;
                }
                // Windows run across block boundaries: a partial window carries over into the next
                // call.
                windowCount = 0;
                windowPeak = 0.0f;
                windowSq = 0.0;
            }
        }
    }

    for (int i = 0; i < numSamples; ++i)
    {
        frameA[(size_t) fillIndex] = inputA[i];
        frameB[(size_t) fillIndex] = inputB[i];

        if (++fillIndex == fftSize)
        {
            analyseFrames (learning);

            // Keep the newest 3072 samples: frames overlap with a hop of 1024.
            std::copy (frameA.begin() + hopSize, frameA.end(), frameA.begin());
            std::copy (frameB.begin() + hopSize, frameB.end(), frameB.begin());
            // Keeping 3072 samples means the next frame is analysed after 1024 more samples.
            fillIndex = fftSize - hopSize;
        }
    }
}

void SpectrumAnalyser::analyseFrames (bool learning) noexcept
{
    ++spectrumFrames;
    bool loud = false;
    if (learning)
    {
        double sq = 0.0;
        for (auto x : frameA)
            sq += (double) x * x;
        // RMS of the unwindowed frame A, computed only while learning, since only Learn uses it.
        const double rms = std::sqrt (sq / fftSize);
        const double db = rms > 0.0 ? std::max (20.0 * std::log10 (rms), -100.0) : -100.0;
        loud = db > -60.0;
    }

    auto transform = [this] (const std::vector<float>& frame, std::vector<float>& work)
    {
        // The whole double-size buffer is zeroed, then the frame fills its first half.
        std::fill (work.begin(), work.end(), 0.0f);
        std::copy (frame.begin(), frame.end(), work.begin());
        window.multiplyWithWindowingTable (work.data(), (size_t) fftSize);
        fft.performFrequencyOnlyForwardTransform (work.data(), true);
    };

    transform (frameA, workA);
    // Identical inputs give identical spectra: transform once.
    const auto& magB = sameInputs ? workA : (transform (frameB, workB), workB);

    // A frame of overflowing samples reads as silence, never as NaN that the
    // smoothing would carry for ever.
    sampleguard::silenceNonFinite (workA.data(), numBins);
    if (! sameInputs)
        sampleguard::silenceNonFinite (workB.data(), numBins);

    const float scale = 1.0f / (float) fftSize;
    const bool accumulate = learning && loud;

    for (int m = 0; m < numBins; ++m)
    {
        const auto mm = (size_t) m;
        const float a = workA[mm] * scale;
        const float b = magB[mm] * scale;

        const float oldIn = loadRelaxed (spectrumIn[mm]);
        // Rising magnitudes move halfway toward the new value, falling ones keep 88% of the old
        // one. A jump from 0 to 1 gives 0.5, and a following 0 gives 0.44.
        const float cIn = a > oldIn ? 0.5f : 0.88f;
        storeRelaxed (spectrumIn[mm], (1.0f - cIn) * a + cIn * oldIn);

        const float oldOut = loadRelaxed (spectrumOut[mm]);
        const float cOut = b > oldOut ? 0.5f : 0.88f;
        storeRelaxed (spectrumOut[mm], (1.0f - cOut) * b + cOut * oldOut);

        if (accumulate)
        {
            // Frequency of bin m is m x fs / 4096.
            const float f = (float) m * fs / (float) fftSize;
            storeRelaxed (learnWeighted[mm], loadRelaxed (learnWeighted[mm]) + a * learnWeightFor (f));
            storeRelaxed (learnPower[mm], loadRelaxed (learnPower[mm]) + a * a);
        }
    }

    if (accumulate)
    {
        // The harmonic analysis reads the frame's unsmoothed magnitudes.
        for (int m = 0; m < numBins; ++m)
            workA[(size_t) m] *= scale;

        const double ratio = harmonicRatio (workA.data(), (double) fs / fftSize);
        if (ratio > 0.0)
        {
            // The mean harmonic ratio is the sum divided by the count, over frames that gave a
            // ratio.
            harmonicRatioSum.store (harmonicRatioSum.load (std::memory_order_relaxed) + ratio,
                                    std::memory_order_relaxed);
            harmonicRatioCount.fetch_add (1, std::memory_order_relaxed);
        }

        learnFrames.fetch_add (1, std::memory_order_relaxed);
        // The countdown drops only on loud learning frames, so quiet passages do not use up the
        // Learn time.
        learnCountdown.fetch_sub (hopSize, std::memory_order_relaxed);
    }
}
} // namespace reference
