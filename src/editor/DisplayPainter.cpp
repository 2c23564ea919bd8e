/*
 * Draws the analyser display: a still backdrop of grid, edge shading and scan lines clipped to a
 * rounded recess, then a moving layer each frame holding the input and output spectra, the EQ
 * response curve with its pivot marker, and the axis labels. paint runs paintStatic and then
 * paintMoving; paintMoving renders into a scratch image at the context's pixel scale, where
 * spectrum fills and lines are written straight into pixel memory column by column before Graphics
 * draws the curve and copies the cached labels. State kept between frames includes the scratch and
 * label images, per-column gradient colours, the EQ curve and the key it was built from, and the
 * smoothed band depths. isSettled tells whether a new frame would change anything shown.
 */
#include "editor/DisplayPainter.h"
#include "controls/Palette.h"

#include "controls/Fonts.h"
#include "engine/FilterDesign.h"
#include "engine/SubCut.h"

namespace
{
using namespace zq2::design;

const juce::Colour gridColour { 0xff333333 };
// Used for the -45 dB spectrum row, which is also the EQ curve's 0 dB line.
const juce::Colour zeroRowColour { 0x3300d4ff };
const juce::Colour curveColour { 0xffffa500 };
const juce::Colour accent = palette::accent;
const juce::Colour labelText { 0xffdadada };
const juce::Colour shadowColour { 0x4c000000 };
const juce::Colour labelBackingColour { 0xd80b0c0f };

// Vertical grid lines fall at these frequencies, and axisLabels labels the same ones.
constexpr float gridFrequencies[] = { 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f };
// Levels of the horizontal grid rows; the first six also carry labels, paired with EQ levels from
// +12 to -8 dB.
constexpr int spectrumRows[] = { 0, -15, -30, -45, -60, -75, -90 };

/** The linear factor of a level: 0 at or below -100 dB. */
float factorOf (float db) noexcept { return db > -100.0f ? std::pow (10.0f, db * 0.05f) : 0.0f; }

/** 20 log10 (m), not below -100. */
template <typename T>
float levelOf (T m) noexcept
{
    // A magnitude of 0.5 gives about -6.02 dB; 1e-6 gives -120, which is held at -100; zero or
    // negative gives -100.
    return m > T (0) ? juce::jmax (-100.0f, (float) (20.0 * std::log10 ((double) m))) : -100.0f;
}

// With the side chain on, the live gravity value drives the tilt; otherwise the gravity setting
// does.
float tiltGravity (const DisplayFrame& f) noexcept { return f.dynOn ? f.gravityNow : f.gravity; }

// A rate of zero or less (not yet known) falls back to 44100 Hz.
double rateOf (const DisplayFrame& f) noexcept { return f.sampleRate > 0.0 ? f.sampleRate : 44100.0; }
} // namespace

// Maps 20 Hz to 20 kHz logarithmically across the width, log10(1000) being the three decades: 20
// Hz lands at left, 200 Hz a third of the way across, 20 kHz at left + width.
float DisplayPainter::freqX (float hz) noexcept
{
    return left + width * std::log10 (hz / 20.0f) / std::log10 (1000.0f);
}

// -90 dB sits at the bottom and 0 dB at 92 % of the height, with levels outside that held at the
// ends; -45 dB lands at bottom - 0.46 × height.
float DisplayPainter::spectrumY (float db) noexcept
{
    return bottom - juce::jlimit (0.0f, 1.0f, (db + 90.0f) / 90.0f) * height * 0.92f;
}

float DisplayPainter::eqY (float db) noexcept
{
    // -12 dB sits at the bottom and +12 dB at 92 % of the height, so 0 dB lands at the same height
    // as the spectrum's -45 dB.
    return bottom - juce::jlimit (0.0f, 1.0f, (db + 12.0f) / 24.0f) * height * 0.92f;
}

void DisplayPainter::drawShadowedText (juce::Graphics& g,
                                       const juce::String& text,
                                       int x,
                                       int y,
                                       int w,
                                       juce::Justification justification,
                                       juce::Colour colour)
{
    g.setColour (shadowColour);
    // The shadow is one unit right and down, and the text box is always 12 units high.
    g.drawText (text, x + 1, y + 1, w, 12, justification, true);
    g.setColour (colour);
    g.drawText (text, x, y, w, 12, justification, true);
}

void DisplayPainter::clipToRecess (juce::Graphics& g)
{
    // To the rectangle first: the rounded clip is then built over the
    // recess alone, not over whatever else this paint covers.
    g.reduceClipRegion (juce::Rectangle<float> (left, top, width, height).getSmallestIntegerContainer());
    juce::Path clip;
    clip.addRoundedRectangle (left, top, width, height, cornerRadius);
    g.reduceClipRegion (clip);
}

void DisplayPainter::paint (juce::Graphics& g, const DisplayFrame& frame)
{
    // The backdrop goes first so the moving layer composites over it.
    paintStatic (g);
    paintMoving (g, frame);
}

void DisplayPainter::paintStatic (juce::Graphics& g)
{
    // The recess clip ends with this scope, so paintMoving starts from the caller's clip.
    juce::Graphics::ScopedSaveState state (g);
    clipToRecess (g);

    drawGrid (g);

    // Shading toward the edges, then faint scan lines.
    auto shade = [&g] (juce::Colour dark, float x0, float y0, float x1, float y1, juce::Rectangle<float> strip)
    {
        g.setGradientFill (juce::ColourGradient (dark, x0, y0, juce::Colour (0x00000000), x1, y1, false));
        g.fillRect (strip);
    };
    // Hard-coded strips over the region 24 to 686 by 92 to 306: top and bottom strips darken 50
    // units inward, and the side strips do the same less strongly.
    shade (juce::Colour (0xe0000000), 0.0f, 92.0f, 0.0f, 142.0f, { 24.0f, 92.0f, 662.0f, 50.0f });
    shade (juce::Colour (0xe0000000), 0.0f, 306.0f, 0.0f, 256.0f, { 24.0f, 256.0f, 662.0f, 50.0f });
    shade (juce::Colour (0x8c000000), 24.0f, 0.0f, 74.0f, 0.0f, { 24.0f, 92.0f, 50.0f, 214.0f });
    shade (juce::Colour (0x8c000000), 686.0f, 0.0f, 636.0f, 0.0f, { 636.0f, 92.0f, 50.0f, 214.0f });

    g.setColour (juce::Colour (0x0a000000));
    // One faint dark line on every second row.
    for (int y = 93; y < 306; y += 2)
        g.fillRect (24, y, 662, 1);
}

void DisplayPainter::paintMoving (juce::Graphics& g, const DisplayFrame& frame)
{
    // Over whatever the context holds: through a transparent layer at the
    // context's pixels.
    const float scale = juce::jmax (0.25f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const int w = juce::roundToInt (width * scale), h = juce::roundToInt (height * scale);
    // The image is reallocated only when its size changes; otherwise it is cleared to transparent,
    // since renderMoving blends onto whatever it holds.
    if (scratchLayer.getWidth() != w || scratchLayer.getHeight() != h)
        scratchLayer = juce::Image (juce::Image::ARGB, w, h, true);
    else
        scratchLayer.clear (scratchLayer.getBounds());
    renderMoving (scratchLayer, frame);
    // At scale 1 the layer maps pixel for pixel; otherwise it is scaled back to logical size, so
    // at scale 2 a layer twice as wide is drawn at half.
    if (w == (int) width)
        g.drawImageAt (scratchLayer, (int) left, (int) top);
    else
        g.drawImageTransformed (
            scratchLayer,
            juce::AffineTransform::scale (width / (float) w, height / (float) h).translated (left, top));
}

void DisplayPainter::renderMoving (juce::Image& layer, const DisplayFrame& frame)
{
    // The layer's pixels per logical unit.
    const float scale = (float) layer.getWidth() / width;

    const auto sr = rateOf (frame);
    // The traces are built before pixel access; each result says whether any point rose above the
    // floor, and a silent spectrum gets no line.
    const bool inputShows = traceSpectrum (frame.spectrumIn.data(), frame.numSpectrumBins, sr, inputTrace);
    const bool outputShows = traceSpectrum (frame.spectrumOut.data(), frame.numSpectrumBins, sr, outputTrace);
    {
        // Direct pixel access ends with this block, before a Graphics draws on the same layer.
        juce::Image::BitmapData pixels (layer, juce::Image::BitmapData::readWrite);
        // The lines, in the fills' gradient, over them; they stay inside the
        // recess but for the floor, which runs below it, out of the layer.
        auto draw = [&] (auto pixel)
        {
            using Pixel = decltype (pixel);
            fillSpectra<Pixel> (pixels, scale);
            if (inputShows)
                strokeTrace<Pixel> (pixels, scale, inputTrace, 1.0f, 0.35f);
            if (outputShows)
                strokeTrace<Pixel> (pixels, scale, outputTrace, 2.0f, 1.0f);
        };
        // Only RGB and ARGB layers get spectra; any other format skips straight to the curve and
        // labels.
        if (pixels.pixelFormat == juce::Image::RGB)
            draw (juce::PixelRGB());
        else if (pixels.pixelFormat == juce::Image::ARGB)
            draw (juce::PixelARGB());
    }

    juce::Graphics g (layer);
    // Logical coordinates map to layer pixels: the recess's top-left corner moves to the origin,
    // then everything is scaled.
    g.addTransform (juce::AffineTransform::translation (-left, -top).scaled (scale));

    {
        juce::Graphics::ScopedSaveState state (g);
        clipToRecess (g);
        paintResponse (g, frame);
    }

    // The labels never change: drawn once into a layer, copied per frame
    // from their own boxes.
    if (! labelLayer.isValid() || labelScale != scale)
    {
        labelLayer = juce::Image (juce::Image::ARGB,
                                  juce::roundToInt ((right + 2.0f) * scale),
                                  juce::roundToInt ((bottom + 2.0f) * scale),
                                  true);
        labelScale = scale;
        juce::Graphics lg (labelLayer);
        lg.addTransform (juce::AffineTransform::scale (scale));
        drawLabels (lg);
    }
    for (const auto& box : labelAreas())
    {
        // The source is the label's box in layer pixels, rounded outward; the destination stays in
        // logical units because g carries the scale transform.
        const auto source = (box.toFloat() * scale).getSmallestIntegerContainer();
        g.drawImage (labelLayer,
                     box.getX(),
                     box.getY(),
                     box.getWidth(),
                     box.getHeight(),
                     source.getX(),
                     source.getY(),
                     source.getWidth(),
                     source.getHeight());
    }
}

juce::ColourGradient DisplayPainter::spectrumGradient()
{
    // Pink at 20 Hz through cyan to lime.
    juce::ColourGradient
        gradient (juce::Colour (0xffdf3b8d), left, 0.0f, juce::Colour (0xff9dff00), right, 0.0f, false);
    // Cyan is held from 30 % to 70 % of the width.
    gradient.addColour (0.3, juce::Colour (0xff00f2ff));
    gradient.addColour (0.7, juce::Colour (0xff00f2ff));
    return gradient;
}

template <typename Pixel>
void DisplayPainter::fillSpectra (juce::Image::BitmapData& pixels, float scale)
{
    // The fills are written straight into the layer, a column at a time: the
    // framework's gradient fill of two large translucent paths is most of a
    // frame's cost. In each column, the input's fill (18 %) lies under the
    // output's (42 %): between the two tops only the upper one's opacity,
    // below both the two combined, as if drawn one over the other.
    const float both = 1.0f - (1.0f - inputFillOpacity) * (1.0f - outputFillOpacity);
    const int columns = pixels.width, rows = pixels.height;

    // The gradient's colour for each pixel column, kept per layer width.
    if ((int) columnColours.size() != columns)
    {
        const auto gradient = spectrumGradient();
        columnColours.resize ((size_t) columns);
        for (int c = 0; c < columns; ++c)
            columnColours[(size_t) c] =
                gradient.getColourAtPosition (((double) c + 0.5) / (double) columns).getPixelARGB();
    }

    for (int c = 0; c < columns; ++c)
    {
        // Logical position of the pixel column's centre.
        const float x = ((float) c + 0.5f) / scale;
        // The column's place in trace points: its fill heights are interpolated between the two
        // neighbouring points, and the last point is used past the end.
        const float position = x / (float) traceStep;
        const auto i0 = (size_t) juce::jlimit (0, (int) inputTrace.size() - 1, (int) position);
        const auto i1 = juce::jmin (i0 + 1, inputTrace.size() - 1);
        const float t = position - (float) i0;
        // Each fill top is interpolated in logical units and then converted to layer rows.
        const float yIn = (inputTrace[i0].fillY + t * (inputTrace[i1].fillY - inputTrace[i0].fillY) - top) * scale;
        const float yOut = (outputTrace[i0].fillY + t * (outputTrace[i1].fillY - outputTrace[i0].fillY) - top) * scale;
        const float upper = juce::jmin (yIn, yOut), lower = juce::jmax (yIn, yOut);
        // The recess's lower edge in this column, raised where the rounded corners cut in.
        const float end = (recessSpanAt (left + x).getEnd() - top) * scale;
        // The opacity of whichever fill is higher on screen (the smaller row).
        const float upperAlpha = yIn < yOut ? inputFillOpacity : outputFillOpacity;
        // Skips columns where both tops are at or below the recess's edge, such as silent traces
        // hidden at bottom + 3.
        if (upper >= end)
            continue;

        const auto colour = columnColours[(size_t) c];
        auto blendAt = [&] (int row, float alpha)
        {
            auto src = colour;
            src.multiplyAlpha (alpha);
            reinterpret_cast<Pixel*> (pixels.getPixelPointer (c, row))->blend (src);
        };
        auto coverage = [] (int row, float from, float to)
        { return juce::jmax (0.0f, juce::jmin ((float) row + 1.0f, to) - juce::jmax ((float) row, from)); };

        const int firstRow = juce::jmax (0, (int) std::floor (upper));
        const int lastRow = juce::jmin (rows - 1, (int) std::ceil (end) - 1);
        // Rows from ceil(lower) up to but not including floor(end) lie wholly under both fills.
        const int solidFrom = (int) std::ceil (lower), solidTo = (int) std::floor (end); // rows wholly under both

        // Edge rows, partly covered.
        for (int row = firstRow; row <= lastRow && row < solidFrom; ++row)
            blendAt (row, coverage (row, upper, lower) * upperAlpha + coverage (row, lower, end) * both);

        // Rows under both tops: one colour.
        auto src = colour;
        src.multiplyAlpha (both);
        // The pointer steps by the line stride instead of looking up each row.
        auto* p = pixels.getPixelPointer (c, juce::jmax (solidFrom, 0));
        for (int row = juce::jmax (solidFrom, 0); row < juce::jmin (solidTo, rows); ++row, p += pixels.lineStride)
            reinterpret_cast<Pixel*> (p)->blend (src);

        // The partial row at the bottom edge: with end at 200.4, row 200 gets 0.4 × both.
        if (solidTo >= juce::jmax (solidFrom, firstRow) && solidTo <= lastRow)
            blendAt (solidTo, coverage (solidTo, lower, end) * both);
    }
}

void DisplayPainter::paintResponse (juce::Graphics& g, const DisplayFrame& frame)
{
    // The response the engine applies.
    if (buildEqCurve (frame) || eqCurveOutline.isEmpty())
        juce::PathStrokeType (2.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
            .createStrokedPath (eqCurveOutline, eqCurvePath);
    // Curve and marker fade together by responseAlpha, held to 0 to 1.
    const float dim = juce::jlimit (0.0f, 1.0f, frame.responseAlpha);
    g.setColour (curveColour.withMultipliedAlpha (dim));
    g.fillPath (eqCurveOutline);

    const auto marker = pivotMarker (frame);
    // Two faint halos of 18 and 12 units around a solid 8-unit dot.
    for (auto [diameter, alpha] : { std::pair { 18.0f, 0.14f }, std::pair { 12.0f, 0.22f }, std::pair { 8.0f, 1.0f } })
    {
        g.setColour (accent.withAlpha (alpha * dim));
        g.fillEllipse (marker.x - diameter / 2.0f, marker.y - diameter / 2.0f, diameter, diameter);
    }
}

const std::vector<juce::Rectangle<int>>& DisplayPainter::labelAreas()
{
    // Each label's box with room for its shadow and backing.
    static const auto areas = []
    {
        std::vector<juce::Rectangle<int>> result;
        for (const auto& label : axisLabels())
            result.push_back (label.box.expanded (4, 1).withTrimmedBottom (-1));
        return result;
    }();
    return areas;
}

void DisplayPainter::drawGrid (juce::Graphics& g)
{
    g.setColour (gridColour);
    for (auto f : gridFrequencies)
        g.fillRect (juce::roundToInt (freqX (f)), 92, 1, 214);

    for (auto level : spectrumRows)
    {
        // The -45 dB row is highlighted because the EQ curve's 0 dB falls on it.
        g.setColour (level == -45 ? zeroRowColour : gridColour);
        g.fillRect (24, juce::roundToInt (spectrumY ((float) level)), 662, 1);
    }
}

std::vector<DisplayPainter::AxisLabel> DisplayPainter::axisLabels()
{
    std::vector<AxisLabel> labels;

    const std::pair<float, const char*> frequencies[] = { { 50.0f, "50" },   { 100.0f, "100" },  { 200.0f, "200" },
                                                          { 500.0f, "500" }, { 1000.0f, "1k" },  { 2000.0f, "2k" },
                                                          { 5000.0f, "5k" }, { 10000.0f, "10k" } };
    for (const auto& [f, text] : frequencies)
    {
        const float x = freqX (f);
        // Keeps only labels whose frequency is in 20 Hz to 20 kHz and whose centre falls between x
        // 26 and 684.
        if (f < 20.0f || f > 20000.0f || ! (x > 26.0f && x < 684.0f))
            continue;
        labels.push_back ({ text,
                            { juce::roundToInt (x) - 20, 291, 40, 12 },
                            labelText.withAlpha (0.74f),
                            juce::Justification::centred,
                            11.0f });
    }

    // Six rows: the spectrum level at the right, the EQ level at the left.
    for (int i = 0; i < 6; ++i)
    {
        const int spectrumLevel = spectrumRows[i];
        // Row i = 0 pairs 0 dB of spectrum with +12 dB of EQ, and i = 3 pairs -45 with 0 dB; the
        // -90 row has no label.
        const int eqLevel = 12 - 4 * i;
        // The label's top sits 4 units above its grid line.
        const int rowTop = juce::roundToInt (spectrumY ((float) spectrumLevel) - 4.0f);

        labels.push_back ({ juce::String (spectrumLevel),
                            { 658, rowTop, 25, 12 },
                            labelText.withAlpha (0.74f),
                            juce::Justification::right,
                            10.5f });
        // Gives "+12dB", "0dB" and "-8dB"; the 0 dB label is in the accent colour.
        labels.push_back ({ (eqLevel > 0 ? "+" : "") + juce::String (eqLevel) + "dB",
                            { 28, rowTop, 40, 12 },
                            eqLevel == 0 ? accent.withAlpha (0.9f) : labelText.withAlpha (0.72f),
                            juce::Justification::left,
                            10.5f });
    }
    return labels;
}

juce::Rectangle<float> DisplayPainter::labelBacking (const AxisLabel& label)
{
    const auto font = makeRegularFont (label.fontHeight);
    const float textWidth = font.getStringWidthFloat (label.text);
    const auto box = label.box.toFloat();
    // For right-justified text the backing starts at the box's right minus the measured text
    // width.
    const float x =
        label.justification.testFlags (juce::Justification::right) ? box.getRight() - textWidth : box.getX();
    return { x - 3.0f, box.getY(), textWidth + 6.0f, box.getHeight() + 1.0f };
}

void DisplayPainter::drawLabels (juce::Graphics& g)
{
    for (const auto& label : axisLabels())
    {
        // The response curve passes behind the level labels at the left
        // (the flat curve runs through "0dB"): a backing in the recess colour
        // keeps them readable and leaves the curve where it is.
        if (label.box.getX() < 100 && label.fontHeight != 11.0f)
        {
            g.setColour (labelBackingColour);
            g.fillRoundedRectangle (labelBacking (label), 3.0f);
        }

        g.setFont (makeRegularFont (label.fontHeight));
        // Frequency labels draw through drawShadowedText at a fixed 12-unit height; the level
        // labels draw in their own boxes.
        if (label.fontHeight == 11.0f)
        {
            drawShadowedText (g,
                              label.text,
                              label.box.getX(),
                              label.box.getY(),
                              label.box.getWidth(),
                              label.justification,
                              label.colour);
            continue;
        }
        g.setColour (shadowColour);
        g.drawText (label.text, label.box.translated (1, 1), label.justification, true);
        g.setColour (label.colour);
        g.drawText (label.text, label.box, label.justification, true);
    }
}

juce::Range<float> DisplayPainter::recessSpanAt (float x) noexcept
{
    // How far the rounded corners cut into the column at x.
    const float dx = juce::jmax (0.0f, juce::jmax (left + cornerRadius - x, x - (right - cornerRadius)));
    const float d = juce::jmin (dx, cornerRadius);
    // The circle's inset at that reach: with radius 10 and d = 6, the inset is 10 - 8 = 2.
    const float inset = cornerRadius - std::sqrt (cornerRadius * cornerRadius - d * d);
    return { top + inset, bottom - inset };
}

bool DisplayPainter::traceSpectrum (const float* s, int numBins, double sr, SpectrumTrace& trace)
{
    // Every point starts hidden below the recess, so with no bins the trace stays hidden and false
    // is returned.
    trace.fill ({ bottom + 3.0f, bottom + 3.0f });
    if (numBins <= 0)
        return false;

    // At the floor the line runs just below the recess, out of sight: no
    // signal draws nothing, not a hairline along the bottom.
    constexpr float floorDb = -90.0f;
    bool anyAboveFloor = false;

    for (size_t i = 0; i < trace.size(); ++i)
    {
        const float p = (float) (i * traceStep);
        // Point frequencies are log-spaced from 20 Hz to 20 kHz across the width.
        const float f = 20.0f * std::pow (20000.0f / 20.0f, p / width);
        // The fractional bin at spacing sr / 4096: 1000 Hz at 48 kHz gives 85.33, mixing bins 85
        // and 86 with t = 0.33.
        const float b = f * 4096.0f / (float) sr;
        const int i0 = juce::jlimit (0, numBins - 1, (int) std::floor (b));
        const int i1 = juce::jlimit (0, numBins - 1, i0 + 1);
        const float t = b - (float) i0;
        // The small offset keeps a zero bin finite before the logarithm.
        const float v = (1.0f - t) * s[i0] + t * s[i1] + 1.0e-7f;
        const float db = levelOf (v);
        anyAboveFloor = anyAboveFloor || db > floorDb;

        // Inside the rounded recess, so a plain rectangular clip will do.
        const float y = recessSpanAt (left + p).clipValue (spectrumY (db));
        const float hidden = bottom + 3.0f;
        // Line and fill share the height; a point at or below -90 dB is hidden.
        trace[i] = { db > floorDb ? y : hidden, db > floorDb ? y : hidden };
    }
    return anyAboveFloor;
}

template <typename Pixel>
void DisplayPainter::strokeTrace (juce::Image::BitmapData& pixels,
                                  float scale,
                                  const SpectrumTrace& trace,
                                  float strokeWidth,
                                  float opacity)
{
    // The line through the trace's points, written a column at a time like
    // the fills (the framework's stroke of these polylines cost more than all
    // the rest of a frame). A pixel's coverage comes from its centre's
    // distance to the nearest segment, so the line keeps its width at every
    // slope and is smooth along steep flanks.
    const int columns = pixels.width, rows = pixels.height;
    // Trace points are traceStep logical units apart, converted here to layer pixels.
    const float spacing = scale * (float) traceStep; // pixels between two trace points
    const float halfWidth = 0.5f * strokeWidth * scale;
    // Past outer a pixel gets nothing, within inner it gets full cover: a 2-unit line at scale 1
    // gives outer 1.5 and inner 0.5.
    const float outer = halfWidth + 0.5f, inner = juce::jmax (0.0f, halfWidth - 0.5f);
    const int lastPoint = (int) trace.size() - 1;
    auto pointAt = [&] (int i)
    { return juce::Point<float> ((float) i * spacing, (trace[(size_t) i].lineY - top) * scale); };

    struct Segment
    {
        juce::Point<float> from, step;
        float lengthSquared, rowFrom, rowTo; // the rows it reaches
    };
    std::array<Segment, 8> near {};

    for (int c = 0; c < columns; ++c)
    {
        // The segments within reach of this column's pixel centres.
        const float cx = (float) c + 0.5f;
        // The segments whose horizontal span meets the reach [cx - outer, cx + outer], clamped to
        // the real segments.
        const int first = juce::jlimit (0, lastPoint - 1, (int) std::floor ((cx - outer) / spacing));
        const int last = juce::jlimit (first, lastPoint - 1, (int) std::floor ((cx + outer) / spacing));
        int count = 0;
        float high = (float) rows, low = -1.0f;
        // At most eight segments per column are kept; more are dropped.
        for (int i = first; i <= last && count < (int) near.size(); ++i)
        {
            const auto p0 = pointAt (i), p1 = pointAt (i + 1);
            // Its rows between the reach's two sides.
            auto rowAtX = [&] (float x)
            { return p0.y + (p1.y - p0.y) * (juce::jlimit (p0.x, p1.x, x) - p0.x) / (p1.x - p0.x); };
            const float ya = rowAtX (cx - outer), yb = rowAtX (cx + outer);
            auto& s = near[(size_t) count++];
            // Each segment keeps a band of rows padded by outer, so rows outside it skip the
            // distance test.
            s = { p0,
                  p1 - p0,
                  (p1 - p0).getDotProduct (p1 - p0),
                  juce::jmin (ya, yb) - outer,
                  juce::jmax (ya, yb) + outer };
            high = juce::jmin (high, s.rowFrom);
            low = juce::jmax (low, s.rowTo);
        }
        // Only rows within some kept segment's band are visited.
        const int firstRow = juce::jmax (0, (int) std::floor (high));
        const int lastRow = juce::jmin (rows - 1, (int) std::ceil (low));
        if (firstRow > lastRow)
            continue;

        // The index is clamped to the colours fillSpectra has already filled for this width.
        auto colour = columnColours[(size_t) juce::jmin (c, (int) columnColours.size() - 1)];
        colour.multiplyAlpha (opacity);
        for (int row = firstRow; row <= lastRow; ++row)
        {
            const juce::Point<float> centre (cx, (float) row + 0.5f);
            float nearest = outer * outer;
            for (int k = 0; k < count; ++k)
            {
                const auto& s = near[(size_t) k];
                if (centre.y < s.rowFrom || centre.y > s.rowTo)
                    continue;
                const auto offset = centre - s.from;
                // t is clamped to the segment's ends, so this is the distance to the segment
                // rather than to its infinite line.
                const float t = juce::jlimit (0.0f, 1.0f, offset.getDotProduct (s.step) / s.lengthSquared);
                const auto apart = offset - s.step * t;
                nearest = juce::jmin (nearest, apart.getDotProduct (apart));
            }
            if (nearest >= outer * outer)
                continue;
            // A centre 1.0 from the line, with outer 1.5, gets 0.5 cover.
            const float cover = nearest <= inner * inner ? 1.0f : juce::jmin (1.0f, outer - std::sqrt (nearest));
            auto src = colour;
            src.multiplyAlpha (cover);
            reinterpret_cast<Pixel*> (pixels.getPixelPointer (c, row))->blend (src);
        }
    }
}

bool DisplayPainter::buildEqCurve (const DisplayFrame& frame)
{
    const auto sr = rateOf (frame);
    const float g = tiltGravity (frame);
    // The tilt is split across two shelves at the pivot: a gravity of 6 dB gives -3 dB below and
    // +3 dB above.
    const auto low = lowShelf (sr, frame.pivot, frame.slope, factorOf (-g / 2.0f));
    const auto high = highShelf (sr, frame.pivot, frame.slope, factorOf (g / 2.0f));
    // The high-pass corner comes from SubCut::cornerFor, with a Q of 0.707.
    const auto hp = highPass (sr, SubCut::cornerFor (frame.hpfFreq), 0.707f);

    // Focus, held to 0.3 to 6, is the Q of each band's peak.
    const float q = juce::jlimit (0.3f, 6.0f, frame.scFocus);
    std::array<Design, DisplayFrame::numBands> bands;
    for (size_t j = 0; j < bands.size(); ++j)
    {
        const float d = frame.bandDuckDb[j];
        // A shown depth jumps up at once but falls 60 % of the way per call: from 10 toward 0 it
        // shows 4, then 1.6, then 0.64.
        bandDepthShown[j] = d > bandDepthShown[j] ? d : 0.4f * bandDepthShown[j] + 0.6f * d;
        bands[j] = peak (sr, frame.bandFreqHz[j], q, factorOf (-bandDepthShown[j]));
    }

    // The response moves only when a setting or a band depth does: most
    // frames reuse the curve already built.
    const CurveKey key {
        sr, g, frame.pivot, frame.slope, frame.hpfOn ? frame.hpfFreq : -1.0f, q, frame.bandFreqHz, bandDepthShown
    };
    if (curveKey.has_value() && *curveKey == key)
        return false;
    curveKey = key;

    eqCurvePath.clear();
    // 101 points log-spaced as in freqX, so t = 1/3 is 200 Hz.
    for (int i = 0; i <= 100; ++i)
    {
        const float t = (float) i / 100.0f;
        const double f = 20.0 * std::pow (1000.0, (double) t);
        double m = magnitudeResponse (low, f, sr) * magnitudeResponse (high, f, sr);
        if (frame.hpfOn)
            m *= magnitudeResponse (hp, f, sr);
        for (const auto& band : bands)
            m *= magnitudeResponse (band, f, sr);

        // Levels below -12 dB are held at the bottom by eqY.
        const juce::Point<float> point (left + width * t, eqY (levelOf (m)));
        if (i == 0)
            eqCurvePath.startNewSubPath (point);
        else
            eqCurvePath.lineTo (point);
    }
    // true tells paintResponse to re-stroke the outline.
    return true;
}

juce::Point<float> DisplayPainter::pivotMarker (const DisplayFrame& frame)
{
    const auto sr = rateOf (frame);
    const float g = tiltGravity (frame);
    const auto low = lowShelf (sr, frame.pivot, frame.slope, factorOf (-g / 2.0f));
    const auto high = highShelf (sr, frame.pivot, frame.slope, factorOf (g / 2.0f));
    // Only the two shelves, without the high-pass or band dips, placing the marker on the tilt at
    // the pivot.
    const float m =
        (float) magnitudeResponse (low, frame.pivot, sr) * (float) magnitudeResponse (high, frame.pivot, sr);
    return { freqX (frame.pivot), eqY (levelOf (m)) };
}

bool DisplayPainter::isSettled (const DisplayFrame& frame, const DisplayFrame& shown) const noexcept
{
    // Band depths still gliding toward the frame's values keep the display unsettled.
    for (size_t j = 0; j < bandDepthShown.size(); ++j)
        if (std::abs (bandDepthShown[j] - frame.bandDuckDb[j]) > 1.0e-3f)
            return false;

    if (frame.sampleRate != shown.sampleRate || frame.numSpectrumBins != shown.numSpectrumBins
        || frame.dynOn != shown.dynOn || frame.gravity != shown.gravity || frame.gravityNow != shown.gravityNow
        || frame.pivot != shown.pivot || frame.slope != shown.slope || frame.hpfOn != shown.hpfOn
        || frame.hpfFreq != shown.hpfFreq || frame.scFocus != shown.scFocus || frame.bandFreqHz != shown.bandFreqHz
        || frame.bandDuckDb != shown.bandDuckDb || frame.responseAlpha != shown.responseAlpha)
        return false;

    // A spectrum moves while a level changes by more than a thousandth of a
    // decibel, or above -140 dB (a decay to silence ends there).
    auto same = [] (float a, float b)
    { return std::abs (a - b) <= 1.2e-4f * std::max (std::abs (a), std::abs (b)) + 1.0e-7f; };
    // Only the bins in use are compared, no more than the array holds.
    for (size_t k = 0; k < (size_t) frame.numSpectrumBins && k < frame.spectrumIn.size(); ++k)
        if (! same (frame.spectrumIn[k], shown.spectrumIn[k]) || ! same (frame.spectrumOut[k], shown.spectrumOut[k]))
            return false;
    return true;
}
