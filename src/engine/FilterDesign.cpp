/*
 * Builds second-order designs as six values (b0, b1, b2, a0, a1, a2), written into framework
 * filters and evaluated for response curves. The framework wrappers may allocate, but the engine
 * high- and low-pass and PeakShape are plain arithmetic, so the audio thread can redesign with
 * them. setCoefficientsInPlace then divides by a0 and rewrites an existing coefficient object, so
 * filter state survives a parameter change. assignFresh gives a filter a new object, which is only
 * for preparation.
 */
#include "engine/FilterDesign.h"

#include <cmath>
#include <complex>

namespace zq2::design
{
using Array = juce::dsp::IIR::ArrayCoefficients<float>;

Design lowShelf (double sr, float f, float q, float gain) { return Array::makeLowShelf (sr, f, q, gain); }
Design highShelf (double sr, float f, float q, float gain) { return Array::makeHighShelf (sr, f, q, gain); }
Design peak (double sr, float f, float q, float gain) { return Array::makePeakFilter (sr, f, q, gain); }
Design bandPass (double sr, float f, float q) { return Array::makeBandPass (sr, f, q); }
Design lowPass (double sr, float f, float q) { return Array::makeLowPass (sr, f, q); }
Design highPass (double sr, float f, float q) { return Array::makeHighPass (sr, f, q); }

// Bilinear high-pass with the corner prewarped through tan, already divided by a0, so a0 is 1. At
// fs/4, g = 1 and h = 1/(2 + 1.4144) = 0.2929, which gives a1 = 0 and a2 = 0.1715.
Design engineHighPass (double sampleRate, float cornerHz)
{
    const float g = std::tan (pi * cornerHz / (float) sampleRate);
    const float h = 1.0f / (1.0f + butterworthK * g + g * g);
    return { h, -2.0f * h, h, 1.0f, 2.0f * h * (g * g - 1.0f), h * (1.0f - butterworthK * g + g * g) };
}

// Same form as the high-pass but built on n = 1/tan. At fs/4 the b values sum to 4c = 1.1716,
// matching 1 + a1 + a2 = 1.1715, so the DC gain is 1.
Design engineLowPass (double sampleRate, float cornerHz)
{
    const float n = 1.0f / std::tan (pi * cornerHz / (float) sampleRate);
    const float c = 1.0f / (1.0f + butterworthK * n + n * n);
    return { c, 2.0f * c, c, 1.0f, 2.0f * c * (1.0f - n * n), c * (1.0f - butterworthK * n + n * n) };
}

PeakShape PeakShape::at (double sampleRate, float centreHz) noexcept
{
    // The centre is floored at 2 Hz so omega, and with it sinOmega, never reaches zero.
    const float omega = (2 * juce::MathConstants<float>::pi * juce::jmax (centreHz, 2.0f)) / (float) sampleRate;
    return { std::sin (omega), -2 * std::cos (omega) };
}

Design PeakShape::design (float q, float gainFactor) const noexcept
{
    const float a = juce::jmax (0.0f, std::sqrt (gainFactor));
    const float alpha = sinOmega / (q * 2);
    const float alphaTimesA = alpha * a;
    const float alphaOverA = alpha / a;
    // c2 (-2cos omega) serves as both b1 and a1, since neither depends on gain or Q. At a gain
    // factor of 1, a is 1 and the numerator equals the denominator, so the filter is neutral.
    return { 1 + alphaTimesA, c2, 1 - alphaTimesA, 1 + alphaOverA, c2, 1 - alphaOverA };
}

Design neutral() { return { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f }; }

void setCoefficientsInPlace (Coefficients& coefficients, const Design& d) noexcept
{
    // An a0 near zero would blow up the division, so the design is written unscaled instead.
    const float inv = std::abs (d[3]) > 1.0e-12f ? 1.0f / d[3] : 1.0f;
    auto& values = coefficients.coefficients;
    auto* c = values.getRawDataPointer();

    if (values.size() == 5)
    {
        c[0] = d[0] * inv;
        c[1] = d[1] * inv;
        c[2] = d[2] * inv;
        c[3] = d[4] * inv;
        c[4] = d[5] * inv;
    }
    else if (values.size() == 6)
    {
        c[0] = d[0] * inv;
        c[1] = d[1] * inv;
        c[2] = d[2] * inv;
        c[3] = 1.0f;
        c[4] = d[4] * inv;
        c[5] = d[5] * inv;
    }
}

void setCoefficientsInPlace (Filter& filter, const Design& d) noexcept
{
    if (filter.coefficients != nullptr)
        setCoefficientsInPlace (*filter.coefficients, d);
}

void assignFresh (Filter& filter, const Design& d)
{
    // Allocates, and reset clears the state, because the old history belongs to other
    // coefficients.
    filter.coefficients = new Coefficients (d);
    filter.reset();
}

float biquadPowerResponse (const Design& d, float w) noexcept
{
    const float c1 = std::cos (w), c2 = std::cos (2.0f * w);
    const float s1 = std::sin (w), s2 = std::sin (2.0f * w);

    const float nr = d[0] + d[1] * c1 + d[2] * c2;
    const float ni = d[1] * s1 + d[2] * s2;
    const float dr = d[3] + d[4] * c1 + d[5] * c2;
    const float di = d[4] * s1 + d[5] * s2;

    const float num = nr * nr + ni * ni;
    const float den = dr * dr + di * di;

    // The ratio does not depend on a0, so no normalising is needed. For neutral(), both sums are 1
    // and the result is 1.
    return den > 1.0e-20f ? num / den : 1.0f;
}
double magnitudeResponse (const Design& d, double frequencyHz, double sampleRate) noexcept
{
    // Normalising in float before widening to double matches the framework's single-precision
    // coefficients.
    const float inv = std::abs (d[3]) > 1.0e-12f ? 1.0f / d[3] : 1.0f;
    const double b0 = d[0] * inv, b1 = d[1] * inv, b2 = d[2] * inv, a1 = d[4] * inv, a2 = d[5] * inv;

    const std::complex<double> z = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * frequencyHz / sampleRate);
    const auto numerator = b0 + b1 * z + b2 * z * z;
    const auto denominator = 1.0 + a1 * z + a2 * z * z;
    return std::abs (numerator / denominator);
}
} // namespace zq2::design
