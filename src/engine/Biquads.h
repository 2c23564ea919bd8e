#pragma once

#include "engine/FilterDesign.h"
#include "engine/Simd.h"

#include <array>

/** Second-order sections in transposed direct form II, computed in the same
    order as the framework's filters so that both give the same samples:
        y = b0 x + s1;   s1 = (b1 x - a1 y) + s2;   s2 = b2 x - a2 y.
    Stereo audio is processed interleaved (left, right, left, right, ...) with
    both channels in the lanes of one register. */
namespace zq2::dsp
{
using simd::Vec4;

/** Normalised coefficients of one section (a0 divided out as the framework does). */
struct BiquadCoeffs
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;

    static BiquadCoeffs fromDesign (const design::Design& d) noexcept
    {
        const float inv = std::abs (d[3]) > 1.0e-12f ? 1.0f / d[3] : 1.0f;
        return { d[0] * inv, d[1] * inv, d[2] * inv, d[4] * inv, d[5] * inv };
    }
};

/** One mono section. */
struct Biquad
{
    BiquadCoeffs c;
    float s1 = 0.0f, s2 = 0.0f;

    void reset() noexcept { s1 = s2 = 0.0f; }

    float process (float x) noexcept
    {
        const float y = c.b0 * x + s1;
        s1 = (x * c.b1) - (y * c.a1) + s2;
        s2 = (x * c.b2) - (y * c.a2);
        return y;
    }
};

/** Coefficients and state of one section in vector form: lanes run
    separate channels (or separate filters) side by side. */
struct VecSection
{
    Vec4 b0 = Vec4::broadcast (1.0f), b1 = Vec4::zero(), b2 = Vec4::zero(), a1 = Vec4::zero(), a2 = Vec4::zero();
    Vec4 s1 = Vec4::zero(), s2 = Vec4::zero();

    void reset() noexcept { s1 = s2 = Vec4::zero(); }

    void setAll (const BiquadCoeffs& c) noexcept
    {
        b0 = Vec4::broadcast (c.b0);
        b1 = Vec4::broadcast (c.b1);
        b2 = Vec4::broadcast (c.b2);
        a1 = Vec4::broadcast (c.a1);
        a2 = Vec4::broadcast (c.a2);
    }

    void setLanes (const std::array<BiquadCoeffs, 4>& c) noexcept
    {
        b0 = Vec4::set (c[0].b0, c[1].b0, c[2].b0, c[3].b0);
        b1 = Vec4::set (c[0].b1, c[1].b1, c[2].b1, c[3].b1);
        b2 = Vec4::set (c[0].b2, c[1].b2, c[2].b2, c[3].b2);
        a1 = Vec4::set (c[0].a1, c[1].a1, c[2].a1, c[3].a1);
        a2 = Vec4::set (c[0].a2, c[1].a2, c[2].a2, c[3].a2);
    }

    /** Clears state values of magnitude 1e-8 or less (and NaN), as the
        framework's filters do at the end of every block. */
    void snapToZero() noexcept
    {
        const Vec4 tiny = Vec4::broadcast (1.0e-8f);
        s1 = Vec4::selectGreater (Vec4::abs (s1), tiny, s1, Vec4::zero());
        s2 = Vec4::selectGreater (Vec4::abs (s2), tiny, s2, Vec4::zero());
    }

    Vec4 process (Vec4 x) noexcept
    {
        const Vec4 y = b0 * x + s1;
        s1 = (x * b1) - (y * a1) + s2;
        s2 = (x * b2) - (y * a2);
        return y;
    }
};

/** N sections in series on interleaved stereo (mono: right lane unused). */
template <int N>
class StereoCascade
{
public:
    void reset() noexcept
    {
        for (auto& s : sections)
            s.reset();
    }

    void setSection (int k, const BiquadCoeffs& c) noexcept { sections[(size_t) k].setAll (c); }

    /** Filters numFrames interleaved frames in place; with SnapAtEnd, tiny
        states are cleared afterwards (see VecSection::snapToZero). */
    template <bool SnapAtEnd = false>
    void process (float* interleaved, int numFrames) noexcept
    {
        auto local = sections; // in registers for the loop
        for (int i = 0; i < numFrames; ++i)
        {
            Vec4 x = Vec4::loadPair (interleaved + 2 * i);
            for (auto& s : local)
                x = s.process (x);
            x.storePair (interleaved + 2 * i);
        }
        if constexpr (SnapAtEnd)
            for (auto& s : local)
                s.snapToZero();
        sections = local;
    }

    /** Lane 0 or 1 state, for tests. */
    float state (int section, int which, int lane) const noexcept
    {
        const auto& s = sections[(size_t) section];
        return (which == 0 ? s.s1 : s.s2).lane (lane);
    }

private:
    std::array<VecSection, (size_t) N> sections {};
};

/** Up to eight different filters run on one mono signal, each lane its own
    section. Reports the largest |output| of every lane. */
class FilterBank8
{
public:
    void reset() noexcept
    {
        lo.reset();
        hi.reset();
    }

    void setFilter (int lane, const BiquadCoeffs& c) noexcept
    {
        coeffs[(size_t) lane] = c;
        lo.setLanes ({ coeffs[0], coeffs[1], coeffs[2], coeffs[3] });
        hi.setLanes ({ coeffs[4], coeffs[5], coeffs[6], coeffs[7] });
    }

    /** Runs numSamples of x through every filter. peaks receives the largest
        |output| per lane, NaN where a lane's state went NaN; with a TapLane,
        tap receives that lane's output. */
    template <int TapLane = -1>
    void process (const float* x, int numSamples, float* peaks, float* tap = nullptr) noexcept
    {
        Vec4 m0 = Vec4::zero(), m1 = Vec4::zero(), last0 = Vec4::zero(), last1 = Vec4::zero();
        auto a = lo, b = hi;

        for (int i = 0; i < numSamples; ++i)
        {
            const Vec4 in = Vec4::broadcast (x[i]);
            last0 = a.process (in);
            last1 = b.process (in);
            m0 = Vec4::max (m0, Vec4::abs (last0));
            m1 = Vec4::max (m1, Vec4::abs (last1));
            if constexpr (TapLane >= 0)
                tap[i] = (TapLane >= 4 ? last1 : last0).lane (TapLane & 3);
        }
        lo = a;
        hi = b;

        // The maximum drops NaN; adding 0 x the last output brings it back.
        (m0 + Vec4::zero() * last0).store (peaks);
        (m1 + Vec4::zero() * last1).store (peaks + 4);
    }

private:
    std::array<BiquadCoeffs, 8> coeffs {};
    VecSection lo, hi;
};
} // namespace zq2::dsp
