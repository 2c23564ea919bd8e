#pragma once

#include "engine/Simd.h"

namespace ceiling
{
/** tanh as a 13/6 rational function of x, exact to a few parts in 1e7
    over the whole float range (the bound is checked exhaustively by a test);
    inputs beyond +-9 give +-1 within that bound. */
inline zq2::simd::Vec4 fastTanh (zq2::simd::Vec4 xIn) noexcept
{
    using zq2::simd::Vec4;
    const Vec4 x = Vec4::max (Vec4::min (xIn, Vec4::broadcast (9.0f)), Vec4::broadcast (-9.0f));
    const Vec4 x2 = x * x;

    Vec4 p = x2 * Vec4::broadcast (-2.76076847742355e-16f) + Vec4::broadcast (2.00018790482477e-13f);
    p = x2 * p + Vec4::broadcast (-8.60467152213735e-11f);
    p = x2 * p + Vec4::broadcast (5.12229709037114e-08f);
    p = x2 * p + Vec4::broadcast (1.48572235717979e-05f);
    p = x2 * p + Vec4::broadcast (6.37261928875436e-04f);
    p = x2 * p + Vec4::broadcast (4.89352455891786e-03f);
    p = x * p;

    Vec4 q = x2 * Vec4::broadcast (1.19825839466702e-06f) + Vec4::broadcast (1.18534705686654e-04f);
    q = x2 * q + Vec4::broadcast (2.26843463243900e-03f);
    q = x2 * q + Vec4::broadcast (4.89352518554385e-03f);
    return p / q;
}

inline float fastTanh (float x) noexcept { return fastTanh (zq2::simd::Vec4::broadcast (x)).lane (0); }
} // namespace ceiling
