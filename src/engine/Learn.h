#pragma once

#include "engine/AutoGain.h"
#include "engine/SpectrumAnalyser.h"

#include <array>
#include <cmath>

/** Results a completed Learn stores in the instance (and its saved state). */
struct LearnCompletion
{
    enum class Kind
    {
        none,
        bass,
        kick
    };

    Kind kind = Kind::none;

    // Bass role.
    float agRmsDb = -100.0f;
    float agKick = 0.0f;
    std::array<float, 24> agBands {};
    float phasePolarity = 1.0f;

    // What the Bass heard of the kick when its Learn completed: the held
    // kick level and the group's kick spectrum (256 log bins).
    float kickLevelHold = 0.0f;
    std::array<float, 256> kickSpectrum {};

    // Kick role.
    float detectHz = 150.0f;
};

/** Kick/bass correlation over the Learn, from the low-passed bass and the
    side-chain kick. */
struct LearnCorrelation
{
    double sumXY = 0.0, sumBass2 = 0.0, sumKick2 = 0.0;

    void clear() noexcept { sumXY = sumBass2 = sumKick2 = 0.0; }

    bool isFinite() const noexcept { return std::isfinite (sumXY + sumBass2 + sumKick2); }

    /** -1 when bass and kick clearly work against each other, else +1. */
    float polarity() const noexcept;
};

/** Fills the Bass-role results from the analyser and the correlation. */
void completeBassLearn (const SpectrumAnalyser& analyser,
                        const LearnCorrelation& correlation,
                        LearnCompletion& out) noexcept;

/** The kick's fundamental region from a spectrum of 2048 bins at rate fs:
    from the strongest bin in 20..200 Hz up to where the level falls below a
    quarter of it (at most 250 Hz); 90..250 Hz, 150 when flat or silent. */
template <typename ValueAt>
float findKickFundamental (ValueAt&& x, int numBins, float fs) noexcept
{
    if (numBins < 4 || fs <= 0.0f)
        return 150.0f;

    const int last = numBins - 1;
    const int lo = std::min (std::max ((int) (81920.0f / fs), 1), last);
    const int hi = std::min (std::max ((int) (819200.0f / fs), 1), last);
    if (lo > hi)
        return 150.0f;

    int p = lo;
    float best = 0.0f;
    for (int k = lo; k <= hi; ++k)
        if (x (k) > best)
        {
            best = x (k);
            p = k;
        }
    if (! (best > 1.0e-9f))
        return 150.0f;

    const int top = std::min (std::max ((int) (1024000.0f / fs), 1), last);
    int q = p;
    for (int k = p; k <= top && x (k) >= 0.25f * best; ++k)
        q = k;

    return std::min (std::max ((float) q * fs / 4096.0f, 90.0f), 250.0f);
}

/** The kick fundamental the analyser's Learn data points to. */
float findKickFundamental (const SpectrumAnalyser& analyser) noexcept;

/** Settings a completed Learn suggests for a Bass instance. */
struct LearnSuggestions
{
    float pivot = 100.0f;
    float gravity = 0.0f;
    float slope = 1.0f;
    bool autogain = true;
    float hpfFreq = 30.0f;
    bool hpfOn = true;
    float gain = 0.0f; // auto-gain after the changes above

    bool overlapFound = false;
    float overlap = 0.0f; // e, 0..1

    bool setDucking = false; // only when a kick was heard
    float dynThresh = 0.0f;
    float scRatio = 3.0f;
};

/** The suggestions from the analyser's Learn data, the group's kick
    spectrum (256 log bins) and the held kick level. The gain is left for the
    caller, which evaluates auto-gain with the suggested values. */
LearnSuggestions
    suggestLearnSettings (const SpectrumAnalyser& analyser, const float* kickSpectrum, float kickLevelHold) noexcept;
