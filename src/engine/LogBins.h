#pragma once

#include <array>
#include <cmath>

/** 256 logarithmic bins from 20 Hz to 20 kHz, each mapped at prepare to an
    inclusive range of FFT bins of a 4096-point transform. A spectrum is
    summarised into a bin as the largest value over its range. */
class LogBins
{
public:
    static constexpr int numLogBins = 256;
    static constexpr int numFftBins = 2048;

    void prepare (double sampleRate) noexcept
    {
        const float ratioLog = std::log (1000.0f) / (float) numLogBins;
        for (int i = 0; i < numLogBins; ++i)
        {
            const float fLo = 20.0f * std::exp ((float) i * ratioLog);
            const float fHi = 20.0f * std::exp ((float) (i + 1) * ratioLog);
            const int l = clampBin ((int) (fLo * 4096.0f / (float) sampleRate));
            const int h = std::min (std::max ((int) (fHi * 4096.0f / (float) sampleRate), l), numFftBins - 1);
            lo[(size_t) i] = l;
            hi[(size_t) i] = h;
        }
    }

    int lowBin (int i) const noexcept { return lo[(size_t) i]; }
    int highBin (int i) const noexcept { return hi[(size_t) i]; }

    /** Largest of 0 and valueAt (k) over log bin i's FFT range. */
    template <typename ValueAt>
    float summarise (int i, ValueAt&& valueAt) const noexcept
    {
        // Four running maxima side by side: one alone would wait on each
        // comparison before the next (the largest is the same in any order).
        const int first = lo[(size_t) i], last = hi[(size_t) i];
        float m0 = 0.0f, m1 = 0.0f, m2 = 0.0f, m3 = 0.0f;
        int k = first;
        for (; k + 3 <= last; k += 4)
        {
            m0 = std::max (m0, (float) valueAt (k));
            m1 = std::max (m1, (float) valueAt (k + 1));
            m2 = std::max (m2, (float) valueAt (k + 2));
            m3 = std::max (m3, (float) valueAt (k + 3));
        }
        for (; k <= last; ++k)
            m0 = std::max (m0, (float) valueAt (k));
        return std::max (std::max (m0, m1), std::max (m2, m3));
    }

private:
    static int clampBin (int k) noexcept { return std::min (std::max (k, 0), numFftBins - 1); }

    std::array<int, numLogBins> lo {}, hi {};
};
