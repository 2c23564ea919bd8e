#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <vector>

namespace reference
{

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

    /** Takes the sample rate and clears everything (analyserReset). */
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
    /** Frames taken since construction. */
    int getSpectrumFrames() const noexcept { return spectrumFrames; }
    double getGatedSum() const noexcept { return gatedSum; }
    int getGatedCount() const noexcept { return gatedCount; }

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
    int spectrumFrames = 0;

    float fs = 44100.0f;
    juce::dsp::FFT fft { fftOrder };
    juce::dsp::WindowingFunction<float> window { (size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, true };

    std::vector<float> frameA, frameB, workA, workB;
    int fillIndex = 0;
    bool sameInputs = false;

    AtomicBins spectrumIn, spectrumOut, learnWeighted, learnPower;

    std::atomic<float> maxKickLevel { 0.0f };
    std::atomic<double> harmonicRatioSum { 0.0 };
    std::atomic<int> harmonicRatioCount { 0 };
    std::atomic<int> learnFrames { 0 };
    std::atomic<int> learnCountdown { 0 };
    double gatedSum = 0.0;
    int gatedCount = 0;
    float peakFollower = 0.0f;
    int gateWindow = 512, windowCount = 0;
    float windowPeak = 0.0f;
    double windowSq = 0.0;
};
} // namespace reference
