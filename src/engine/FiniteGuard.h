#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

/** Guards against infinities and NaNs, which a host can hand us in its
    buffers and which would otherwise stick in every recursive filter. */
namespace sampleguard
{
/** True when no sample is infinite or NaN. Branch-free over the exponent
    bits, so the compiler vectorises it: a pass costs a fraction of a
    nanosecond per sample. */
inline bool allFinite (const float* x, int numSamples) noexcept
{
    std::uint32_t bad = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, x + i, sizeof (bits));
        bad |= (std::uint32_t) ((bits & 0x7f800000u) == 0x7f800000u);
    }
    return bad == 0;
}

/** Replaces every infinite or NaN sample with silence. Returns whether
    there was any. */
inline bool silenceNonFinite (float* x, int numSamples) noexcept
{
    if (allFinite (x, numSamples))
        return false;

    for (int i = 0; i < numSamples; ++i)
        if (! std::isfinite (x[i]))
            x[i] = 0.0f;
    return true;
}

/** silenceNonFinite over channels 0..numChannels-1; returns whether any
    sample was replaced. */
inline bool silenceNonFinite (float* const* channels, int numChannels, int numSamples) noexcept
{
    bool any = false;
    for (int c = 0; c < numChannels; ++c)
        if (channels[c] != nullptr)
            any = silenceNonFinite (channels[c], numSamples) || any;
    return any;
}
} // namespace sampleguard
