/*
 * Turns what the analyser gathered during a Learn into results. LearnCorrelation gives the phase
 * polarity. completeBassLearn stores the gated RMS, peak kick level and per-band learned power.
 * findKickFundamental picks the learned spectrum when any Learn frames exist and the live one
 * otherwise. suggestLearnSettings derives pivot, gravity, overlap and ducking from the same data
 * plus the group's kick spectrum, and leaves the gain for the caller.
 */
#include "engine/Learn.h"

#include "engine/FilterDesign.h"

#include <cmath>

float LearnCorrelation::polarity() const noexcept
{
    // The 1e-12 keeps the division finite when either energy is zero. The energy checks also stop
    // a near-silent input from flipping polarity.
    const double corr = sumXY / (std::sqrt (sumBass2 * sumKick2) + 1.0e-12);
    return sumBass2 > 1.0e-6 && sumKick2 > 1.0e-6 && corr < -0.25 ? -1.0f : 1.0f;
}

void completeBassLearn (const SpectrumAnalyser& a, const LearnCorrelation& correlation, LearnCompletion& out) noexcept
{
    out.kind = LearnCompletion::Kind::bass;

    const int gatedCount = a.getGatedCount();
    const double gatedSum = a.getGatedSum();
    // This is the mean of the gated powers in dB, floored at -100. For example, a sum of 0.01 over
    // one frame gives sqrt 0.1, which is -20 dB.
    out.agRmsDb = gatedCount != 0 && gatedSum > 1.0e-12
                      ? (float) std::max (20.0 * std::log10 (std::sqrt (gatedSum / gatedCount)), -100.0)
                      : -100.0f;

    out.agKick = a.getMaxKickLevel();

    out.agBands.fill (0.0f);
    // Bin 0 (DC) is skipped, and bins mapped to band -1 add nothing.
    for (int m = 1; m < SpectrumAnalyser::numBins; ++m)
        if (const int band = a.levelBandOf (m); band >= 0)
            out.agBands[(size_t) band] += a.learnPowerAt (m);

    out.phasePolarity = correlation.polarity();
}

float findKickFundamental (const SpectrumAnalyser& a) noexcept
{
    if (a.getLearnFrames() > 0)
        return findKickFundamental ([&a] (int k) { return a.learnWeightedAt (k); },
                                    SpectrumAnalyser::numBins,
                                    a.getSampleRate());
    return findKickFundamental ([&a] (int k) { return a.spectrumInAt (k); },
                                SpectrumAnalyser::numBins,
                                a.getSampleRate());
}

LearnSuggestions
    suggestLearnSettings (const SpectrumAnalyser& a, const float* kickSpectrum, float kickLevelHold) noexcept
{
    LearnSuggestions s;
    const float fs = a.getSampleRate();
    const int frames = a.getLearnFrames();
    constexpr int numBins = SpectrumAnalyser::numBins;

    // Pivot: the centroid of the learned bass between 40 and 400 Hz.
    s.pivot = 100.0f;
    if (frames > 0)
    {
        double weighted = 0.0, total = 0.0;
        for (int m = 1; m < numBins; ++m)
        {
            // The pivot is the learned-power-weighted mean frequency in 40..400 Hz, clamped to
            // 40..300. It stays 100 when nothing was learned.
            const double f = (double) m * fs / SpectrumAnalyser::fftSize;
            if (f < 40.0 || f > 400.0)
                continue;
            weighted += f * a.learnWeightedAt (m);
            total += a.learnWeightedAt (m);
        }
        if (total > 1.0e-6)
            s.pivot = juce::jlimit (40.0f, 300.0f, (float) (weighted / total));
    }

    // Gravity: a pure bass tilts up, a harmonically rich one down.
    const int count = a.getHarmonicRatioCount();
    float g = 0.0f;
    if (count != 0)
    {
        const double meanRatio = a.getHarmonicRatioSum() / count;
        // Linear in the mean harmonic ratio: 1.2 gives 13, 2.1 gives -2 and 3.0 gives -17, with
        // the clamp holding values beyond those ends.
        g = juce::jlimit (-17.0f, 13.0f, (float) (13.0 - (meanRatio - 1.2) * 30.0 / 1.8));
    }

    // Overlap of bass and kick between 30 and 300 Hz.
    if (frames > 0 && kickSpectrum != nullptr)
    {
        float b = 1.0e-9f, k = 1.0e-9f;
        for (int m = 0; m < numBins; ++m)
            b = std::max (b, a.learnWeightedAt (m));
        for (int j = 0; j < 256; ++j)
            k = std::max (k, kickSpectrum[j]);

        if (b > 1.0e-8f && k > 1.0e-8f)
        {
            float h = 0.0f;
            for (int j = 0; j < 256; ++j)
            {
                // This is the centre of log bin j on the 20 Hz to 20 kHz scale. Both spectra are
                // scaled by their own maxima, and the overlap is the largest shared level,
                // min(bass, kick), between 30 and 300 Hz.
                const float centre = 20.0f * std::exp (((float) j + 0.5f) * std::log (1000.0f) / 256.0f);
                if (centre < 30.0f || centre > 300.0f)
                    continue;
                const int bin = juce::jlimit (0, numBins - 1, (int) (centre * 4096.0f / fs));
                h = std::max (h, std::min (a.learnWeightedAt (bin) / b, kickSpectrum[j] / k));
            }

            if (h >= 0.05f)
            {
                s.overlap = juce::jlimit (0.0f, 1.0f, h);
                s.overlapFound = true;
                // Stronger overlap tilts gravity up by as much as 4.
                g = juce::jlimit (-50.0f, 50.0f, g + 4.0f * s.overlap);
            }
        }
    }
    s.gravity = g;

    // Ducking, only when a kick was heard.
    const float kick = std::max (kickLevelHold, a.getMaxKickLevel());
    if (kick > 0.001f)
    {
        s.setDucking = true;
        // The threshold sits 6 dB under the loudest kick, so a kick of 0.5 gives -12 dB. With an
        // overlap of 0.5 the ratio is 3.5.
        s.dynThresh = juce::jlimit (-60.0f, 0.0f, zq2::design::gainToDb (kick) - 6.0f);
        s.scRatio = s.overlapFound ? juce::jlimit (1.0f, 10.0f, 3.0f * s.overlap + 2.0f) : 3.0f;
    }

    return s;
}
