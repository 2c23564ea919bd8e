// The plug-in window: layout, display geometry, captions, the refresh timer
// and the meters, on a real processor.

#include "Material.h"
#include "EditorFixture.h"
#include "../SignalHelpers.h"
#include "HostGestures.h"
#include "NativeHostWindow.h"
#include "UiDriver.h" // tools/common

#include "core/ZQ2AudioProcessor.h"
#include "editor/ScreenPresence.h"
#include "editor/ZQ2AudioProcessorEditor.h"

#include <gtest/gtest.h>

using namespace zq2ui;

namespace
{
void setParam (ZQ2AudioProcessor& p, const char* id, float value)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

float getParam (ZQ2AudioProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

/** Records what a host would hear from the processor. */
struct HostListener : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.insert (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++stateChanges;
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        begun.push_back (index);
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        ended.push_back (index);
    }

    std::set<int> changed;
    std::vector<int> begun, ended;
    int stateChanges = 0;
};

int indexOf (ZQ2AudioProcessor& p, const char* id) { return p.parameters.getParameter (id)->getParameterIndex(); }
} // namespace

//==============================================================================
TEST_F (EditorFixture, EveryControlAtItsPlaceWithItsNameAndTooltip)
{
    auto& e = open();
    EXPECT_EQ (e.getWidth(), 982);
    EXPECT_EQ (e.getHeight(), 520);
    EXPECT_TRUE (processor.editorOpen.load());

    struct Place
    {
        juce::Component* control;
        const char* name;
        juce::Rectangle<int> bounds;
        const char* tooltip;
    };
    auto tip = [] (juce::Component* c)
    {
        auto* client = dynamic_cast<juce::TooltipClient*> (c);
        return client != nullptr ? client->getTooltip() : juce::String ("<none>");
    };
    const Place places[] = {
        { &e.getLearnButton(), "Learn", { 88, 344, 111, 40 }, "Analyze the bass and auto-configure" },
        // Every knob says what it is; at the defaults (Auto-Gain on, HPF and
        // side chain off) four are dimmed and say what would make them work.
        { e.findKnob ("gravity"), "gravity", { 266, 353, 100, 100 }, "EQ tilt / low-end weight" },
        { e.findKnob ("pivot"), "pivot", { 66, 398, 64, 64 }, "Center frequency (Pivot)" },
        { e.findKnob ("slope"), "slope", { 158, 398, 64, 64 }, "Shelf slope" },
        { e.findKnob ("gain"), "gain", { 744, 122, 64, 64 }, "Switch AUTO GAIN off to set GAIN by hand" },
        { e.findKnob ("volume"), "volume", { 744, 258, 64, 64 }, "Output level" },
        { e.findKnob ("hpf_freq"), "hpf_freq", { 744, 364, 64, 64 }, "Switch HPF on to use SUB CUT" },
        { &e.getHpfToggle(), "", { 750, 431, 52, 28 }, "High pass filter" },
        { &e.getSideChainToggle(), "", { 510, 340, 96, 31 }, "Side chain" },
        { e.findKnob ("dyn_thresh"), "dyn_thresh", { 471, 394, 64, 64 }, "Switch SIDE CHAIN on to use THRESH" },
        { e.findKnob ("sc_ratio"), "sc_ratio", { 581, 394, 64, 64 }, "Switch SIDE CHAIN on to use RATIO" },
        { &e.getAutoGainToggle(), "", { 732, 201, 88, 29 }, "Auto gain" },
        { &e.getTrackButton(), "track", { 854, 22, 104, 34 }, "Kick / Bass role" },
        { &e.getHelpButton(), "HelpButton", { 152, 27, 16, 16 }, "Send feedback to VESK AUDIO" },
    };
    for (const auto& p : places)
    {
        ASSERT_NE (p.control, nullptr) << p.name;
        SCOPED_TRACE (p.name);
        EXPECT_EQ (p.control->getName(), p.name);
        EXPECT_EQ (p.control->getBounds(), p.bounds);
        EXPECT_EQ (tip (p.control), p.tooltip);
        EXPECT_TRUE (p.control->isVisible());
        EXPECT_TRUE (p.control->getWantsKeyboardFocus() || ! p.control->isEnabled()) << "reached by Tab while it works";
        EXPECT_FALSE (p.control->getMouseClickGrabsKeyboardFocus()) << "never by a click";
    }

    EXPECT_EQ (e.getHpfToggle().labelText, "HPF");
    EXPECT_EQ (e.getHpfToggle().labelFontHeight, 13.0f);
    EXPECT_EQ (e.getSideChainToggle().labelText, "SIDE CHAIN");
    EXPECT_EQ (e.getSideChainToggle().labelFontHeight, 14.0f);
    EXPECT_EQ (e.getAutoGainToggle().labelText, "AUTO GAIN");
    EXPECT_EQ (e.getTooltipWindow().getParentComponent(), &e.getContent());
    EXPECT_EQ (e.getTooltipWindow().getName(), "tooltip");
}

TEST_F (EditorFixture, KnobLabelsSitUnderTheirKnobs)
{
    auto& e = open();
    // Every knob working: a label carries its knob's own tooltip.
    setParam (processor, "autogain", 0.0f);
    setParam (processor, "dyn_on", 1.0f);
    e.timerCallback();
    const std::tuple<const char*, juce::Rectangle<int>, const char*> expected[] = {
        { "pivot", { 53, 461, 90, 16 }, "Center frequency (Pivot)" },
        { "slope", { 145, 461, 90, 16 }, "Shelf slope" },
        { "gravity", { 271, 460, 90, 16 }, "EQ tilt / low-end weight" },
        { "gain", { 731, 182, 90, 16 }, "Input gain" },
        { "volume", { 731, 319, 90, 16 }, "Output level" },
        { "dyn_thresh", { 458, 454, 90, 16 }, "Ducking threshold" },
        { "sc_ratio", { 568, 455, 90, 16 }, "Ducking ratio" },
    };
    const auto& labels = e.getKnobLabels();
    ASSERT_EQ (labels.size(), std::size (expected));
    for (size_t i = 0; i < labels.size(); ++i)
    {
        const auto& [knob, bounds, tooltip] = expected[i];
        SCOPED_TRACE (knob);
        EXPECT_EQ (labels[i]->target.getComponent(), e.findKnob (knob));
        EXPECT_EQ (labels[i]->getBounds(), bounds);
        EXPECT_EQ (labels[i]->getTooltip(), tooltip);
    }
}

TEST_F (EditorFixture, ControlsShowTheParametersAndAltClickValuesAreTheDefaults)
{
    setParam (processor, "pivot", 250.0f);
    setParam (processor, "hpf_on", 1.0f);
    auto& e = open();
    EXPECT_NEAR (e.findKnob ("pivot")->getValue(), 250.0, 1e-3);
    EXPECT_TRUE (e.getHpfToggle().getToggleState());

    const std::pair<const char*, double> defaults[] = { { "gravity", 0.0 },    { "pivot", 100.0 }, { "slope", 0.71 },
                                                        { "gain", 0.0 },       { "volume", 0.0 },  { "hpf_freq", 0.0 },
                                                        { "dyn_thresh", 0.0 }, { "sc_ratio", 4.0 } };
    for (const auto& [id, value] : defaults)
    {
        auto* knob = e.findKnob (id);
        ASSERT_NE (knob, nullptr);
        EXPECT_NEAR (knob->getDoubleClickReturnValue(), value, 0.01) << id;
        EXPECT_TRUE (knob->isDoubleClickReturnEnabled()) << id;
    }
}

//==============================================================================
TEST (DisplayGeometry, ScalesAndGridPositions)
{
    const std::pair<float, float> frequencies[] = { { 50.0f, 111.81f },   { 100.0f, 178.24f },  { 200.0f, 244.67f },
                                                    { 500.0f, 332.48f },  { 1000.0f, 398.91f }, { 2000.0f, 465.33f },
                                                    { 5000.0f, 553.15f }, { 10000.0f, 619.57f } };
    for (const auto& [f, x] : frequencies)
        EXPECT_NEAR (DisplayPainter::freqX (f), x, 0.01f) << f;

    const std::pair<float, float> rows[] = { { 0.0f, 109.12f },   { -15.0f, 141.93f }, { -30.0f, 174.75f },
                                             { -45.0f, 207.56f }, { -60.0f, 240.37f }, { -75.0f, 273.19f },
                                             { -90.0f, 306.0f },  { 20.0f, 109.12f },  { -120.0f, 306.0f } };
    for (const auto& [db, y] : rows)
        EXPECT_NEAR (DisplayPainter::spectrumY (db), y, 0.01f) << db;

    EXPECT_NEAR (DisplayPainter::eqY (12.0f), 109.12f, 0.01f);
    EXPECT_NEAR (DisplayPainter::eqY (0.0f), 207.56f, 0.01f);
    EXPECT_NEAR (DisplayPainter::eqY (-12.0f), 306.0f, 0.01f);
}

namespace
{
/** A neutral frame at 48 kHz with the six band centres, a painter and a
    window-sized image to paint into. */
struct DisplayTest : public ::testing::Test
{
    DisplayTest()
    {
        frame.sampleRate = 48000.0;
        for (size_t j = 0; j < frame.bandFreqHz.size(); ++j)
            frame.bandFreqHz[j] = 45.0f * std::pow (8.0f, (float) j / 5.0f);
    }

    DisplayFrame frame;
    DisplayPainter painter;
    juce::Image image { juce::Image::ARGB, 982, 520, true };
    juce::Graphics g { image };
};
} // namespace

TEST_F (DisplayTest, FlatCurveAndPivotMarkerOnTheZeroRow)
{
    painter.paint (g, frame);

    const auto bounds = painter.getEqCurve().getBounds();
    EXPECT_NEAR (bounds.getY(), 207.56f, 0.02f);
    EXPECT_NEAR (bounds.getBottom(), 207.56f, 0.02f);
    EXPECT_NEAR (bounds.getX(), 24.0f, 0.01f);
    EXPECT_NEAR (bounds.getRight(), 686.0f, 0.01f);

    const auto marker = DisplayPainter::pivotMarker (frame);
    EXPECT_NEAR (marker.x, 178.24f, 0.01f);
    EXPECT_NEAR (marker.y, 207.56f, 0.02f);

    // The grid line at 100 Hz, between the shading strips, in grid grey.
    const auto grid = image.getPixelAt (178, 180);
    EXPECT_EQ (grid.getRed(), 0x33);
    EXPECT_EQ (grid.getGreen(), 0x33);
    EXPECT_EQ (grid.getBlue(), 0x33);
    // The marker's opaque cyan centre.
    EXPECT_EQ (image.getPixelAt (178, 207).getARGB(), 0xff00d4ffu);
    // Outside the recess nothing is drawn.
    EXPECT_EQ (image.getPixelAt (10, 200).getAlpha(), 0);
}

TEST_F (DisplayTest, GravityTiltsAroundThePivot)
{
    frame.gravity = 12.0f;
    painter.paint (g, frame);

    // -6 dB far left, +6 dB far right.
    const auto bounds = painter.getEqCurve().getBounds();
    EXPECT_NEAR (bounds.getBottom(), DisplayPainter::eqY (-6.0f), 1.0f);
    EXPECT_NEAR (bounds.getY(), DisplayPainter::eqY (6.0f), 1.0f);

    // With the side chain on, the curve follows the engine's smoothed value.
    frame.dynOn = true;
    frame.gravityNow = 0.0f;
    painter.paint (g, frame);
    EXPECT_NEAR (painter.getEqCurve().getBounds().getHeight(), 0.0f, 0.05f);
}

TEST_F (DisplayTest, TheFlatCurveLeavesTheZeroDecibelLabelReadable)
{
    painter.paint (g, frame);

    // The curve runs on through the row at y = 207.56 ...
    EXPECT_EQ (image.getPixelAt (120, 207).getRed(), 0xff);
    // ... but not through the label: no curve orange in its backing.
    const auto isCurve = [] (juce::Colour c) { return c.getRed() > 180 && c.getGreen() > 90 && c.getBlue() < 90; };
    for (const auto& label : DisplayPainter::axisLabels())
    {
        if (label.text != "0dB")
            continue;
        const auto backing = DisplayPainter::labelBacking (label).getSmallestIntegerContainer().reduced (1);
        ASSERT_GT (backing.getWidth(), 20);
        for (int y = backing.getY(); y < backing.getBottom(); ++y)
            for (int x = backing.getX(); x < backing.getRight(); ++x)
                ASSERT_FALSE (isCurve (image.getPixelAt (x, y))) << x << ", " << y;
    }
}

TEST_F (DisplayTest, NoSignalDrawsNoSpectrum)
{
    // Silent spectra paint exactly what no spectra at all paint.
    painter.paint (g, frame);
    DisplayPainter other;
    juce::Image without (juce::Image::ARGB, 982, 520, true);
    {
        juce::Graphics g2 (without);
        auto none = frame;
        none.numSpectrumBins = 0;
        other.paint (g2, none);
    }
    for (int y = 92; y < 306; ++y)
        for (int x = 24; x < 686; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getARGB(), without.getPixelAt (x, y).getARGB()) << x << ", " << y;

    // A tone still draws its line, and the floor either side stays unseen.
    frame.spectrumOut[(size_t) std::lround (100.0 * 4096.0 / 48000.0)] = 0.5f;
    juce::Image tone (juce::Image::ARGB, 982, 520, true);
    {
        juce::Graphics g3 (tone);
        DisplayPainter third;
        third.paint (g3, frame);
    }
    int differing = 0;
    for (int y = 92; y < 306; ++y)
        for (int x = 24; x < 686; ++x)
            differing += tone.getPixelAt (x, y) != without.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 100);
    for (int x = 400; x < 680; ++x)
        ASSERT_EQ (tone.getPixelAt (x, 304).getARGB(), without.getPixelAt (x, 304).getARGB()) << x;
}

TEST_F (DisplayTest, TheResponseDimsWhenNoEqApplies)
{
    painter.paint (g, frame);
    const auto lit = image.getPixelAt (400, 207);
    const auto litMarker = image.getPixelAt (180, 207);

    juce::Image dimmed (juce::Image::ARGB, 982, 520, true);
    {
        juce::Graphics g2 (dimmed);
        DisplayPainter other;
        auto kick = frame;
        kick.responseAlpha = 0.3f;
        other.paint (g2, kick);
    }
    EXPECT_LT (dimmed.getPixelAt (400, 207).getAlpha(), lit.getAlpha() * 0.5f);
    EXPECT_LT (dimmed.getPixelAt (180, 207).getAlpha(), litMarker.getAlpha() * 0.65f);
}

TEST (DisplayGeometry, AxisLabelTexts)
{
    juce::StringArray texts;
    for (const auto& l : DisplayPainter::axisLabels())
        texts.add (l.text);
    EXPECT_EQ (texts.joinIntoString (","),
               "50,100,200,500,1k,2k,5k,10k,0,+12dB,-15,+8dB,-30,+4dB,-45,0dB,-60,-4dB,-75,-8dB");

    for (const auto& l : DisplayPainter::axisLabels())
    {
        if (l.text == "0dB")
        {
            EXPECT_EQ (l.colour.getARGB(), juce::Colour (0xff00d4ff).withAlpha (0.9f).getARGB());
        }
        if (l.text == "100")
        {
            EXPECT_EQ (l.box, juce::Rectangle<int> (158, 291, 40, 12));
        }
        if (l.text == "+12dB")
        {
            EXPECT_EQ (l.box, juce::Rectangle<int> (28, 105, 40, 12));
        }
    }
}

TEST_F (DisplayTest, BandDepthsRiseAtOnceAndFallBySixtyPercent)
{
    frame.bandDuckDb[2] = 6.0f;
    painter.paint (g, frame);
    EXPECT_FLOAT_EQ (painter.getBandDepthShown()[2], 6.0f);

    frame.bandDuckDb[2] = 0.0f;
    for (float expected : { 2.4f, 0.96f, 0.384f })
    {
        painter.paint (g, frame);
        EXPECT_NEAR (painter.getBandDepthShown()[2], expected, 1e-5f);
    }
}

//==============================================================================
TEST (Meters, BallisticsRiseAtOnceHoldAndFall)
{
    float level = 0.0f, peak = 0.0f;
    int hold = 0;
    MeterPainter::updateBallistics (0.5f, level, peak, hold);
    EXPECT_EQ (level, 0.5f);
    EXPECT_EQ (peak, 0.5f);
    EXPECT_EQ (hold, 45);

    // The bar falls 10 % per paint, the peak line waits 45 paints.
    MeterPainter::updateBallistics (0.0f, level, peak, hold);
    EXPECT_FLOAT_EQ (level, 0.45f);
    for (int i = 1; i < 44; ++i)
        MeterPainter::updateBallistics (0.0f, level, peak, hold);
    EXPECT_EQ (peak, 0.5f);
    MeterPainter::updateBallistics (0.0f, level, peak, hold);
    EXPECT_EQ (peak, 0.5f * 0.9f);
    EXPECT_EQ (hold, 0);
}

TEST (Meters, MinusThirtyDecibelsIsHalfHeightAndZeroDecibelsDoesNotLatch)
{
    MeterPainter meters;
    juce::Image image (juce::Image::ARGB, 982, 520, true);
    juce::Graphics g (image);

    MeterFrame frame;
    frame.peakLevel = std::pow (10.0f, -30.0f / 20.0f);
    meters.paint (g, frame);
    EXPECT_NEAR (meters.outMeterLevel, 0.5f, 1e-5f);
    EXPECT_NEAR (meters.outMeterPeak, 0.5f, 1e-5f);
    // Bar top at 129 + 0.5 x 331 = 294.5: cyan below, nothing above.
    EXPECT_GT (image.getPixelAt (897, 300).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (897, 280).getAlpha(), 0);

    frame.peakLevel = 1.0f;
    meters.paint (g, frame);
    EXPECT_FALSE (meters.outClipped);
    frame.peakLevel = 1.01f;
    frame.kickLevel = 1.5f;
    meters.paint (g, frame);
    EXPECT_TRUE (meters.outClipped);
    EXPECT_TRUE (meters.scClipped);

    // Twelve dB of ducking: the amber bar reaches half way.
    MeterPainter ducking;
    juce::Image duckImage (juce::Image::ARGB, 982, 520, true);
    juce::Graphics dg (duckImage);
    frame = {};
    frame.duckDepthDb = 12.0f;
    ducking.paint (dg, frame);
    EXPECT_GT (duckImage.getPixelAt (897, 285).getAlpha(), 0);
    EXPECT_EQ (duckImage.getPixelAt (897, 300).getAlpha(), 0);
    EXPECT_GT (duckImage.getPixelAt (897, 131).getRed(), 200);

    // In the Kick role the OUT bar is orange and nothing else is drawn.
    MeterPainter kick;
    juce::Image kickImage (juce::Image::ARGB, 982, 520, true);
    juce::Graphics kg (kickImage);
    frame = {};
    frame.role = 0;
    frame.peakLevel = 0.5f;
    frame.kickLevel = 2.0f;
    frame.duckDepthDb = 12.0f;
    kick.paint (kg, frame);
    const auto out = kickImage.getPixelAt (897, 455);
    EXPECT_GT (out.getRed(), 200);
    EXPECT_LT (out.getBlue(), 60);
    for (int y = 118; y < 460; ++y)
        ASSERT_EQ (kickImage.getPixelAt (927, y).getAlpha(), 0) << y;
}

TEST (Meters, TheOutLevelAndItsPeakLineStayReadableUnderDucking)
{
    // -1 dB out (bar top near 134) with 24 dB of ducking hanging over the
    // whole groove, on a dark panel as in the window.
    MeterPainter meters;
    juce::Image image (juce::Image::ARGB, 982, 520, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff101114));
    MeterFrame frame;
    frame.peakLevel = std::pow (10.0f, -6.0f / 20.0f); // fraction 0.9: top at 162.1
    frame.duckDepthDb = 24.0f;
    meters.paint (g, frame);

    // The peak line keeps its brightened cyan.
    const auto peak = image.getPixelAt (897, 162);
    EXPECT_GT (peak.getBlue(), 230);
    EXPECT_GT (peak.getBlue(), peak.getRed() + 100);

    // Inside both bars the level's cyan leads all the way down.
    for (int y : { 200, 300, 440 })
    {
        const auto c = image.getPixelAt (897, y);
        EXPECT_GT (c.getBlue(), c.getRed()) << y;
    }

    // Above the level the ducking shows in amber.
    frame.peakLevel = std::pow (10.0f, -40.0f / 20.0f);
    MeterPainter low;
    g.fillAll (juce::Colour (0xff101114));
    low.paint (g, frame);
    const auto amber = image.getPixelAt (897, 150);
    EXPECT_GT (amber.getRed(), 200);
    EXPECT_LT (amber.getBlue(), 120);
}

TEST_F (EditorFixture, OnlyAClickOnTheMeterPanelClearsTheClipLatches)
{
    auto& e = open();
    DesktopWindow window (e, e.getWidth(), e.getHeight());
    Mouse mouse (window);

    e.getMeters().outClipped = e.getMeters().scClipped = true;
    for (auto p : { juce::Point<float> (886.0f, 300.0f),
                    juce::Point<float> (937.0f, 300.0f),
                    juce::Point<float> (900.0f, 115.0f),
                    juce::Point<float> (900.0f, 464.0f) })
    {
        mouse.wait (600);
        mouse.click (p);
        pump (30);
        EXPECT_TRUE (e.getMeters().outClipped) << p.toString();
    }

    for (auto p : { juce::Point<float> (887.0f, 116.0f), juce::Point<float> (936.0f, 463.0f) })
    {
        e.getMeters().outClipped = e.getMeters().scClipped = true;
        mouse.wait (600);
        mouse.click (p);
        pump (30);
        EXPECT_FALSE (e.getMeters().outClipped) << p.toString();
        EXPECT_FALSE (e.getMeters().scClipped) << p.toString();
    }
}

// An over latches the indicator even when no frame was painted while it
// lasted: the window hidden by the host, or the over gone by the next frame.
// A window opened later starts clear.
TEST_F (EditorFixture, AnOverLatchesTheClipIndicatorWhetherOrNotAFrameSawIt)
{
    auto* param = processor.parameters.getParameter ("tp_safe");
    param->setValueNotifyingHost (0.0f); // no ceiling
    processor.parameters.getParameter ("autogain")->setValueNotifyingHost (0.0f);
    processor.parameters.getParameter ("volume")->setValueNotifyingHost (
        processor.parameters.getParameter ("volume")->convertTo0to1 (12.0f));

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    auto play = [&] (float level, int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            zq2test::fillSine (buffer, level, 0.02f, b * 512);
            processor.processBlock (buffer, midi);
        }
    };

    play (0.9f, 1); // an over before any window
    auto& e = open(); // (never shown: no frame is painted)
    e.timerCallback();
    EXPECT_FALSE (e.getMeters().outClipped) << "a new window starts clear";

    play (0.05f, 4);
    play (0.9f, 1);
    play (0.05f, 4); // gone again before the window looks
    ASSERT_LT (processor.getEngine().display.peakLevel.load(), 1.0f);
    e.timerCallback();
    EXPECT_TRUE (e.getMeters().outClipped);
    EXPECT_FALSE (e.getMeters().scClipped);
}

//==============================================================================
TEST (LearnCaption, ProgressNeverReaches100BeforeTheEnd)
{
    EXPECT_EQ (ZQ2AudioProcessorEditor::learnCaptionFor (false, 48000.0f, 0), "LEARN");
    EXPECT_EQ (ZQ2AudioProcessorEditor::learnCaptionFor (true, 48000.0f, 240000), "LEARNING 0%");
    EXPECT_EQ (ZQ2AudioProcessorEditor::learnCaptionFor (true, 48000.0f, 180000), "LEARNING 25%");
    EXPECT_EQ (ZQ2AudioProcessorEditor::learnCaptionFor (true, 48000.0f, 1), "LEARNING 99%");
    EXPECT_EQ (ZQ2AudioProcessorEditor::learnCaptionFor (true, 48000.0f, 0), "LEARNING 100%");
    EXPECT_EQ (ZQ2AudioProcessorEditor::learnCaptionFor (true, 48000.0f, 999999), "LEARNING 0%");
    EXPECT_EQ (ZQ2AudioProcessorEditor::learnCaptionFor (true, 0.0f, 5), "LEARNING 100%");
}

TEST_F (EditorFixture, LearnButtonCaptionFollowsTheAnalyser)
{
    auto& e = open();
    EXPECT_EQ (e.learnCaption(), "LEARN");
    e.getLearnButton().setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (getParam (processor, "learn"), 1.0f);
    EXPECT_EQ (e.learnCaption(), "LEARNING 0%"); // nothing analysed yet
}

TEST_F (EditorFixture, TrackSelectorCodesAndCaptions)
{
    auto& e = open();
    struct Case
    {
        int group, role, code;
        const char* caption;
    };
    const Case cases[] = { { 1, 0, 1, "G1  Kick" },
                           { 1, 1, 2, "G1  Bass" },
                           { 3, 1, 6, "G3  Bass" },
                           { 2, 0, 3, "G2  Kick" },
                           { 4, 1, 8, "G4  Bass" } };
    for (const auto& c : cases)
    {
        setParam (processor, "group", (float) c.group);
        setParam (processor, "role", (float) c.role);
        EXPECT_EQ (e.trackCode(), c.code);
        EXPECT_EQ (e.getTrackButton().getIndex(), c.code);
        EXPECT_EQ (e.trackCaption(), c.caption);
    }

    // Choosing an item writes group, then role.
    for (const auto& c : cases)
    {
        setParam (processor, "group", 1.0f);
        setParam (processor, "role", 1.0f - (float) c.role);
        e.getTrackButton().onSelect (c.code);
        EXPECT_EQ (getParam (processor, "group"), (float) c.group);
        EXPECT_EQ (getParam (processor, "role"), (float) c.role);
    }
}

//==============================================================================
TEST_F (EditorFixture, EnableAndDimByRoleAndSwitches)
{
    auto& e = open();
    const float dim = zq2::controlrules::inactiveAlpha;
    struct Case
    {
        float role, autogain, dynOn, hpfOn;
    };
    for (const auto& c : { Case { 1, 1, 0, 0 }, Case { 1, 0, 1, 1 }, Case { 0, 1, 1, 1 }, Case { 0, 0, 0, 0 } })
    {
        SCOPED_TRACE (juce::String (c.role) + " " + juce::String (c.autogain) + " " + juce::String (c.dynOn) + " "
                      + juce::String (c.hpfOn));
        setParam (processor, "role", c.role);
        setParam (processor, "autogain", c.autogain);
        setParam (processor, "dyn_on", c.dynOn);
        setParam (processor, "hpf_on", c.hpfOn);
        e.timerCallback();

        const bool bass = c.role > 0.5f;
        const float base = bass ? 1.0f : dim;
        for (juce::Component* always : { (juce::Component*) &e.getLearnButton(),
                                         (juce::Component*) e.findKnob ("gravity"),
                                         (juce::Component*) e.findKnob ("pivot"),
                                         (juce::Component*) e.findKnob ("slope"),
                                         (juce::Component*) e.findKnob ("volume"),
                                         (juce::Component*) &e.getSideChainToggle(),
                                         (juce::Component*) &e.getAutoGainToggle(),
                                         (juce::Component*) &e.getHpfToggle() })
        {
            EXPECT_EQ (always->isEnabled(), bass) << always->getName();
            EXPECT_NEAR (always->getAlpha(), base, 0.005f) << always->getName();
        }

        // A dimmed knob says why, in the window's words, and so does its name.
        auto expectKnob = [&] (const char* id, bool switchOn, const char* why)
        {
            auto* knob = e.findKnob (id);
            EXPECT_EQ (knob->isEnabled(), bass && switchOn) << id;
            EXPECT_NEAR (knob->getAlpha(), bass && switchOn ? 1.0f : dim, 0.005f) << id;
            if (! bass)
                EXPECT_TRUE (knob->getTooltip().startsWith ("A Kick track only sends to its group")) << id;
            else if (! switchOn)
                EXPECT_EQ (knob->getTooltip(), why) << id;
            else
                EXPECT_FALSE (knob->getTooltip().containsIgnoreCase ("switch")) << id;
        };
        expectKnob ("gain", c.autogain < 0.5f, "Switch AUTO GAIN off to set GAIN by hand");
        expectKnob ("dyn_thresh", c.dynOn > 0.5f, "Switch SIDE CHAIN on to use THRESH");
        expectKnob ("sc_ratio", c.dynOn > 0.5f, "Switch SIDE CHAIN on to use RATIO");
        expectKnob ("hpf_freq", c.hpfOn > 0.5f, "Switch HPF on to use SUB CUT");

        for (auto& label : e.getKnobLabels())
            EXPECT_EQ (label->getTooltip(), label->target->getTooltip());

        // The way back to Bass is always open.
        EXPECT_TRUE (e.getTrackButton().isEnabled());
        EXPECT_EQ (e.getTrackButton().getAlpha(), 1.0f);
        EXPECT_TRUE (e.getHelpButton().isEnabled());
        EXPECT_EQ (e.getHelpButton().getAlpha(), 1.0f);
    }
}

// A dimmed knob's name is veiled with it: the caption under THRESH loses
// most of its light while the side chain is off.
// Hovering a dimmed control shows why it is dimmed: the tooltip window finds
// the dimmed knob under the pointer (and its name) and takes its text.
TEST_F (EditorFixture, HoveringADimmedControlSaysWhatWouldMakeItWork)
{
    auto& e = open();
    setParam (processor, "dyn_on", 0.0f);
    setParam (processor, "autogain", 1.0f);
    e.timerCallback();
    struct Case
    {
        juce::Point<int> at;
        const char* tip;
    };
    for (const auto& c : { Case { { 503, 426 }, "Switch SIDE CHAIN on to use THRESH" },
                           Case { { 503, 462 }, "Switch SIDE CHAIN on to use THRESH" },
                           Case { { 776, 154 }, "Switch AUTO GAIN off to set GAIN by hand" },
                           Case { { 98, 430 }, "Center frequency (Pivot)" } })
    {
        // (What the tooltip window shows for the component under the pointer;
        // it asks only when its process is in front, which a bare test
        // display does not say.)
        auto* under = dynamic_cast<juce::TooltipClient*> (e.getContent().getComponentAt (c.at));
        ASSERT_NE (under, nullptr) << c.at.toString();
        EXPECT_EQ (under->getTooltip(), c.tip) << c.at.toString();
    }
}

TEST_F (EditorFixture, ADimmedKnobIsDimmedWithItsBodyAndName)
{
    auto& e = open();
    // The brightest pixel of an area: THRESH's name, and its knob's body
    // (part of the picture) around the centre.
    auto peakIn = [&e] (juce::Rectangle<int> area)
    {
        const auto image = render (e);
        float peak = 0.0f;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                peak = juce::jmax (peak, image.getPixelAt (x, y).getBrightness());
        return peak;
    };
    const juce::Rectangle<int> name (475, 455, 57, 15), body (488, 411, 30, 16);
    setParam (processor, "dyn_on", 1.0f);
    e.timerCallback();
    const float litName = peakIn (name), litBody = peakIn (body);
    setParam (processor, "dyn_on", 0.0f);
    e.timerCallback();
    EXPECT_LT (peakIn (name), litName * 0.5f);
    EXPECT_LT (peakIn (body), litBody * 0.6f);
}

TEST_F (EditorFixture, TheLearnButtonShowsOnlyTheEditorsDrawing)
{
    auto& e = open();
    auto& learn = e.getLearnButton();
    for (bool on : { false, true })
    {
        learn.setToggleState (on, juce::dontSendNotification);
        const auto own = render (learn);
        for (int y = 0; y < own.getHeight(); ++y)
            for (int x = 0; x < own.getWidth(); ++x)
                ASSERT_EQ (own.getPixelAt (x, y).getAlpha(), 0) << on << " " << x << ", " << y;
    }
    learn.setToggleState (false, juce::dontSendNotification);
}

TEST_F (EditorFixture, TheKickRoleDimsTheLearnCaptionWithItsButton)
{
    auto& e = open();
    // The brightest pixel of the LEARN caption's letters.
    auto captionPeak = [&e]
    {
        const auto image = render (e);
        float peak = 0.0f;
        for (int y = 355; y < 374; ++y)
            for (int x = 115; x < 175; ++x)
                peak = juce::jmax (peak, image.getPixelAt (x, y).getBrightness());
        return peak;
    };
    const float bass = captionPeak();
    setParam (processor, "role", 0.0f);
    e.timerCallback();
    const float kick = captionPeak();
    EXPECT_LT (kick, bass * 0.6f);
    EXPECT_NEAR (e.getLearnButton().getAlpha(), zq2::controlrules::inactiveAlpha, 0.005f);
}

TEST_F (EditorFixture, AKnobsValuePopupStaysAboveTheCaptions)
{
    auto& e = open();
    DesktopWindow window (e, e.getWidth(), e.getHeight());
    Mouse mouse (window);

    // A knob's popup, wherever it stands (here moved over the Learn and
    // track captions in turn), is drawn above them.
    const auto c = e.findKnob ("gravity")->getBounds().getCentre().toFloat();
    mouse.down (c);
    mouse.drag (c.translated (0.0f, -10.0f));
    juce::Component* popup = nullptr;
    for (auto* child : e.getContent().getChildren())
        if (dynamic_cast<juce::BubbleComponent*> (child) != nullptr && child->isVisible())
            popup = child;
    ASSERT_NE (popup, nullptr);

    for (const auto caption : { e.getLearnButton().getBounds(), e.getTrackButton().getBounds() })
    {
        popup->setTopLeftPosition (caption.getCentre() - popup->getLocalBounds().getCentre());
        const auto overlap = popup->getBounds().getIntersection (caption);
        ASSERT_GT (overlap.getWidth() * overlap.getHeight(), 1000);

        // Where they overlap, the window shows the popup alone.
        const auto withCaptions = render (e);
        const auto popupAlone = render (*popup);
        int compared = 0;
        for (int y = overlap.getY(); y < overlap.getBottom(); ++y)
            for (int x = overlap.getX(); x < overlap.getRight(); ++x)
            {
                const auto own = popupAlone.getPixelAt (x - popup->getX(), y - popup->getY());
                if (own.getAlpha() == 255)
                {
                    ++compared;
                    ASSERT_EQ (withCaptions.getPixelAt (x, y).getARGB(), own.getARGB()) << x << ", " << y;
                }
            }
        EXPECT_GT (compared, 500);
    }
    mouse.up (c.translated (0.0f, -10.0f));
}

TEST_F (EditorFixture, TheTypedValueBubbleScalesWithTheEditor)
{
    auto& e = open();
    juce::Rectangle<int> atOne;
    for (float scale : { 1.0f, 1.5f, 2.0f })
    {
        SCOPED_TRACE (scale);
        e.setScaleFactor (scale);
        DesktopWindow window (e, (int) std::ceil (982 * scale), (int) std::ceil (520 * scale));
        auto& knob = *e.findKnob ("gravity");
        knob.showValueEditor();
        pump();
        auto* bubble = knob.getValueBubble();
        ASSERT_NE (bubble, nullptr);
        EXPECT_EQ (bubble->getParentComponent(), &e.getContent());

        const auto onScreen = bubble->getScreenBounds();
        const auto knobOnScreen = knob.getScreenBounds();
        if (scale == 1.0f)
            atOne = onScreen;
        EXPECT_NEAR (onScreen.getWidth(), atOne.getWidth() * scale, 1.0);
        EXPECT_NEAR (onScreen.getHeight(), atOne.getHeight() * scale, 1.0);
        EXPECT_NEAR (knobOnScreen.getWidth(), 100 * scale, 1.0);
        // Standing on the knob's top edge, centred on it.
        EXPECT_NEAR (onScreen.getBottom(), knobOnScreen.getY(), 1.0 * scale);
        EXPECT_NEAR (onScreen.getCentreX(), knobOnScreen.getCentreX(), 1.0 * scale);

        knob.closeValueEditor (false);
        e.setScaleFactor (1.0f);
        window.removeChildComponent (&e);
    }
}

TEST (ValueBubble, OutlineAndCaretStandOutFromTheFill)
{
    // WCAG contrast of two opaque colours.
    auto contrast = [] (juce::Colour a, juce::Colour b)
    {
        auto lum = [] (juce::Colour c)
        {
            auto lin = [] (juce::uint8 v)
            {
                const double x = v / 255.0;
                return x <= 0.03928 ? x / 12.92 : std::pow ((x + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * lin (c.getRed()) + 0.7152 * lin (c.getGreen()) + 0.0722 * lin (c.getBlue());
        };
        const double la = lum (a), lb = lum (b);
        return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
    };
    const juce::Colour fill (0xff17181c);
    EXPECT_GE (contrast (InlineValueBubble::outlineColour, fill), 4.5);

    ZQ2AudioProcessor processor;
    ZQ2Slider knob;
    juce::Component parent;
    parent.setSize (200, 200);
    parent.addAndMakeVisible (knob);
    knob.setBounds (50, 80, 64, 64);
    knob.configure (processor.parameters, "pivot", " Hz", &parent);
    knob.showValueEditor();
    ASSERT_NE (knob.getValueBubble(), nullptr);
    const auto caret = knob.getValueBubble()->textEditor.findColour (juce::CaretComponent::caretColourId);
    const auto selected = fill.overlaidWith (juce::Colour (0x5500d4ff));
    EXPECT_GE (contrast (caret, fill), 7.0);
    EXPECT_GE (contrast (caret, selected), 4.5);
    knob.closeValueEditor (false);
}

//==============================================================================
namespace
{
/** Prepares a processor at 48 kHz in 512-sample blocks, as a host does,
    with the side-chain input enabled when asked. */
void prepare (ZQ2AudioProcessor& p, bool sideChain = false)
{
    if (sideChain)
        p.getBus (true, 1)->enable (true);
    p.setRateAndBufferSizeDetails (48000.0, 512);
    p.prepareToPlay (48000.0, 512);
}

/** Runs a real Learn on looped kick-and-bass material until it completes. */
bool learnUntilDone (ZQ2AudioProcessor& p)
{
    const auto bass = material::bass (48000.0, 4.0, 3, 0.4f);
    const auto kick = material::kick (48000.0, 4.0);
    setParam (p, "learn", 1.0f);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (p.getTotalNumInputChannels(), 512);
    for (int pos = 0; pos < 48000 * 20; pos += 512)
    {
        buffer.clear();
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, (ch < 2 ? bass : kick).getSample (ch % 2, (pos + i) % bass.getNumSamples()));
        p.processBlock (buffer, midi);
        if (p.learnCompleted.load())
            return true;
    }
    return false;
}
} // namespace

TEST (EditorLearn, ResultsFinishedWhileClosedReachTheHostThroughTheControls)
{
    ZQ2AudioProcessor processor;
    prepare (processor, true);
    setParam (processor, "autogain", 0.0f); // so that switching it on is a change
    ASSERT_TRUE (learnUntilDone (processor)); // no editor open
    const auto expected = processor.computeLearnSuggestions();
    ASSERT_TRUE (expected.setDucking);

    HostListener host;
    processor.addListener (&host);
    std::unique_ptr<ZQ2AudioProcessorEditor> editor (
        dynamic_cast<ZQ2AudioProcessorEditor*> (processor.createEditorIfNeeded()));
    pump (80); // the first ticks of the timer

    EXPECT_FALSE (processor.learnCompleted.load());
    EXPECT_EQ (getParam (processor, "learn"), 0.0f);
    EXPECT_FALSE (editor->getLearnButton().getToggleState());
    EXPECT_NEAR (getParam (processor, "pivot"), expected.pivot, 0.01f);
    EXPECT_NEAR (getParam (processor, "gravity"), expected.gravity, 0.01f);
    EXPECT_EQ (getParam (processor, "slope"), 1.0f);
    EXPECT_EQ (getParam (processor, "autogain"), 1.0f);
    EXPECT_EQ (getParam (processor, "hpf_freq"), 30.0f);
    EXPECT_EQ (getParam (processor, "hpf_on"), 1.0f);
    EXPECT_EQ (getParam (processor, "dyn_on"), 1.0f);
    EXPECT_NEAR (getParam (processor, "dyn_thresh"), expected.dynThresh, 0.01f);
    EXPECT_NEAR (getParam (processor, "sc_ratio"), expected.scRatio, 0.01f);
    EXPECT_NEAR (getParam (processor, "gain"), processor.autoGainDb(), 0.01f);

    // Each change reached the host inside a gesture, as a user edit would.
    for (auto* id : { "pivot",
                      "gravity",
                      "slope",
                      "autogain",
                      "hpf_freq",
                      "hpf_on",
                      "gain",
                      "dyn_on",
                      "dyn_thresh",
                      "sc_ratio",
                      "learn" })
    {
        const int index = indexOf (processor, id);
        EXPECT_EQ (host.changed.count (index), 1u) << id;
        EXPECT_NE (std::find (host.begun.begin(), host.begun.end(), index), host.begun.end()) << id;
        EXPECT_NE (std::find (host.ended.begin(), host.ended.end(), index), host.ended.end()) << id;
    }

    processor.removeListener (&host);
    processor.editorBeingDeleted (editor.get());
}

TEST (EditorLearn, ACompletionInTheKickRoleOnlySwitchesLearnOff)
{
    ZQ2AudioProcessor processor;
    prepare (processor);
    setParam (processor, "role", 0.0f);
    setParam (processor, "learn", 1.0f);
    setParam (processor, "pivot", 222.0f);
    processor.learnCompleted = true;

    std::unique_ptr<ZQ2AudioProcessorEditor> editor (
        dynamic_cast<ZQ2AudioProcessorEditor*> (processor.createEditorIfNeeded()));
    editor->timerCallback();
    editor->timerCallback(); // the first tick also disables the Learn button

    EXPECT_FALSE (processor.learnCompleted.load());
    EXPECT_EQ (getParam (processor, "learn"), 0.0f);
    EXPECT_EQ (getParam (processor, "pivot"), 222.0f);
    EXPECT_EQ (getParam (processor, "hpf_on"), 0.0f);
    processor.editorBeingDeleted (editor.get());
}

TEST (EditorLearn, ALearnFinishingDuringADragWinsAndTheHostSeesBalancedGestures)
{
    ZQ2AudioProcessor processor;
    prepare (processor, true);
    ASSERT_TRUE (learnUntilDone (processor));
    processor.learnCompleted = false; // held back until the drag is under way
    const auto expected = processor.computeLearnSuggestions();

    std::unique_ptr<ZQ2AudioProcessorEditor> editor (
        dynamic_cast<ZQ2AudioProcessorEditor*> (processor.createEditorIfNeeded()));
    {
        DesktopWindow window (*editor, editor->getWidth(), editor->getHeight());
        Mouse mouse (window);
        GestureLog host (processor, { "pivot", "gravity", "learn" });

        // The user drags the pivot knob up, well away from what Learn found.
        auto& pivot = *editor->findKnob ("pivot");
        const auto c = pivot.getBounds().getCentre().toFloat();
        mouse.down (c);
        mouse.drag (c.translated (0.0f, -20.0f));
        mouse.drag (c.translated (0.0f, -40.0f));
        // (No message loop here: the synthetic press is not the real
        // pointer's, and the framework would release it.)
        ASSERT_TRUE (pivot.isDragInProgress());
        ASSERT_GT (getParam (processor, "pivot"), expected.pivot + 20.0f);

        processor.learnCompleted = true;
        editor->timerCallback();
        EXPECT_NEAR (getParam (processor, "pivot"), expected.pivot, 0.01f);
        EXPECT_FALSE (pivot.isDragInProgress());

        // The rest of the press changes nothing.
        mouse.drag (c.translated (0.0f, -80.0f));
        mouse.drag (c.translated (0.0f, 60.0f));
        mouse.up (c.translated (0.0f, 60.0f));
        pump();
        EXPECT_NEAR (getParam (processor, "pivot"), expected.pivot, 0.01f);
        EXPECT_EQ (getParam (processor, "learn"), 0.0f);

        for (auto* id : { "pivot", "gravity", "learn" })
            EXPECT_TRUE (host.balanced (id)) << id << ": " << host.events.joinIntoString (", ");
        EXPECT_EQ (host.count ("pivot begin"), 2) << "the drag's gesture, then Learn's";
        EXPECT_EQ (host.events[host.events.size() - 1], "learn end");

        // The next press drags again.
        mouse.wait (1000); // not a double-click
        mouse.down (c);
        mouse.drag (c.translated (0.0f, -30.0f));
        mouse.up (c.translated (0.0f, -30.0f));
        pump();
        EXPECT_GT (getParam (processor, "pivot"), expected.pivot + 5.0f);
        EXPECT_TRUE (host.balanced ("pivot"));
    }
    processor.editorBeingDeleted (editor.get());
}

TEST (EditorLearn, ACompletionAppliesOnlyInTheRoleThatProducedItAndLearnIsWrittenOnlyOnAChange)
{
    struct Case
    {
        const char* name;
        int producedIn, roleNow;
        bool learnOn, applies;
    };
    const Case cases[] = {
        { "Kick completion found later in the Bass role", 0, 1, false, false },
        { "Kick completion in the Kick role", 0, 0, false, false },
        { "Bass completion after a switch to Kick", 1, 0, true, false },
        { "Bass completion in the Bass role", 1, 1, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ZQ2AudioProcessor processor;
        prepare (processor);
        setParam (processor, "role", (float) c.producedIn);
        setParam (processor, "learn", c.learnOn ? 1.0f : 0.0f);
        setParam (processor, "pivot", 222.0f);
        processor.learnCompletedRole = c.producedIn;
        processor.learnCompleted = true;
        setParam (processor, "role", (float) c.roleNow);

        GestureLog host (processor, { "learn", "pivot", "hpf_on", "slope" });
        std::unique_ptr<ZQ2AudioProcessorEditor> editor (
            dynamic_cast<ZQ2AudioProcessorEditor*> (processor.createEditorIfNeeded()));
        editor->timerCallback();
        editor->timerCallback();

        EXPECT_FALSE (processor.learnCompleted.load());
        EXPECT_EQ (getParam (processor, "learn"), 0.0f);
        EXPECT_EQ (host.count ("learn value"), c.learnOn ? 1 : 0);
        EXPECT_EQ (getParam (processor, "hpf_on"), c.applies ? 1.0f : 0.0f);
        EXPECT_NEAR (getParam (processor, "slope"), c.applies ? 1.0f : 0.71f, 1e-6f);
        if (! c.applies)
        {
            EXPECT_EQ (getParam (processor, "pivot"), 222.0f);
        }
        for (auto* id : { "learn", "pivot", "hpf_on", "slope" })
            EXPECT_TRUE (host.balanced (id)) << id;
        processor.editorBeingDeleted (editor.get());
    }
}

namespace
{
/** Shows an editor embedded in a host's native window, as the VST3 wrapper
    embeds it; it leaves the window again when this goes. */
struct EmbeddedEditor
{
    explicit EmbeddedEditor (juce::Component& e) : editor (e), host (e.getWidth(), e.getHeight())
    {
        editor.addToDesktop (0, host.handle());
        editor.setVisible (true);
        // Mapped and viewable (a busy X server takes its time).
        for (int i = 0; i < 200 && ! isOnScreen (editor); ++i)
            pump (10);
        pump (300);
    }

    /** Gives the plug-in's window the X focus, as a host does, and waits
        until the framework has seen it arrive. */
    void focusPlugIn()
    {
        for (int i = 0; i < 100 && ! editor.getPeer()->isFocused(); ++i)
        {
            NativeHostWindow::focusNativeWindowOf (editor);
            pump (20);
        }
        pump (100);
    }
    ~EmbeddedEditor() { editor.removeFromDesktop(); }

    juce::Component& editor;
    NativeHostWindow host;
};
} // namespace

TEST_F (EditorFixture, AHiddenWindowDoesNotPaint)
{
    auto& e = open();
    EmbeddedEditor embedded (e);
    auto& host = embedded.host;

    // Waits (up to 3 s, for a busy machine) until a condition holds, with
    // audio playing (a still window paints nothing).
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    int played = 0;
    auto waitFor = [&] (auto condition)
    {
        for (int i = 0; i < 300 && ! condition(); ++i, played += 512)
        {
            zq2test::fillSine (buffer, 0.3f, 0.01f, played);
            processor.processBlock (buffer, midi);
            pump (10);
        }
        return condition();
    };
    auto refreshing = [&e] { return e.getRefreshInterval() == ZQ2AudioProcessorEditor::refreshInterval; };
    auto resting = [&e] { return e.getRefreshInterval() == ZQ2AudioProcessorEditor::hiddenCheckInterval; };

    // Paints already on their way when the window went (a busy machine may
    // deliver them late) are let through: then nothing more may come. The
    // window's queued regions are painted at once rather than whenever the
    // X server acknowledges the previous paint.
    auto waitForPaintsToStop = [&e]
    {
        NativeHostWindow::paintQueuedRegionsNow (e);
        for (int i = 0; i < 10; ++i)
        {
            const int before = e.getPaintCount();
            pump (300);
            if (e.getPaintCount() == before)
                return;
        }
    };

    const int start = e.getPaintCount();
    EXPECT_TRUE (waitFor ([&] { return e.getPaintCount() > start + 5; })) << "refreshing while shown";
    EXPECT_TRUE (refreshing());

    // The host hides its window without telling the framework; once the
    // editor has noticed (and a paint already on its way is done), nothing
    // more is painted.
    host.hide();
    EXPECT_TRUE (waitFor (resting));
    waitForPaintsToStop();
    // (One stray paint is let through: a focus or visibility change the X
    // server reports late repaints once. A window that keeps refreshing
    // would paint dozens of times in this second.)
    const int hiddenFrom = e.getPaintCount();
    pump (1000);
    EXPECT_LE (e.getPaintCount(), hiddenFrom + 1);
    EXPECT_TRUE (resting());

    // Shown again: it refreshes again.
    host.show();
    EXPECT_TRUE (waitFor ([&] { return refreshing() && e.getPaintCount() > hiddenFrom + 5; }));

    // Hidden through the framework (a window closed by the host's own code).
    e.setVisible (false);
    EXPECT_TRUE (waitFor (resting));
    waitForPaintsToStop();
    const int invisibleFrom = e.getPaintCount();
    pump (1000);
    EXPECT_LE (e.getPaintCount(), invisibleFrom + 1);

    const int shownAgainFrom = e.getPaintCount();
    e.setVisible (true);
    EXPECT_TRUE (waitFor ([&] { return e.getPaintCount() > shownAgainFrom; }));
}

// Nothing playing and nothing changing: once the meters and the display
// have come to rest, a shown window paints nothing; audio, a parameter or an
// over brings the refresh back.
TEST_F (EditorFixture, AStillWindowPaintsNothing)
{
    parkPointer(); // (a pointer over the window brings its tooltips, which poll it)
    auto& e = open();
    DesktopWindow window (e, e.getWidth(), e.getHeight());
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    auto play = [&] (float level)
    {
        zq2test::fillSine (buffer, level, 0.01f);
        processor.processBlock (buffer, midi);
    };

    // Some sound, then silence: the spectra fall away and the meters fall.
    for (int b = 0; b < 20; ++b)
    {
        play (0.5f);
        pump (16);
    }
    // (The analyser runs with the window open: silent blocks let it decay.)
    auto settled = [&]
    {
        for (int i = 0; i < 800; ++i)
        {
            play (0.0f);
            const int before = e.getPaintCount();
            pump (40);
            if (e.getPaintCount() == before)
                return true;
        }
        return false;
    };
    ASSERT_TRUE (settled()) << "the window never came to rest";
    const int still = e.getPaintCount();
    pump (800);
    EXPECT_EQ (e.getPaintCount(), still) << "painted with nothing moving";
    EXPECT_EQ (e.getRefreshInterval(), ZQ2AudioProcessorEditor::quietInterval) << "looks less often when still";

    // Nor does anything else wake the message thread much more often than
    // the quiet refresh: the window's own frame timer rests once it has had
    // nothing to paint for three seconds (it ran at the display's rate).
    pump (3200);
    // (At most about twice the quiet rate: on a loaded machine the timer's
    // messages and the display's events bunch up; before, the thread woke
    // at the display's rate, 60 to 100 times a second.)
    const int wakes = pumpCountingWakes (1000);
    EXPECT_LE (wakes, 2 * (1000 / ZQ2AudioProcessorEditor::quietInterval) + 2)
        << "times the message thread woke in a second";
    EXPECT_EQ (e.getPaintCount(), still);

    // A parameter the host moves: the response curve is repainted (within
    // the quiet interval and a little).
    processor.parameters.getParameter ("gravity")->setValueNotifyingHost (0.8f);
    pump (200);
    EXPECT_GT (e.getPaintCount(), still);
}

TEST_F (EditorFixture, TheTooltipWindowLivesOnlyWhileThePointerIsOverTheWindow)
{
    // The framework's tooltip window polls the pointer for as long as it
    // exists, and keeps the desktop polling too.
    parkPointer();
    auto& e = open();
    DesktopWindow window (e, e.getWidth(), e.getHeight());
    auto tipWindows = [&]
    {
        int n = 0;
        for (auto* c : e.getContent().getChildren())
            n += dynamic_cast<juce::TooltipWindow*> (c) != nullptr ? 1 : 0;
        return n;
    };
    EXPECT_EQ (tipWindows(), 0) << "the pointer has not been over the window";

    Mouse mouse (window);
    const auto knob = e.findKnob ("gravity")->getBounds().getCentre().toFloat();
    mouse.move (knob);
    pump (30);
    ASSERT_EQ (tipWindows(), 1);
    auto* tip = &e.getTooltipWindow();
    // From control to control, and over the panel between them: the same one.
    mouse.move (e.findKnob ("pivot")->getBounds().getCentre().toFloat());
    mouse.move ({ 300.0f, 300.0f });
    pump (30);
    EXPECT_EQ (&e.getTooltipWindow(), tip);

    mouse.move ({ -20.0f, -20.0f });
    pump (30);
    EXPECT_EQ (tipWindows(), 0) << "the pointer left the window";

    // Back in: tooltips show again.
    mouse.move (knob);
    pump (30);
    ASSERT_EQ (tipWindows(), 1);
    e.getTooltipWindow().displayTip (window.localPointToGlobal (knob).roundToInt(), "Gravity");
    pump (30);
    EXPECT_TRUE (e.getTooltipWindow().isVisible());
}

TEST_F (EditorFixture, TheFeedbackBoxKeepsTheFocusAClickGaveItWhileTheWindowManagerMovesFocus)
{
    auto& e = open();
    EmbeddedEditor embedded (e);
    auto& host = embedded.host;
    embedded.focusPlugIn();
    ASSERT_TRUE (e.getPeer()->isFocused());

    e.openFeedbackDialog();
    pump (100);
    auto* dialog = e.getFeedbackDialog();
    ASSERT_NE (dialog, nullptr);
    auto& box = dialog->messageEditor;
    EXPECT_TRUE (box.hasKeyboardFocus (false)) << "opening the dialog puts the keys in the box";

    // Something else in the dialog has the keys (the dialog itself, as
    // after a click on the card). The user clicks into the box: the window
    // manager first gives the focus to the host's window, and the host hands
    // it back to the plug-in after the click.
    dialog->focusOn (*dialog);
    pump (30);
    ASSERT_FALSE (box.hasKeyboardFocus (false));
    Mouse mouse (e);
    // What counts is that the plug-in's window lost the keys. (The window
    // manager may already have moved them while the dialog opened, and the
    // framework then still names the component that had them: no second
    // focus-out comes to clear it.) A busy window manager may take its time,
    // or settle the focus elsewhere first: the host asks again, as hosts do.
    for (int attempt = 0; attempt < 3 && e.getPeer()->isFocused(); ++attempt)
    {
        host.takeFocus();
        for (int i = 0; i < 100 && e.getPeer()->isFocused(); ++i)
            pump (10);
    }
    ASSERT_FALSE (e.getPeer()->isFocused()) << "the plug-in saw the focus go";

    mouse.click (e.getLocalPoint (&box, box.getLocalBounds().getCentre()).toFloat());
    embedded.focusPlugIn();
    EXPECT_TRUE (box.hasKeyboardFocus (false));
    type (e, "hello");
    EXPECT_EQ (box.getText(), "hello");

    // Escape closes the dialog, as users expect of any dialog.
    pressKey (e, juce::KeyPress (juce::KeyPress::escapeKey));
    pump (60);
    EXPECT_EQ (e.getFeedbackDialog(), nullptr);
}

// What is typed in the feedback dialog is kept when the dialog closes, and
// when the whole window closes, until a send of it succeeds.
TEST_F (EditorFixture, AFeedbackDraftLivesUntilItIsSent)
{
    auto reopenDialog = [this]
    {
        if (editor == nullptr)
            open();
        editor->openFeedbackDialog();
        auto* dialog = editor->getFeedbackDialog();
        EXPECT_NE (dialog, nullptr);
        return dialog;
    };

    auto* dialog = reopenDialog();
    dialog->categoryBox.setSelectedId (2); // Bug report
    dialog->messageEditor.setText ("The pivot knob jumps when");
    dialog->escapePressed(); // Close
    ASSERT_EQ (editor->getFeedbackDialog(), nullptr);

    dialog = reopenDialog();
    EXPECT_EQ (dialog->messageEditor.getText(), "The pivot knob jumps when");
    EXPECT_EQ (dialog->categoryKey(), "bug");
    EXPECT_TRUE (dialog->sendButton.isEnabled());

    // The window itself closes with the dialog open.
    dialog->messageEditor.setText ("The pivot knob jumps when I double-click it");
    close();
    dialog = reopenDialog();
    EXPECT_EQ (dialog->messageEditor.getText(), "The pivot knob jumps when I double-click it");

    // Sent: the next dialog starts empty.
    dialog->showResult ({ true, {} }, "The pivot knob jumps when I double-click it");
    dialog->escapePressed();
    dialog = reopenDialog();
    EXPECT_EQ (dialog->messageEditor.getText(), "");
}

TEST_F (EditorFixture, ARefreshRepaintsOnlyWhatMoves)
{
    // The refresh marks the display and the meters; a knob elsewhere stays
    // unpainted unless it changes.
    auto& e = open();
    DesktopWindow window (e, e.getWidth(), e.getHeight());
    pump (100);

    struct PaintSpy : public juce::Component
    {
        void paint (juce::Graphics&) override { ++paints; }
        int paints = 0;
    } spy;
    spy.setInterceptsMouseClicks (false, false);
    e.getContent().addAndMakeVisible (spy);
    spy.setBounds (744, 258, 64, 64); // over the output knob: a still area
    pump (100);
    const int before = spy.paints;
    pump (300);
    EXPECT_EQ (spy.paints, before);
    EXPECT_FALSE (ZQ2AudioProcessorEditor::liveAreas().intersectsRectangle (spy.getBounds()));

    // A caption repaints when its text changes.
    spy.setBounds (854, 22, 84, 34);
    pump (100);
    const int trackBefore = spy.paints;
    setParam (processor, "group", 3.0f);
    pump (100);
    EXPECT_GT (spy.paints, trackBefore);
    e.getContent().removeChildComponent (&spy);
}

TEST_F (EditorFixture, ClosingAndReopeningTogglesEditorOpen)
{
    for (int round = 0; round < 3; ++round)
    {
        open();
        EXPECT_TRUE (processor.editorOpen.load());
        close();
        EXPECT_FALSE (processor.editorOpen.load());
    }
}

TEST_F (EditorFixture, PaintsTheArtworkUnderTheControls)
{
    auto& e = open();
    const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
    // The window is opaque everywhere and not one flat colour.
    EXPECT_EQ (image.getPixelAt (5, 300).getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (970, 500).getAlpha(), 255);
    EXPECT_NE (image.getPixelAt (490, 30), image.getPixelAt (490, 200));
    // The Learn caption over its button, the track caption in its slot.
    bool captionDrawn = false;
    for (int x = 100; x < 190; ++x)
        captionDrawn = captionDrawn || image.getPixelAt (x, 364).getBrightness() > 0.5f;
    EXPECT_TRUE (captionDrawn);
}

// Role and Group are not automatable, so hosts do not follow them as
// parameters: a choice in the track selector must still mark the host's
// session modified (VST3 hosts hear it as "dirty"), or it is lost on quit.
TEST_F (EditorFixture, TheTrackSelectorMarksTheSessionModified)
{
    auto& e = open();
    HostListener host;
    processor.addListener (&host);

    e.selectTrack (3); // Group 2, Kick
    EXPECT_EQ (getParam (processor, "group"), 2.0f);
    EXPECT_EQ (getParam (processor, "role"), 0.0f);
    EXPECT_EQ (host.stateChanges, 1);

    e.selectTrack (3); // the same again: nothing changed
    EXPECT_EQ (host.stateChanges, 1);

    e.selectTrack (4); // the role alone
    EXPECT_EQ (getParam (processor, "role"), 1.0f);
    EXPECT_EQ (host.stateChanges, 2);

    e.selectTrack (8); // the group alone
    EXPECT_EQ (getParam (processor, "group"), 4.0f);
    EXPECT_EQ (host.stateChanges, 3);
    processor.removeListener (&host);
}
