#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

/** Pure second-order filter designs shared by the engine, the auto-gain rule
    and the editor's response curve. A design is six values b0, b1, b2, a0,
    a1, a2 (a0 not yet normalised). Nothing here allocates. */
namespace zq2::design
{
using Design = std::array<float, 6>;
using Coefficients = juce::dsp::IIR::Coefficients<float>;
using Filter = juce::dsp::IIR::Filter<float>;

inline constexpr float pi = 3.1415927f;
inline constexpr float twoPi = 6.2831855f;

/** 1 / 0.707 in single precision: the quality of the engine's own designs. */
inline constexpr float butterworthK = 1.4144272f;

// Framework designers, as the engine calls them.
Design lowShelf (double sampleRate, float cornerHz, float q, float gainFactor);
Design highShelf (double sampleRate, float cornerHz, float q, float gainFactor);
Design peak (double sampleRate, float centreHz, float q, float gainFactor);
Design bandPass (double sampleRate, float centreHz, float q);
Design lowPass (double sampleRate, float cornerHz, float q);
Design highPass (double sampleRate, float cornerHz, float q);

/** The sub-cut high-pass (Q 0.707), computed directly so it can be rewritten
    in place on the audio thread. */
Design engineHighPass (double sampleRate, float cornerHz);

/** The kick detector low-pass (Q 0.707), computed the same way. */
Design engineLowPass (double sampleRate, float cornerHz);

/** A peaking design at one fixed frequency, with the sine and cosine of
    that frequency worked out once: redesigning for a new gain or quality
    then costs a square root and two divisions, and gives exactly the
    framework's peak(). */
struct PeakShape
{
    float sinOmega = 0.0f;
    float c2 = -2.0f;

    static PeakShape at (double sampleRate, float centreHz) noexcept;
    Design design (float q, float gainFactor) const noexcept;
};

/** A neutral design: output equals input. */
Design neutral();

/** Writes a design into an existing coefficient object without touching any
    filter state. Handles the framework's five-value form and a six-value
    form; objects of another size are left unchanged. */
void setCoefficientsInPlace (Coefficients& coefficients, const Design& d) noexcept;
void setCoefficientsInPlace (Filter& filter, const Design& d) noexcept;

/** Gives a filter a fresh coefficient object holding a design (allocates:
    only for preparation). */
void assignFresh (Filter& filter, const Design& d);

/** |H(e^jw)|^2 of a design at w radians per sample; 1 when the denominator
    vanishes. */
float biquadPowerResponse (const Design& d, float w) noexcept;

/** |H| of a design at a frequency, as the framework's coefficient objects
    compute it: coefficients normalised in single precision, the response
    evaluated in double precision. */
double magnitudeResponse (const Design& d, double frequencyHz, double sampleRate) noexcept;

/** The decibel rule: L dB is 10^(L/20) above -100 dB and 0 otherwise. */
inline float dbToGain (float db) noexcept { return juce::Decibels::decibelsToGain (db); }

/** A gain in dB, floored at -100; -100 for gains of 0 or less. */
inline float gainToDb (float gain) noexcept { return juce::Decibels::gainToDecibels (gain); }
} // namespace zq2::design
