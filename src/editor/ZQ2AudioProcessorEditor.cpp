#include "editor/ZQ2AudioProcessorEditor.h"
#include "controls/Palette.h"

#include "ZQ2BinaryData.h"
#include "controls/ControlAccess.h"
#include "controls/Fonts.h"
#include "controls/ToggleVisual.h"
#include "core/ParameterIds.h"
#include "core/ZQ2AudioProcessor.h"
#include "editor/ScreenPresence.h"

using namespace zq2;

namespace
{
const juce::Rectangle<int> learnBounds { 88, 344, 111, 40 };
const juce::Rectangle<int> trackBounds { 854, 22, 104, 34 };
const juce::Rectangle<int> trackCaptionBounds { 854, 22, 84, 34 };
// The meter panel: both grooves with their clip indicators and glow.
const juce::Rectangle<int> meterArea { 887, 116, 50, 348 };
constexpr int headerHeight = 72;

struct KnobPlace
{
    ZQ2Slider ZQ2AudioProcessorEditor::*knob;
    juce::Rectangle<int> bounds;
};
} // namespace

//==============================================================================
ZQ2AudioProcessorEditor::ZQ2AudioProcessorEditor (ZQ2AudioProcessor& p) : AudioProcessorEditor (p), processor (p)
{
    // A new window starts with its clip indicators clear, whatever came
    // before it.
    processor.getEngine().display.outputOver.store (false, std::memory_order_relaxed);
    processor.getEngine().display.kickOver.store (false, std::memory_order_relaxed);

    learnButton.setName ("Learn");
    learnButton.cornerRadius = 11.0f;
    trackButton.setName ("track");
    helpButton.setName ("HelpButton");
    helpButton.setTooltip ("Send feedback to VESK AUDIO");
    settingsButton.setName ("SettingsButton");
    settingsButton.setTooltip ("Advanced settings");
    settingsButton.setTitle ("Advanced Settings");
    helpButton.setTitle ("Send Feedback");
    trackButton.setTitle ("Track");

    // Everything lives in the content at the fixed logical layout; the
    // editor scales it to the zoom (and the host to its own scale).
    addAndMakeVisible (content);
    content.setBounds (0, 0, editorWidth, editorHeight);
    setOpaque (true);
    setLookAndFeel (&lookAndFeel);
    lookAndFeel.setColour (juce::TooltipWindow::textColourId, juce::Colour (0xffffffff));
    setWantsKeyboardFocus (false);

    // The labelled knobs, with the HPF knob between slope and threshold.
    setUpKnob (gravityKnob, ParamIDs::gravity, " %", true);
    setUpKnob (pivotKnob, ParamIDs::pivot, " Hz", true);
    setUpKnob (gainKnob, ParamIDs::gain, " dB", true);
    setUpKnob (volumeKnob, ParamIDs::volume, " dB", true);
    setUpKnob (slopeKnob, ParamIDs::slope, "", true);
    setUpKnob (hpfKnob, ParamIDs::hpfFreq, " Hz", false);
    setUpKnob (thresholdKnob, ParamIDs::dynThresh, " dB", true);
    setUpKnob (ratioKnob, ParamIDs::scRatio, ":1", true);

    for (auto [toggle, text, height] : { std::tuple { &hpfToggle, "HPF", 13.0f },
                                         std::tuple { &sideChainToggle, "SIDE CHAIN", 14.0f },
                                         std::tuple { &autoGainToggle, "AUTO GAIN", 13.0f } })
    {
        content.addAndMakeVisible (*toggle);
        toggle->labelText = text;
        toggle->labelFontHeight = height;
    }

    content.addAndMakeVisible (trackButton);
    trackButton.getIndex = [this] { return trackCode(); };
    trackButton.onSelect = [this] (int code) { selectTrack (code); };

    // The Learn caption is painted by the editor over a transparent button.
    learnButton.setButtonText ({});
    learnButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    learnButton.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    learnButton.setClickingTogglesState (true);
    content.addAndMakeVisible (learnButton);

    learnButton.setTooltip ("Analyze the bass and auto-configure");
    trackButton.setTooltip ("Kick / Bass role");
    sideChainToggle.setTooltip ("Side chain");
    autoGainToggle.setTooltip ("Auto gain");

    const std::tuple<ZQ2Slider*, int, const char*> labels[] = {
        { &pivotKnob, 469, "Center frequency (Pivot)" },
        { &slopeKnob, 469, "Shelf slope" },
        { &gravityKnob, 468, "EQ tilt / low-end weight" },
        { &gainKnob, 190, "Input gain" },
        { &volumeKnob, 327, "Output level" },
        { &thresholdKnob, 462, "Ducking threshold" },
        { &ratioKnob, 463, "Ducking ratio" },
    };
    for (const auto& [knob, centreY, tip] : labels)
    {
        knob->setTooltip (tip);
        knobLabels.push_back (std::make_unique<KnobLabel> (*knob, centreY, tip));
        knobLabels.back()->setAccessible (false); // its knob speaks for itself
        content.addAndMakeVisible (*knobLabels.back());
    }
    hpfToggle.setTooltip ("High pass filter");
    hpfKnob.setTooltip ("Sub-cut frequency");

    using zq2::controlrules::Control;
    for (auto [component, control] :
         std::initializer_list<std::pair<juce::Component*, Control>> { { &learnButton, Control::learn },
                                                                       { &gravityKnob, Control::gravity },
                                                                       { &pivotKnob, Control::pivot },
                                                                       { &slopeKnob, Control::slope },
                                                                       { &gainKnob, Control::gain },
                                                                       { &autoGainToggle, Control::autoGain },
                                                                       { &volumeKnob, Control::volume },
                                                                       { &hpfKnob, Control::hpfFreq },
                                                                       { &hpfToggle, Control::hpfToggle },
                                                                       { &sideChainToggle, Control::sideChain },
                                                                       { &thresholdKnob, Control::threshold },
                                                                       { &ratioKnob, Control::ratio } })
    {
        auto* client = dynamic_cast<juce::SettableTooltipClient*> (component);
        ruledControls.push_back ({ component, control, client != nullptr ? client->getTooltip() : juce::String() });
    }

    helpButton.onClick = [this] { openFeedbackDialog(); };
    content.addAndMakeVisible (helpButton);
    settingsButton.onClick = [this] { openSettingsPanel(); };
    content.addAndMakeVisible (settingsButton);
    captionLayer.setAccessible (false);
    content.addAndMakeVisible (captionLayer);
    setUpKeyboardAccess();

    // Attachments, in a fixed order; a missing parameter leaves its control
    // free. A switch is titled for screen readers as the host names it.
    auto attachButton = [&] (const char* id, juce::Button& b)
    {
        if (auto* p = parameter (id))
        {
            buttonAttachments.push_back (std::make_unique<PolledButtonAttachment> (*p, b));
            b.setTitle (p->getName (64));
        }
    };
    auto attachKnob = [&] (const char* id, juce::Slider& s)
    {
        if (auto* p = parameter (id))
            sliderAttachments.push_back (std::make_unique<PolledSliderAttachment> (*p, s));
    };
    attachButton (ParamIDs::learn, learnButton);
    attachKnob (ParamIDs::gravity, gravityKnob);
    attachKnob (ParamIDs::pivot, pivotKnob);
    attachKnob (ParamIDs::gain, gainKnob);
    attachButton (ParamIDs::autogain, autoGainToggle);
    attachKnob (ParamIDs::volume, volumeKnob);
    attachKnob (ParamIDs::slope, slopeKnob);
    attachKnob (ParamIDs::hpfFreq, hpfKnob);
    attachButton (ParamIDs::hpfOn, hpfToggle);
    attachButton (ParamIDs::dynOn, sideChainToggle);
    attachKnob (ParamIDs::dynThresh, thresholdKnob);
    attachKnob (ParamIDs::scRatio, ratioKnob);

    sizing.start();
    layOutContent();

    // A dimmed knob's name is veiled in the colour of the panel around it.
    const auto artwork =
        juce::ImageCache::getFromMemory (ZQ2Resources::background_png, ZQ2Resources::background_pngSize);
    if (artwork.isValid())
        for (auto& label : knobLabels)
        {
            const auto b = label->getBounds();
            label->veilColour = artwork.getPixelAt (b.getX() + 1, b.getCentreY()).withAlpha (1.0f);
        }

    applyEnablement(); // dimmed and explained from the first paint
    startTimer (refreshInterval);
}

ZQ2AudioProcessorEditor::~ZQ2AudioProcessorEditor()
{
    keepFeedbackDraft(); // closing the window with the dialog open loses nothing
    processor.getFeedbackSession().show (nullptr);
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    content.removeMouseListener (&pointer);
    if (auto* window = keysWatchedOn.getComponent())
        window->removeKeyListener (&windowKeys);
    setLookAndFeel (nullptr);
    stopTimer();
    processor.editorClosed();
}

void ZQ2AudioProcessorEditor::setUpKnob (ZQ2Slider& knob, const char* id, const char* suffix, bool labelled)
{
    content.addAndMakeVisible (knob);
    knob.configure (processor.parameters, id, suffix, &content);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, labelled, 0, 0);
    if (labelled)
    {
        knob.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
        knob.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xffe0e0e0));
    }
}

juce::RangedAudioParameter* ZQ2AudioProcessorEditor::parameter (const char* id) const
{
    return processor.parameters.getParameter (id);
}

float ZQ2AudioProcessorEditor::rawValue (const char* id, float fallback) const
{
    auto* v = processor.parameters.getRawParameterValue (id);
    return v != nullptr ? v->load (std::memory_order_relaxed) : fallback;
}

ZQ2Slider* ZQ2AudioProcessorEditor::findKnob (const juce::String& id) noexcept
{
    for (auto* k :
         { &gravityKnob, &pivotKnob, &slopeKnob, &gainKnob, &volumeKnob, &hpfKnob, &thresholdKnob, &ratioKnob })
        if (k->getName() == id)
            return k;
    return nullptr;
}

//==============================================================================
void ZQ2AudioProcessorEditor::setScaleFactor (float newScale)
{
    AudioProcessorEditor::setScaleFactor (sizing.scaleFor (newScale));
}

void ZQ2AudioProcessorEditor::resized() { sizing.editorResized(); }

void ZQ2AudioProcessorEditor::layOutContent()
{
    if (feedbackDialog != nullptr)
        feedbackDialog->setBounds (content.getLocalBounds());
    if (settingsPanel != nullptr)
        settingsPanel->setBounds (content.getLocalBounds());

    learnButton.setBounds (learnBounds);
    gravityKnob.setBounds (266, 353, 100, 100);
    pivotKnob.setBounds (66, 398, 64, 64);
    slopeKnob.setBounds (158, 398, 64, 64);
    gainKnob.setBounds (744, 122, 64, 64);
    volumeKnob.setBounds (744, 258, 64, 64);
    hpfKnob.setBounds (744, 364, 64, 64);
    hpfToggle.setBounds (750, 431, 52, 28);
    sideChainToggle.setBounds (510, 340, 96, 31);
    thresholdKnob.setBounds (471, 394, 64, 64);
    ratioKnob.setBounds (581, 394, 64, 64);
    autoGainToggle.setBounds (732, 201, 88, 29);
    trackButton.setBounds (trackBounds);
    helpButton.setBounds (152, 27, 16, 16);
    settingsButton.setBounds (176, 27, 16, 16);
    captionLayer.setBounds (content.getLocalBounds());

    for (auto& label : knobLabels)
        label->updateBounds();
}

//==============================================================================
void ZQ2AudioProcessorEditor::renderBackground (float pixelScale)
{
    // The picture drawn for the screen's real pixels: the 2x artwork from
    // above 100 %, each brought to the exact size once.
    const bool large = pixelScale > 1.0f;
    auto& artwork = large ? backgroundArtwork2x : backgroundArtwork;
    if (! artwork.isValid())
        artwork =
            large ? juce::ImageCache::getFromMemory (ZQ2Resources::background2x_png, ZQ2Resources::background2x_pngSize)
                  : juce::ImageCache::getFromMemory (ZQ2Resources::background_png, ZQ2Resources::background_pngSize);

    // Opaque: each frame then copies it instead of blending it.
    const int w = juce::roundToInt ((float) editorWidth * pixelScale);
    const int h = juce::roundToInt ((float) editorHeight * pixelScale);
    backgroundCache = juce::Image (juce::Image::RGB, w, h, true);
    backgroundScale = pixelScale;
    if (artwork.isValid())
    {
        juce::Graphics g (backgroundCache);
        if (artwork.getWidth() == w && artwork.getHeight() == h)
        {
            g.drawImageAt (artwork, 0, 0);
        }
        else
        {
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImageTransformed (artwork,
                                    juce::AffineTransform::scale ((float) w / (float) artwork.getWidth(),
                                                                  (float) h / (float) artwork.getHeight()));
        }
    }

    // The display's still part (grid, shading, scan lines) goes with it.
    {
        juce::Graphics g (backgroundCache);
        g.addTransform (
            juce::AffineTransform::scale ((float) w / (float) editorWidth, (float) h / (float) editorHeight));
        DisplayPainter::paintStatic (g);
    }
}

DisplayFrame ZQ2AudioProcessorEditor::readDisplayFrame() const
{
    DisplayFrame f;
    const double sr = processor.getSampleRate();
    f.sampleRate = sr > 0.0 ? sr : 44100.0;

    const auto& engine = processor.getEngine();
    const auto& analyser = engine.getAnalyser();
    for (int k = 0; k < DisplayFrame::numBins; ++k)
    {
        f.spectrumIn[(size_t) k] = analyser.spectrumInAt (k);
        f.spectrumOut[(size_t) k] = analyser.spectrumOutAt (k);
    }

    f.dynOn = rawValue (ParamIDs::dynOn, 0.0f) > 0.5f;
    f.gravity = rawValue (ParamIDs::gravity, 0.0f);
    f.gravityNow = engine.display.gravityNow.load (std::memory_order_relaxed);
    f.pivot = rawValue (ParamIDs::pivot, 100.0f);
    f.slope = rawValue (ParamIDs::slope, 0.707f);
    f.hpfOn = rawValue (ParamIDs::hpfOn, 0.0f) > 0.5f;
    f.hpfFreq = rawValue (ParamIDs::hpfFreq, 0.0f);
    f.scFocus = rawValue (ParamIDs::scFocus, 1.2f);
    for (size_t j = 0; j < f.bandFreqHz.size(); ++j)
    {
        f.bandFreqHz[j] = engine.display.bandFreqHz[j].load (std::memory_order_relaxed);
        f.bandDuckDb[j] = engine.display.bandDuckDb[j].load (std::memory_order_relaxed);
    }

    // The Kick role applies no EQ: its response is shown dimmed, as its controls are.
    f.responseAlpha = juce::roundToInt (rawValue (ParamIDs::role, 1.0f)) != 0 ? 1.0f : 0.3f;
    return f;
}

MeterFrame ZQ2AudioProcessorEditor::readMeterFrame() const
{
    const auto& d = processor.getEngine().display;
    MeterFrame m;
    m.peakLevel = d.peakLevel.load (std::memory_order_relaxed);
    m.kickLevel = d.kickLevel.load (std::memory_order_relaxed);
    m.duckDepthDb = d.duckDepthDb.load (std::memory_order_relaxed);
    m.role = juce::roundToInt (rawValue (ParamIDs::role, 0.0f));
    return m;
}

juce::RectangleList<int> ZQ2AudioProcessorEditor::liveAreas()
{
    juce::RectangleList<int> areas;
    areas.add (juce::Rectangle<float> (DisplayPainter::left,
                                       DisplayPainter::top,
                                       DisplayPainter::width,
                                       DisplayPainter::height)
                   .getSmallestIntegerContainer());
    areas.add (meterArea);
    return areas;
}

void ZQ2AudioProcessorEditor::paint (juce::Graphics& g)
{
    // Only a sliver at a fractional zoom shows past the content.
    g.fillAll (juce::Colour (0xff101114));
}

void ZQ2AudioProcessorEditor::paintContent (juce::Graphics& g)
{
    ++paintCount;

    // Pixels per logical unit on the screen: zoom, host and desktop scale.
    const float pixelScale = juce::jmax (0.25f, g.getInternalContext().getPhysicalPixelScaleFactor());
    if (! backgroundCache.isValid() || std::abs (pixelScale - backgroundScale) > 0.001f)
        renderBackground (pixelScale);

    // The display's layer below brings its own copy of the background: the
    // picture is drawn only around it (each refresh repaints the display).
    const auto areas = liveAreas();
    const bool oneToOne = backgroundCache.getWidth() == editorWidth;
    {
        juce::Graphics::ScopedSaveState outsideTheDisplay (g);
        g.excludeClipRegion (areas.getRectangle (0));
        if (oneToOne)
            g.drawImageAt (backgroundCache, 0, 0);
        else
            g.drawImageTransformed (
                backgroundCache,
                juce::AffineTransform::scale ((float) editorWidth / (float) backgroundCache.getWidth(),
                                              (float) editorHeight / (float) backgroundCache.getHeight()));
    }

    // A dimmed knob's body is part of the picture: it is veiled with the knob.
    for (auto* knob :
         { &gravityKnob, &pivotKnob, &slopeKnob, &gainKnob, &volumeKnob, &hpfKnob, &thresholdKnob, &ratioKnob })
        if (! knob->isEnabled() && g.clipRegionIntersects (knob->getBounds()))
        {
            g.setColour (juce::Colour (0xff15161a).withAlpha (0.72f));
            g.fillEllipse (knob->getBounds().toFloat().reduced ((float) knob->getWidth() * 0.14f));
        }

    // Only what this paint covers: the smoothings advance with their own
    // area's repaints, not with a knob's.
    if (g.clipRegionIntersects (areas.getRectangle (0)))
    {
        // Composed in a layer at the screen's pixels that starts as the
        // background under it, then copied in one go.
        const auto recess = areas.getRectangle (0);
        const float sx = (float) backgroundCache.getWidth() / (float) editorWidth;
        const auto physical = (recess.toFloat() * sx).getSmallestIntegerContainer();
        if (displayLayer.getWidth() != physical.getWidth() || displayLayer.getHeight() != physical.getHeight())
            displayLayer = juce::Image (juce::Image::RGB, physical.getWidth(), physical.getHeight(), false);
        {
            juce::Graphics lg (displayLayer);
            lg.drawImageAt (backgroundCache, -physical.getX(), -physical.getY());
        }
        display.renderMoving (displayLayer, readDisplayFrame());
        if (oneToOne)
            g.drawImageAt (displayLayer, recess.getX(), recess.getY());
        else
            g.drawImageTransformed (
                displayLayer,
                juce::AffineTransform::scale ((float) recess.getWidth() / (float) displayLayer.getWidth(),
                                              (float) recess.getHeight() / (float) displayLayer.getHeight())
                    .translated ((float) recess.getX(), (float) recess.getY()));
    }
    if (g.clipRegionIntersects (areas.getRectangle (1)))
        meters.paint (g, readMeterFrame());
}

//==============================================================================
juce::String ZQ2AudioProcessorEditor::learnCaptionFor (bool learning, float sampleRate, int learnCountdown)
{
    if (! learning)
        return "LEARN";

    const int total = (int) (sampleRate * 5.0f);
    const float progress = total > 0 ? juce::jlimit (0.0f, 1.0f, 1.0f - (float) learnCountdown / (float) total) : 1.0f;
    return "LEARNING " + juce::String ((int) (progress * 100.0f)) + "%";
}

juce::String ZQ2AudioProcessorEditor::learnCaption() const
{
    const auto& analyser = processor.getEngine().getAnalyser();
    return learnCaptionFor (learnButton.getToggleState(), analyser.getSampleRate(), analyser.getLearnCountdown());
}

juce::String ZQ2AudioProcessorEditor::trackCaption() const
{
    const int group = juce::roundToInt (rawValue (ParamIDs::group, 1.0f));
    const int role = juce::roundToInt (rawValue (ParamIDs::role, 1.0f));
    return "G" + juce::String (group) + "  " + (role != 0 ? "Bass" : "Kick");
}

int ZQ2AudioProcessorEditor::trackCode() const
{
    return juce::roundToInt (rawValue (ParamIDs::role, 1.0f)) + 2 * juce::roundToInt (rawValue (ParamIDs::group, 1.0f))
           - 1;
}

void ZQ2AudioProcessorEditor::selectTrack (int code)
{
    const int a = code - 1;
    bool changed = false;
    if (auto* group = parameter (ParamIDs::group))
    {
        const auto value = group->convertTo0to1 ((float) (a / 2 + 1));
        changed = changed || group->getValue() != value;
        group->setValueNotifyingHost (value);
    }
    if (auto* role = parameter (ParamIDs::role))
    {
        const auto value = (float) (a % 2);
        changed = changed || role->getValue() != value;
        role->setValueNotifyingHost (value);
    }

    // Hosts do not follow these two as parameters (they are not automatable):
    // the session must still count as modified, or the change is lost on quit.
    if (changed)
        processor.noteUserStateChange();
}

void ZQ2AudioProcessorEditor::paintCaptions (juce::Graphics& g)
{
    paintTrackAndLearnCaptions (g);

    if (auto* control = focusRingControl.getComponent())
    {
        auto outline = controlaccess::focusRingOutline (*control);
        outline.applyTransform (juce::AffineTransform::translation (control->getPosition().toFloat()));
        controlaccess::drawFocusRing (g, outline);
    }
}

void ZQ2AudioProcessorEditor::paintTrackAndLearnCaptions (juce::Graphics& g)
{
    const auto b = learnButton.getBounds().toFloat();
    if (g.clipRegionIntersects (learnButton.getBounds().expanded (2)))
    {
        // The caption dims with its button (in the Kick role).
        const float alpha = learnButton.getAlpha();
        if (alpha < 1.0f)
            g.beginTransparencyLayer (alpha);

        if (learnButton.getToggleState())
            drawToggleVisual (g,
                              { b.getX() - 1.0f,
                                b.getY() - 1.0f,
                                juce::jmax (0.0f, b.getWidth() + 2.0f),
                                juce::jmax (0.0f, b.getHeight() + 2.0f) },
                              learnCaption(),
                              12.5f,
                              13.0f,
                              true);
        else
            drawToggleVisual (g, b, "LEARN", 14.0f, 13.0f, false);

        if (alpha < 1.0f)
            g.endTransparencyLayer();
    }

    if (g.clipRegionIntersects (trackCaptionBounds))
    {
        g.setColour (palette::text);
        g.setFont (makeRegularFont (14.0f));
        g.drawText (trackCaption(), trackCaptionBounds, juce::Justification::centred, true);
    }
}

void ZQ2AudioProcessorEditor::openFeedbackDialog()
{
    if (feedbackDialog != nullptr)
        return;

    feedbackDialog = std::make_unique<ZQ2FeedbackDialog>();

    // Called by the dialog as the last thing it does.
    feedbackDialog->onClose = [safe = juce::Component::SafePointer<ZQ2AudioProcessorEditor> (this)]
    {
        if (auto* editor = safe.getComponent())
            editor->closeFeedbackDialog();
    };

    // The instance's session sends and brings the result back to whichever
    // dialog is shown then, in this editor or a later one.
    feedbackDialog->onSend = [safe = juce::Component::SafePointer<ZQ2AudioProcessorEditor> (
                                  this)] (const juce::String& category, const juce::String& message)
    {
        if (auto* editor = safe.getComponent())
            editor->processor.getFeedbackSession().send (category, message, editor->feedbackEndpoint);
    };

    // What the last dialog held comes back until it is sent.
    auto& session = processor.getFeedbackSession();
    feedbackDialog->restoreDraft (session.getDraftCategory(), session.getDraftText());

    content.addAndMakeVisible (*feedbackDialog);
    feedbackDialog->setBounds (content.getLocalBounds());
    feedbackDialog->toFront (false);
    feedbackDialog->takeInitialFocus();
    session.show (feedbackDialog.get());
}

void ZQ2AudioProcessorEditor::keepFeedbackDraft()
{
    if (feedbackDialog != nullptr)
        processor.getFeedbackSession().keepDraft (feedbackDialog->categoryKey(), feedbackDialog->getMessageText());
}

void ZQ2AudioProcessorEditor::closeFeedbackDialog()
{
    keepFeedbackDraft();
    processor.getFeedbackSession().show (nullptr);
    const bool hadKeys = feedbackDialog != nullptr && feedbackDialog->hasKeyboardFocus (true);
    auto closing = std::move (feedbackDialog);
    closing.reset();
    content.repaint();

    // Opened from the keyboard, the keys go back to the button that opened it.
    if (hadKeys && keyboardFocusShown && helpButton.isShowing())
        helpButton.grabKeyboardFocus();
}

void ZQ2AudioProcessorEditor::openSettingsPanel()
{
    if (settingsPanel != nullptr)
        return;

    settingsPanel = std::make_unique<ZQ2SettingsPanel> (processor.parameters, content);
    settingsPanel->onClose = [safe = juce::Component::SafePointer<ZQ2AudioProcessorEditor> (this)]
    {
        if (auto* editor = safe.getComponent())
            editor->closeSettingsPanel();
    };
    content.addAndMakeVisible (*settingsPanel);
    settingsPanel->setBounds (content.getLocalBounds());
    settingsPanel->toFront (false);
    // The panel has the keys for Escape and Tab; every other key still goes
    // on to the host.
    settingsPanel->focusOn (*settingsPanel);
}

void ZQ2AudioProcessorEditor::closeSettingsPanel()
{
    auto closing = std::move (settingsPanel);
    closing.reset();
    content.repaint();
}

void ZQ2AudioProcessorEditor::contentMouseDown (const juce::MouseEvent& e)
{
    // The header's right-click menu holds the window size.
    if (e.mods.isPopupMenu() && e.getPosition().y < headerHeight)
    {
        showZoomMenu();
        return;
    }

    if (MeterPainter::isInClearArea (e.getPosition()))
    {
        meters.clearClips();
        content.repaint (meterArea);
    }
}

//==============================================================================
bool ZQ2AudioProcessorEditor::syncControls()
{
    bool changed = syncAttachments (sliderAttachments, buttonAttachments);
    if (settingsPanel != nullptr)
        changed = settingsPanel->syncControls() || changed;
    return changed;
}

bool ZQ2AudioProcessorEditor::latchOvers()
{
    // Every over the engine saw since the last look, whether the window was
    // seen or not, and however short: painting alone would miss those that
    // come and go between two frames, or while the host hides the window.
    auto& d = processor.getEngine().display;
    const bool outOver = d.outputOver.exchange (false, std::memory_order_relaxed);
    const bool kickOver = d.kickOver.exchange (false, std::memory_order_relaxed);
    if ((outOver && ! meters.outClipped) || (kickOver && ! meters.scClipped))
    {
        meters.outClipped = meters.outClipped || outOver;
        meters.scClipped = meters.scClipped || kickOver;
        content.repaint (meterArea);
        return true;
    }
    return false;
}

void ZQ2AudioProcessorEditor::timerCallback()
{
    // Asking whether the window is on screen is a round trip to the display
    // server. A still window paints nothing, so while quiet it does not ask:
    // the first change brings the full rate back, and the question with it.
    if (getTimerInterval() != quietInterval)
        updateRefreshRate();
    const bool seen = getTimerInterval() != hiddenCheckInterval;
    const bool moved = refresh (seen);

    // A still window looks less often: the first change after a rest shows
    // within one quiet interval, and then at the full rate again.
    if (! seen)
        return;
    quietTicks = moved ? 0 : quietTicks + 1;
    const int wanted = quietTicks >= ticksBeforeQuiet ? quietInterval : refreshInterval;
    if (getTimerInterval() != wanted)
        startTimer (wanted);
}

bool ZQ2AudioProcessorEditor::refresh (bool seen)
{
    // The controls follow the host (automation, its own controls, a loaded
    // state) from here, while seen or not.
    bool moved = syncControls();
    moved = latchOvers() || moved;

    // A finished Learn is applied (and the controls follow the role) even
    // while the window is hidden: only the painting waits.
    if (processor.learnCompleted.load())
    {
        applyLearnResults();
        moved = true;
    }
    processor.reportLatency();

    applyEnablement();
    if (! seen)
        return moved;

    // Only what moves is repainted: with nothing playing and nothing
    // changing, the window paints nothing at all. (The rest of it is still,
    // or repaints itself: the controls.)
    const auto areas = liveAreas();
    auto frame = readDisplayFrame();
    if (! displayFrameShown || ! display.isSettled (frame, shownDisplayFrame))
    {
        content.repaint (areas.getRectangle (0));
        shownDisplayFrame = std::move (frame);
        displayFrameShown = true;
        moved = true;
    }
    const auto meterFrame = readMeterFrame();
    if (! (meterFrame == shownMeterFrame) || ! meters.isSettled (meterFrame))
    {
        content.repaint (areas.getRectangle (1));
        shownMeterFrame = meterFrame;
        moved = true;
    }
    return repaintChangedCaptions() || moved;
}

bool ZQ2AudioProcessorEditor::repaintChangedCaptions()
{
    bool changed = false;
    const bool learnOn = learnButton.getToggleState();
    const auto learn = learnCaption();
    if (learn != shownLearnCaption || learnOn != shownLearnOn)
    {
        shownLearnCaption = learn;
        shownLearnOn = learnOn;
        content.repaint (learnButton.getBounds().expanded (2));
        changed = true;
    }

    const auto track = trackCaption();
    if (track != shownTrackCaption)
    {
        shownTrackCaption = track;
        content.repaint (trackCaptionBounds);
        changed = true;
    }
    return changed;
}

void ZQ2AudioProcessorEditor::updateRefreshRate()
{
    const bool seen = isOnScreen (*this);
    const bool wasSeen = isTimerRunning() && getTimerInterval() != hiddenCheckInterval;
    if (seen == wasSeen)
        return;

    quietTicks = 0;
    startTimer (seen ? refreshInterval : hiddenCheckInterval);
    if (seen)
        repaint(); // whatever moved while hidden
}

void ZQ2AudioProcessorEditor::visibilityChanged() { updateRefreshRate(); }

void ZQ2AudioProcessorEditor::parentHierarchyChanged()
{
    updateRefreshRate();
    watchWindowKeys();
}

//==============================================================================
namespace
{
/** Tab goes by the controls' explicit focus order; but nothing hands a
    control the keys by itself (as the framework would to the first one when
    a focused bubble or dialog closes): only the keyboard does. */
struct ContentTraverser : public juce::KeyboardFocusTraverser
{
    juce::Component* getDefaultComponent (juce::Component*) override { return nullptr; }
};
} // namespace

std::unique_ptr<juce::ComponentTraverser> ZQ2AudioProcessorEditor::Content::createKeyboardFocusTraverser()
{
    return std::make_unique<ContentTraverser>();
}

std::vector<juce::Component*> ZQ2AudioProcessorEditor::focusOrder()
{
    return {
        // The header, left to right.
        &helpButton,
        &settingsButton,
        &trackButton,
        // Beside the display, top to bottom.
        &gainKnob,
        &autoGainToggle,
        &volumeKnob,
        // The tilt panel, by rows.
        &learnButton,
        &gravityKnob,
        &pivotKnob,
        &slopeKnob,
        // The duck panel, by rows.
        &sideChainToggle,
        &thresholdKnob,
        &ratioKnob,
        // The foot of the column.
        &hpfKnob,
        &hpfToggle,
    };
}

juce::Component* ZQ2AudioProcessorEditor::focusedControl()
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    const auto controls = focusOrder();
    return std::find (controls.begin(), controls.end(), focused) != controls.end() ? focused : nullptr;
}

void ZQ2AudioProcessorEditor::setUpKeyboardAccess()
{
    // Wanted by Tab, never taken by a click: a plug-in window that takes the
    // keys on every click steals the host's shortcuts (Space for transport).
    int order = 0;
    for (auto* c : focusOrder())
    {
        c->setWantsKeyboardFocus (true);
        c->setMouseClickGrabsKeyboardFocus (false);
        c->setExplicitFocusOrder (++order);
    }

    content.addMouseListener (&pointer, true);
    juce::Desktop::getInstance().addFocusChangeListener (this);
    watchWindowKeys();
}

void ZQ2AudioProcessorEditor::watchWindowKeys()
{
    // With no control focused the window's top component gets the keys, and
    // in a host that is the wrapper around the editor.
    auto* window = getTopLevelComponent();
    if (window == keysWatchedOn.getComponent())
        return;

    if (auto* previous = keysWatchedOn.getComponent())
        previous->removeKeyListener (&windowKeys);
    keysWatchedOn = window;
    window->addKeyListener (&windowKeys);
}

bool ZQ2AudioProcessorEditor::windowKeyPressed (const juce::KeyPress& key)
{
    // While the dialog is open Tab goes round its own controls, from
    // wherever the keys were.
    if (feedbackDialog != nullptr)
    {
        if (! key.isKeyCode (juce::KeyPress::tabKey) || feedbackDialog->hasKeyboardFocus (true))
            return false;
        feedbackDialog->grabKeyboardFocus();
        return true;
    }

    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    const bool inControls = focused != nullptr && content.isParentOf (focused);
    const auto mods = key.getModifiers();

    if (key.isKeyCode (juce::KeyPress::tabKey) && ! (mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown()))
    {
        keyboardFocusShown = true;

        // Between controls the framework moves the focus along the Tab order.
        if (inControls)
        {
            updateFocusRing();
            return false;
        }

        const auto controls = ContentTraverser().getAllComponents (&content);
        if (controls.empty())
            return false;
        (mods.isShiftDown() ? controls.back() : controls.front())->grabKeyboardFocus();
        updateFocusRing();
        return true;
    }

    if (key.isKeyCode (juce::KeyPress::escapeKey) && ! mods.isAnyModifierKeyDown() && inControls)
    {
        // The host gets its keys back.
        focused->giveAwayKeyboardFocus();
        return true;
    }
    return false;
}

void ZQ2AudioProcessorEditor::clickedInWindow()
{
    keyboardFocusShown = false;
    if (auto* control = focusedControl())
        control->giveAwayKeyboardFocus();
    updateFocusRing();
}

void ZQ2AudioProcessorEditor::globalFocusChanged (juce::Component*) { updateFocusRing(); }

//==============================================================================
juce::TooltipWindow& ZQ2AudioProcessorEditor::getTooltipWindow()
{
    if (tooltipWindow == nullptr)
    {
        tooltipWindow = std::make_unique<juce::TooltipWindow> (&content);
        tooltipWindow->setName ("tooltip");
    }
    return *tooltipWindow;
}

void ZQ2AudioProcessorEditor::pointerEntered()
{
    pointerInside = true;
    getTooltipWindow();
}

void ZQ2AudioProcessorEditor::pointerLeft (const juce::MouseEvent& e)
{
    // Moving between two controls leaves one of them; only leaving the
    // window lets the tooltips go (after this event, which may be the tip's).
    if (content.getScreenBounds().contains (e.getScreenPosition()))
        return;
    pointerInside = false;
    juce::MessageManager::callAsync (
        [safe = juce::Component::SafePointer<ZQ2AudioProcessorEditor> (this)]
        {
            if (safe != nullptr && ! safe->pointerInside)
                safe->tooltipWindow.reset();
        });
}

juce::Rectangle<int> ZQ2AudioProcessorEditor::focusRingArea (juce::Component& control) const
{
    return control.getBoundsInParent().expanded (controlaccess::focusRingReach);
}

void ZQ2AudioProcessorEditor::updateFocusRing()
{
    auto* shown = keyboardFocusShown ? focusedControl() : nullptr;

    if (shown == focusRingControl.getComponent())
        return;
    if (auto* previous = focusRingControl.getComponent())
        content.repaint (focusRingArea (*previous));
    focusRingControl = shown;
    if (shown != nullptr)
        content.repaint (focusRingArea (*shown));
}

void ZQ2AudioProcessorEditor::applyLearnResults()
{
    if (! processor.learnCompleted.load())
        return;

    // The processor applies a finished Learn, each value as a complete edit
    // for the host. A drag in progress ends first (the learned value wins
    // over the rest of it), so the host never sees gestures overlap.
    for (auto* knob : { &pivotKnob, &gravityKnob, &slopeKnob, &hpfKnob, &gainKnob, &thresholdKnob, &ratioKnob })
        knob->releaseDrag();
    if (processor.applyLearnResults())
        syncControls(); // the controls show the learned values at once
}

void ZQ2AudioProcessorEditor::applyEnablement()
{
    zq2::controlrules::apply (ruledControls, zq2::controlrules::Switches::read (processor.parameters));
    for (auto& label : knobLabels)
        label->followKnob();
}
