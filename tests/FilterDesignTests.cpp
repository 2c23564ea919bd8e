/*
 * Tests the engine's biquad design helpers against the framework's own designs and against worked
 * numbers. A Design holds six values ordered b0, b1, b2, a0, a1, a2. setCoefficientsInPlace
 * divides them by a0 and writes them into an existing coefficient set. The remaining tests cover
 * the power-response helper and the decibel conversions with their -100 dB floor.
 */
#include "engine/FilterDesign.h"

#include <gtest/gtest.h>

using namespace zq2::design;

namespace
{
// Divides all six values by a0 (index 3) so framework designs can be compared with the engine's
// already normalised ones; {2,4,6,2,8,10} becomes {1,2,3,1,4,5}.
Design normalised (const Design& d)
{
    Design n;
    for (size_t i = 0; i < 6; ++i)
        n[i] = d[i] / d[3];
    return n;
}
} // namespace

TEST (FilterDesign, EngineDesignsMatchTheFrameworkAtQ0707)
{
    // Engine high- and low-pass take no Q, so they are checked against the framework's designs at
    // Q 0.707 over every rate and corner pair.
    for (double sr : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        for (float f : { 20.0f, 30.0f, 55.0f, 100.0f, 150.0f, 800.0f })
        {
            SCOPED_TRACE (juce::String (sr) + " Hz rate, corner " + juce::String (f));
            const auto hp = normalised (highPass (sr, f, 0.707f));
            const auto lp = normalised (lowPass (sr, f, 0.707f));
            const auto ehp = engineHighPass (sr, f);
            const auto elp = engineLowPass (sr, f);

            for (size_t i = 0; i < 6; ++i)
            {
                // Tolerance is relative for large coefficients and absolute below magnitude 1: a
                // coefficient of -1.99 allows about 3.98e-5, one of 0.01 allows 2e-5.
                EXPECT_NEAR (ehp[i], hp[i], 2e-5f * std::max (1.0f, std::abs (hp[i])));
                EXPECT_NEAR (elp[i], lp[i], 2e-5f * std::max (1.0f, std::abs (lp[i])));
            }
        }
}

TEST (FilterDesign, SetCoefficientsInPlaceNormalisesByA0)
{
    const Design d { 2.0f, 4.0f, 6.0f, 2.0f, 8.0f, 10.0f };

    Coefficients five (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    // The six-value constructor stores five values, with a0 folded out, so the first case
    // exercises the five-slot layout.
    ASSERT_EQ (five.coefficients.size(), 5);
    setCoefficientsInPlace (five, d);
    const float expectedFive[] = { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (five.coefficients[i], expectedFive[i]);

    Coefficients six;
    six.coefficients = { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    setCoefficientsInPlace (six, d);
    const float expectedSix[] = { 1.0f, 2.0f, 3.0f, 1.0f, 4.0f, 5.0f };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (six.coefficients[i], expectedSix[i]);

    Coefficients other;
    // An array that is neither five nor six long is left untouched.
    other.coefficients = { 7.0f, 7.0f, 7.0f };
    setCoefficientsInPlace (other, d);
    EXPECT_EQ (other.coefficients, juce::Array<float> ({ 7.0f, 7.0f, 7.0f }));

    // A vanishing a0 is stored unnormalised rather than divided by zero.
    Coefficients z (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    setCoefficientsInPlace (z, Design { 1.0f, 2.0f, 3.0f, 0.0f, 4.0f, 5.0f });
    EXPECT_EQ (z.coefficients, juce::Array<float> ({ 1.0f, 2.0f, 3.0f, 4.0f, 5.0f }));
}

// Filter b never changes, so identical output from a shows that writing the same design in place
// keeps the delay state.
TEST (FilterDesign, InPlaceUpdateKeepsTheFilterState)
{
    const double sr = 48000.0;
    Filter a, b;
    assignFresh (a, lowShelf (sr, 100.0f, 0.707f, 0.5f));
    assignFresh (b, lowShelf (sr, 100.0f, 0.707f, 0.5f));

    std::vector<float> outA, outB;
    for (int i = 0; i < 2000; ++i)
    {
        const float x = std::sin (0.01f * (float) i);
        if (i == 1000)
            setCoefficientsInPlace (a, lowShelf (sr, 100.0f, 0.707f, 0.5f)); // same design, state kept
        outA.push_back (a.processSample (x));
        outB.push_back (b.processSample (x));
    }
    EXPECT_EQ (outA, outB);

    // A new design continues from the running state: no jump to a reset filter's output.
    Filter c;
    assignFresh (c, lowShelf (sr, 100.0f, 0.707f, 0.5f));
    float last = 0.0f;
    for (int i = 0; i < 1000; ++i)
        last = c.processSample (std::sin (0.01f * (float) i));
    // The input advances 0.01 rad per sample, so it barely changes between samples; a slightly
    // moved design must then continue within 0.02 of the last output.
    setCoefficientsInPlace (c, lowShelf (sr, 110.0f, 0.707f, 0.55f));
    const float next = c.processSample (std::sin (0.01f * 1000.0f));
    EXPECT_NEAR (next, last, 0.02f);
}

TEST (FilterDesign, PowerResponse)
{
    const double sr = 48000.0;

    // A design whose numerator equals its denominator, including neutral(), must give exactly 1 at
    // every frequency.
    for (float w = 0.0f; w < 3.1f; w += 0.05f)
    {
        EXPECT_EQ (biquadPowerResponse (neutral(), w), 1.0f);
        EXPECT_EQ (biquadPowerResponse (Design { 0.3f, -0.2f, 0.1f, 0.3f, -0.2f, 0.1f }, w), 1.0f);
    }

    const Design designs[] = { lowShelf (sr, 100.0f, 0.707f, 0.25f),
                               highShelf (sr, 300.0f, 1.5f, 3.0f),
                               engineHighPass (sr, 40.0f),
                               peak (sr, 156.7f, 1.2f, 0.5f) };
    for (const auto& d : designs)
        for (float hz : { 20.0f, 50.0f, 100.0f, 1000.0f, 10000.0f })
        {
            const Coefficients c (d);
            const double mag = c.getMagnitudeForFrequency (hz, sr);
            // Frequency is passed in radians per sample, for example 1000 Hz at 48 kHz is about
            // 0.131. The result is a power, so it is compared with the squared magnitude to 1%
            // plus 1e-7.
            EXPECT_NEAR (biquadPowerResponse (d, twoPi * hz / (float) sr), mag * mag, 1e-2 * mag * mag + 1e-7);
        }

    // A vanishing denominator counts as 0 dB.
    EXPECT_EQ (biquadPowerResponse (Design { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f }, 1.0f), 1.0f);
}

TEST (FilterDesign, DecibelRule)
{
    // Levels at or below -100 dB map to zero gain; -99.9 dB gives 10^(-99.9/20), about 1.0116e-5,
    // just above the floor.
    EXPECT_EQ (dbToGain (-100.0f), 0.0f);
    EXPECT_EQ (dbToGain (-120.0f), 0.0f);
    EXPECT_NEAR (dbToGain (-99.9f), 1.0116e-5f, 1e-8f);
    EXPECT_NEAR (dbToGain (6.0f), 1.99526f, 1e-5f);
    // Zero, negative and tiny gains all report the -100 dB floor rather than a log of zero or
    // less.
    EXPECT_EQ (gainToDb (0.0f), -100.0f);
    EXPECT_EQ (gainToDb (-1.0f), -100.0f);
    EXPECT_EQ (gainToDb (1e-9f), -100.0f);
    EXPECT_NEAR (gainToDb (0.5f), -6.0206f, 1e-4f);
}
