#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

/** The values the display is drawn from, read once per frame. */
struct DisplayFrame
{
    static constexpr int numBins = 2048;
    static constexpr int numBands = 6;

    double sampleRate = 44100.0;
    std::array<float, numBins> spectrumIn {}, spectrumOut {};
    int numSpectrumBins = numBins; // 0: no spectra to draw

    bool dynOn = false;
    float gravity = 0.0f, gravityNow = 0.0f, pivot = 100.0f, slope = 0.707f;
    bool hpfOn = false;
    float hpfFreq = 0.0f, scFocus = 1.2f;
    std::array<float, numBands> bandFreqHz {}, bandDuckDb {};
    float responseAlpha = 1.0f; // the curve and pivot marker; dimmed while no EQ applies
};

/** Draws the display recess: grid, shading, the two spectra, the response
    curve of tilt, high-pass and ducking bands, the pivot marker and the axis
    labels. Keeps its paths (storage reused) and the band depths as shown. */
class DisplayPainter
{
public:
    static constexpr float left = 24.0f, top = 92.0f, width = 662.0f, height = 214.0f;
    static constexpr float right = left + width, bottom = top + height;

    static float freqX (float hz) noexcept;
    static float spectrumY (float db) noexcept;
    static float eqY (float db) noexcept;

    /** Everything inside the recess, clipped to its rounded corners. */
    void paint (juce::Graphics& g, const DisplayFrame& frame);

    /** Band depths as currently shown: they rise at once and fall by 60 %
        of the remaining distance per frame. */
    const std::array<float, DisplayFrame::numBands>& getBandDepthShown() const noexcept { return bandDepthShown; }

    const juce::Path& getEqCurve() const noexcept { return eqCurvePath; }

    /** The pivot marker's centre for a frame (tilt only, as drawn). */
    static juce::Point<float> pivotMarker (const DisplayFrame& frame);

    /** One axis label as drawn: text, box, colour and alignment. */
    struct AxisLabel
    {
        juce::String text;
        juce::Rectangle<int> box;
        juce::Colour colour;
        juce::Justification justification;
        float fontHeight;
    };

    /** The frequency labels along the bottom and the level labels at both
        edges, in drawing order (shadows not included). */
    static std::vector<AxisLabel> axisLabels();

    /** The backing drawn behind a level label at the left edge, where the
        response curve passes. */
    static juce::Rectangle<float> labelBacking (const AxisLabel& label);

    /** Draws text on a 12 px line over a soft shadow. */
    static void drawShadowedText (juce::Graphics& g,
                                  const juce::String& text,
                                  int x,
                                  int y,
                                  int w,
                                  juce::Justification justification,
                                  juce::Colour colour);

private:
    void buildSpectrumPaths (const float* spectrum, int numBins, double sampleRate, juce::Path& fill, juce::Path& line);
    void buildEqCurve (const DisplayFrame& frame);
    static void drawGrid (juce::Graphics& g);
    static void drawLabels (juce::Graphics& g);

    juce::Path eqCurvePath, inputLinePath, inputFillPath, outputLinePath, outputFillPath;
    std::array<float, DisplayFrame::numBands> bandDepthShown {};
};
