#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>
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
    static constexpr float cornerRadius = 12.0f;

    static float freqX (float hz) noexcept;
    static float spectrumY (float db) noexcept;
    static float eqY (float db) noexcept;

    /** Everything inside the recess, clipped to its rounded corners: the
        still part (grid, shading, scan lines), then the moving part
        (spectra, response, marker, labels). */
    void paint (juce::Graphics& g, const DisplayFrame& frame);

    /** The still part alone, drawn once into the editor's background. */
    static void paintStatic (juce::Graphics& g);

    /** The moving part alone, over the still part. */
    void paintMoving (juce::Graphics& g, const DisplayFrame& frame);

    /** The moving part drawn into a layer covering the recess at some
        pixels per unit (its width over the recess's; its pixel (0, 0) is the
        recess's top left) that already holds what lies under it: the
        editor's fast path. RGB or ARGB. */
    void renderMoving (juce::Image& layer, const DisplayFrame& frame);

    /** True when this frame looks the same as the shown one (the spectra to
        far below what can be seen, the settings exactly) and the band
        depths have come to rest: painting it again would change nothing. */
    bool isSettled (const DisplayFrame& frame, const DisplayFrame& shown) const noexcept;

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
    /** A spectrum sampled every other pixel: where its fill stops and where
        its line runs (below the recess at the floor). */
    struct TracePoint
    {
        float fillY, lineY;
    };
    static constexpr int traceStep = 2;
    using SpectrumTrace = std::array<TracePoint, (size_t) width / traceStep + 1>;

    /** Samples a spectrum; returns whether any of it is above the floor. */
    static bool traceSpectrum (const float* spectrum, int numBins, double sampleRate, SpectrumTrace& trace);
    /** Rebuilds the response curve if anything it depends on moved; returns
        whether it did. */
    bool buildEqCurve (const DisplayFrame& frame);

    struct CurveKey
    {
        double sampleRate;
        float gravity, pivot, slope, hpf, q;
        std::array<float, DisplayFrame::numBands> bandFreqHz, bandDepth;
        bool operator== (const CurveKey& o) const noexcept
        {
            return sampleRate == o.sampleRate && gravity == o.gravity && pivot == o.pivot && slope == o.slope
                   && hpf == o.hpf && q == o.q && bandFreqHz == o.bandFreqHz && bandDepth == o.bandDepth;
        }
    };
    std::optional<CurveKey> curveKey;
    juce::Path eqCurveOutline;
    static void drawGrid (juce::Graphics& g);
    static void clipToRecess (juce::Graphics& g);
    static void drawLabels (juce::Graphics& g);

    static const std::vector<juce::Rectangle<int>>& labelAreas();
    template <typename Pixel>
    void fillSpectra (juce::Image::BitmapData& pixels, float scale);
    template <typename Pixel>
    void strokeTrace (juce::Image::BitmapData& pixels,
                      float scale,
                      const SpectrumTrace& trace,
                      float strokeWidth,
                      float opacity);
    static juce::ColourGradient spectrumGradient();
    void paintResponse (juce::Graphics& g, const DisplayFrame& frame);

    /** The rows the rounded recess covers in the column at x. */
    static juce::Range<float> recessSpanAt (float x) noexcept;

    juce::Image labelLayer;
    static constexpr float inputFillOpacity = 0.18f, outputFillOpacity = 0.42f;
    SpectrumTrace inputTrace {}, outputTrace {};
    juce::Path eqCurvePath;
    juce::Image scratchLayer;
    float labelScale = 0.0f;
    std::vector<juce::PixelARGB> columnColours;
    std::array<float, DisplayFrame::numBands> bandDepthShown {};
};
