#pragma once

#include "engine/RealFft.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <vector>

/** 4096-point Hann-windowed FFT with a hop of 1024 over two inputs (the
    unprocessed and the processed signal). Produces the smoothed spectra the
    editor shows and, while learning, the accumulations the Learn analysis
    needs. Everything is allocated in prepare(); process() never allocates. */
class SpectrumAnalyser
{
public:
    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder; // 4096
    static constexpr int numBins = fftSize / 2; // 2048
    static constexpr int hopSize = 1024;
    static constexpr double learnSeconds = 5.0;

    SpectrumAnalyser();

    /** Takes the sample rate and clears everything (analyserReset). The
        level gate of the Learn measures windows of gateWindowSamples. */
    void prepare (double sampleRate, int gateWindowSamples = 512);

    /** analyserReset: clears spectra and Learn accumulations, restarts the countdown. */
    /** A new Learn that leaves the spectra and the frame grid running: only
        the Learn accumulations and the countdown start again. */
    void restartLearn() noexcept;

    void reset() noexcept;

    /** One block of both inputs. Pass the same pointer twice when both
        inputs are one signal: the transform then runs once. */
    void process (const float* inputA, const float* inputB, int numSamples, bool learning, float kickLevel) noexcept;

    /** Magnitude of bin m of the smoothed spectra (published for the editor). */
    float spectrumInAt (int bin) const noexcept { return spectrumIn[(size_t) bin].load (std::memory_order_relaxed); }
    float spectrumOutAt (int bin) const noexcept { return spectrumOut[(size_t) bin].load (std::memory_order_relaxed); }

    /** Samples until the next frame is taken. */
    int samplesToNextFrame() const noexcept { return fftSize - fillIndex; }

    /** Changes whenever the spectra may have changed (a new frame, a reset). */
    juce::uint64 getSpectrumVersion() const noexcept { return spectrumVersion; }

    // Learn data, read by the audio thread at completion and by the editor after it.
    float getSampleRate() const noexcept { return fs; }
    int getLearnCountdown() const noexcept { return learnCountdown.load (std::memory_order_relaxed); }
    int getLearnFrames() const noexcept { return learnFrames.load (std::memory_order_relaxed); }
    float getMaxKickLevel() const noexcept { return maxKickLevel.load (std::memory_order_relaxed); }
    double getHarmonicRatioSum() const noexcept { return harmonicRatioSum.load (std::memory_order_relaxed); }
    int getHarmonicRatioCount() const noexcept { return harmonicRatioCount.load (std::memory_order_relaxed); }
    float learnWeightedAt (int bin) const noexcept
    {
        return learnWeighted[(size_t) bin].load (std::memory_order_relaxed);
    }
    float learnPowerAt (int bin) const noexcept { return learnPower[(size_t) bin].load (std::memory_order_relaxed); }
    double getGatedSum() const noexcept { return gatedSum; }
    int getGatedCount() const noexcept { return gatedCount; }

    /** Which of the 24 level-match bands (20 Hz to 2 kHz, logarithmic) bin
        m falls in, or -1 outside them; worked out at prepare. */
    int levelBandOf (int bin) const noexcept { return levelBands[(size_t) bin]; }

    /** Learn weight of a frequency: 0 outside 20..800 Hz, ramps in 20..60 and
        250..800 Hz, 1 in between. */
    static float learnWeightFor (float hz) noexcept;

    /** Adds the frame's harmonic ratio (centroid / fundamental) when its first
        peak in 30..300 Hz is a plausible bass fundamental. Pure helper:
        returns the ratio, or a negative value when the frame says nothing. */
    static double harmonicRatio (const float* magnitudes, double binWidth) noexcept;

private:
    using AtomicBins = std::vector<std::atomic<float>>;

    void analyseFrames (bool learning) noexcept;
    void transform (const std::vector<float>& frame, std::vector<float>& magnitudes) noexcept;

    float fs = 44100.0f;
    RealFft fft { fftOrder };
    std::vector<float> window, learnWeights;
    std::vector<int> levelBands;

    std::vector<float> frameA, frameB, magA, magB;
    int fillIndex = 0;
    bool sameInputs = false;
    bool frameBFollowsA = false; // the second frame was left behind while the inputs were one
    juce::uint64 spectrumVersion = 0;

    AtomicBins spectrumIn, spectrumOut, learnWeighted, learnPower;

    std::atomic<float> maxKickLevel { 0.0f };
    std::atomic<double> harmonicRatioSum { 0.0 };
    std::atomic<int> harmonicRatioCount { 0 };
    std::atomic<int> learnFrames { 0 };
    std::atomic<int> learnCountdown { 0 };
    double gatedSum = 0.0;
    int gatedCount = 0;
    float peakFollower = 0.0f;

    // The level gate's window, counted from the reset: the same windows at
    // every block size.
    int gateWindow = 512;
    int windowCount = 0;
    float windowPeak = 0.0f;
    double windowSq = 0.0;
};
