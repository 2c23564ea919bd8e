/*
 * Gives one four-lane float vector with a single interface and two bodies, chosen at compile time
 * by ZQ2_HAS_SSE2: SSE2 intrinsics, or a plain four-float array whose operators apply the scalar
 * operation to each lane through map. Callers write lane-wise arithmetic, pair loads of one
 * interleaved stereo frame, lane moves and selects once, and either body serves. largestMagnitude
 * shows the usual pattern: a vector loop over whole groups of four, a horizontal reduction with
 * maxLane, then a scalar loop over the remaining samples.
 */
#pragma once

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
// MSVC does not define __SSE2__, so its x64 target is detected by _M_X64 or _M_AMD64, where SSE2
// is always present.
#define ZQ2_HAS_SSE2 1
#else
#define ZQ2_HAS_SSE2 0
#endif

/** Four floats processed together: SSE2 (the x86-64 baseline) where the
    compiler has it, plain arrays elsewhere. Only plain multiplies, adds and
    subtracts: no fused multiply-add, so every lane rounds exactly as scalar
    code written in the same order would. */
namespace zq2::simd
{
#if ZQ2_HAS_SSE2
struct Vec4
{
    // The whole value lives in one SSE register; lane 0 is the lowest float.
    __m128 v;

    static Vec4 zero() noexcept { return { _mm_setzero_ps() }; }
    static Vec4 broadcast (float x) noexcept { return { _mm_set1_ps (x) }; }
    static Vec4 set (float a, float b, float c, float d) noexcept { return { _mm_setr_ps (a, b, c, d) }; }
    // Unaligned load and store: p needs no 16-byte alignment.
    static Vec4 load (const float* p) noexcept { return { _mm_loadu_ps (p) }; }
    void store (float* p) const noexcept { _mm_storeu_ps (p, v); }

    /** Two floats into lanes 0 and 1 (lanes 2 and 3 zero), and back. */
    static Vec4 loadPair (const float* p) noexcept
    {
        // Only the low 64 bits are read from p, so two floats past a frame are never touched; the
        // upper lanes come from the zeroed register.
        return { _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (p)) };
    }
    // Writes only lanes 0 and 1, leaving p[2] and p[3] alone.
    void storePair (float* p) const noexcept { _mm_storel_pi (reinterpret_cast<__m64*> (p), v); }

    /** (a0, a1, a0, a1) and (a2, a3, a2, a3). */
    static Vec4 lowPairTwice (Vec4 a) noexcept { return { _mm_movelh_ps (a.v, a.v) }; }
    // movehl of a with itself moves lanes 2 and 3 down, giving (a2, a3, a2, a3).
    static Vec4 highPairTwice (Vec4 a) noexcept { return { _mm_movehl_ps (a.v, a.v) }; }

    friend Vec4 operator+ (Vec4 a, Vec4 b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend Vec4 operator- (Vec4 a, Vec4 b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    friend Vec4 operator* (Vec4 a, Vec4 b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }

    /** max (a, b); where either is NaN the result is b. */
    static Vec4 max (Vec4 a, Vec4 b) noexcept { return { _mm_max_ps (a.v, b.v) }; }
    static Vec4 min (Vec4 a, Vec4 b) noexcept { return { _mm_min_ps (a.v, b.v) }; }
    // -0.0f has only the sign bit set, so andnot clears that bit and keeps every other bit, which
    // also turns -0.0 into +0.0.
    static Vec4 abs (Vec4 a) noexcept { return { _mm_andnot_ps (_mm_set1_ps (-0.0f), a.v) }; }
    friend Vec4 operator/ (Vec4 a, Vec4 b) noexcept { return { _mm_div_ps (a.v, b.v) }; }

    /** The sign bit of a on the magnitude of b. */
    static Vec4 copySign (Vec4 magnitude, Vec4 sign) noexcept
    {
        const __m128 signBit = _mm_set1_ps (-0.0f);
        // The magnitude's bits without the sign, ORed with the sign bit alone of the second
        // argument.
        return { _mm_or_ps (_mm_andnot_ps (signBit, magnitude.v), _mm_and_ps (signBit, sign.v)) };
    }

    /** Lane by lane: a > b ? ifTrue : ifFalse. */
    static Vec4 selectGreater (Vec4 a, Vec4 b, Vec4 ifTrue, Vec4 ifFalse) noexcept
    {
        // The mask is all ones where a > b and all zeros elsewhere; a NaN lane compares false and
        // takes ifFalse.
        const __m128 mask = _mm_cmpgt_ps (a.v, b.v);
        return { _mm_or_ps (_mm_and_ps (mask, ifTrue.v), _mm_andnot_ps (mask, ifFalse.v)) };
    }

    /** Lanes 0 and 1 of a, lanes 2 and 3 of b. */
    static Vec4 lowFromAHighFromB (Vec4 a, Vec4 b) noexcept
    {
        // _MM_SHUFFLE (3, 2, 1, 0) takes indices 0 and 1 from a for the low lanes and indices 2
        // and 3 from b for the high lanes.
        return { _mm_shuffle_ps (a.v, b.v, _MM_SHUFFLE (3, 2, 1, 0)) };
    }

    float maxLane() const noexcept
    {
        // First max of lanes (0, 2) and (1, 3), then max of those two results in lane 0, which is
        // returned.
        const __m128 m = _mm_max_ps (v, _mm_movehl_ps (v, v));
        return _mm_cvtss_f32 (_mm_max_ss (m, _mm_shuffle_ps (m, m, 1)));
    }

    float lane (int i) const noexcept
    {
        // _mm_store_ps needs 16-byte alignment, hence the alignas on the buffer.
        alignas (16) float x[4];
        _mm_store_ps (x, v);
        return x[i];
    }
};
#else
// The fallback keeps the same member names and semantics, so code using Vec4 compiles on both
// bodies unchanged.
struct Vec4
{
    float v[4];

    static Vec4 zero() noexcept { return { { 0.0f, 0.0f, 0.0f, 0.0f } }; }
    static Vec4 broadcast (float x) noexcept { return { { x, x, x, x } }; }
    static Vec4 set (float a, float b, float c, float d) noexcept { return { { a, b, c, d } }; }
    static Vec4 load (const float* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
    void store (float* p) const noexcept { std::copy (v, v + 4, p); }

    static Vec4 loadPair (const float* p) noexcept { return { { p[0], p[1], 0.0f, 0.0f } }; }
    void storePair (float* p) const noexcept
    {
        p[0] = v[0];
        p[1] = v[1];
    }
    static Vec4 lowPairTwice (Vec4 a) noexcept { return { { a.v[0], a.v[1], a.v[0], a.v[1] } }; }
    static Vec4 highPairTwice (Vec4 a) noexcept { return { { a.v[2], a.v[3], a.v[2], a.v[3] } }; }

    // Applies op lane by lane; unary operations pass the same vector twice and ignore the second
    // argument.
    template <typename Op>
    static Vec4 map (Vec4 a, Vec4 b, Op op) noexcept
    {
        return { { op (a.v[0], b.v[0]), op (a.v[1], b.v[1]), op (a.v[2], b.v[2]), op (a.v[3], b.v[3]) } };
    }

    friend Vec4 operator+ (Vec4 a, Vec4 b) noexcept
    {
        return map (a, b, [] (float x, float y) { return x + y; });
    }
    friend Vec4 operator- (Vec4 a, Vec4 b) noexcept
    {
        return map (a, b, [] (float x, float y) { return x - y; });
    }
    friend Vec4 operator* (Vec4 a, Vec4 b) noexcept
    {
        return map (a, b, [] (float x, float y) { return x * y; });
    }

    static Vec4 max (Vec4 a, Vec4 b) noexcept
    {
        // x > y ? x : y returns y when either is NaN, which matches _mm_max_ps in the SSE body.
        return map (a, b, [] (float x, float y) { return x > y ? x : y; });
    }
    static Vec4 min (Vec4 a, Vec4 b) noexcept
    {
        return map (a, b, [] (float x, float y) { return x < y ? x : y; });
    }
    static Vec4 abs (Vec4 a) noexcept
    {
        return map (a, a, [] (float x, float) { return std::abs (x); });
    }
    friend Vec4 operator/ (Vec4 a, Vec4 b) noexcept
    {
        return map (a, b, [] (float x, float y) { return x / y; });
    }

    static Vec4 copySign (Vec4 magnitude, Vec4 sign) noexcept
    {
        return map (magnitude, sign, [] (float x, float y) { return std::copysign (x, y); });
    }

    static Vec4 selectGreater (Vec4 a, Vec4 b, Vec4 ifTrue, Vec4 ifFalse) noexcept
    {
        Vec4 r;
        for (int i = 0; i < 4; ++i)
            r.v[i] = a.v[i] > b.v[i] ? ifTrue.v[i] : ifFalse.v[i];
        return r;
    }

    static Vec4 lowFromAHighFromB (Vec4 a, Vec4 b) noexcept { return { { a.v[0], a.v[1], b.v[2], b.v[3] } }; }

    // Unlike the vector max, std::max here returns its first argument when a comparison involves
    // NaN.
    float maxLane() const noexcept { return std::max (std::max (v[0], v[1]), std::max (v[2], v[3])); }

    float lane (int i) const noexcept { return v[i]; }
};
#endif

/** The largest |x[i]| of n samples (0 for none); NaN samples are passed over. */
inline float largestMagnitude (const float* x, int n) noexcept
{
    // Starting from zero makes n = 0 return 0, and since every candidate is an absolute value zero
    // never wins wrongly.
    Vec4 m = Vec4::zero();
    int i = 0;
    for (; i + 4 <= n; i += 4)
        m = Vec4::max (Vec4::abs (Vec4::load (x + i)), m);
    float peak = m.maxLane();
    // Samples left after the last whole group of four, e.g. for n = 6 the vector loop covers 0..3
    // and this loop 4 and 5.
    for (; i < n; ++i)
        peak = std::max (peak, std::abs (x[i]));
    return peak;
}
} // namespace zq2::simd
