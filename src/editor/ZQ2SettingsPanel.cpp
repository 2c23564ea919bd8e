/*
 * Builds a card of five parameter controls and a Close button, centred over the panel by cardFor.
 * The constructor binds each control to its parameter through polled attachments and lists them
 * with their rules; syncControls then pulls parameter values into the controls and reapplies the
 * rules. resized and paint both work from the card's origin given by cardFor, so the fixed
 * rectangles below place the live controls and the cached artwork in the same spots. The still
 * artwork is rendered once into cardCache at the screen's pixel scale and redrawn only when that
 * scale changes. Escape, Close and a press outside the card all go through close, which hands off
 * to onClose.
 */
#include "editor/ZQ2SettingsPanel.h"
#include "controls/Palette.h"

#include "controls/Fonts.h"
#include "controls/PanelArt.h"
#include "core/ParameterIds.h"

using namespace zq2;

namespace
{
// Everything below is in the card's own coordinates.
constexpr int cardWidth = 576, cardHeight = 290;
// The three framed sections share this top and height; only their x and width differ in
// sections[].
constexpr float sectionTop = 48.0f, sectionHeight = 176.0f;
// Used both by the lower-row captions in paintCardArt and by the knob labels' centre in resized,
// so painted and live captions share one baseline.
constexpr float captionY = 195.0f; // the names under the lower row

struct Section
{
    const char* caption;
    float x, width;
};
// Spans of the three framed panels: DRIVE 16..268, DUCK 280..390, CEILING 402..560, which leaves
// 12-unit gaps and a 16-unit margin on each side of the 576-wide card.
const Section sections[] = { { "DRIVE", 16.0f, 252.0f }, { "DUCK", 280.0f, 110.0f }, { "CEILING", 402.0f, 158.0f } };

// Control rectangles in card units; resized offsets them by the card's origin, and paintCardArt
// draws sockets, the recess and captions from the same rectangles.
const juce::Rectangle<int> driveBounds { 32, 78, 220, 30 };
const juce::Rectangle<int> oversamplingBounds { 59, 151, 166, 30 };
const juce::Rectangle<int> focusBounds { 303, 124, 64, 64 };
const juce::Rectangle<int> truePeakBounds { 418, 78, 126, 28 };
const juce::Rectangle<int> ceilingBounds { 449, 124, 64, 64 };
const juce::Rectangle<int> closeBounds { 476, 244, 84, 30 };
} // namespace

ZQ2SettingsPanel::ZQ2SettingsPanel (juce::AudioProcessorValueTreeState& p, juce::Component& popupParent)
    : parameters (p)
{
    setName ("SettingsPanel");

    // attachChoice adds the selector and binds it when the ID names a choice parameter.
    attachChoice (ParamIDs::driveAlgo, driveSelector);
    attachChoice (ParamIDs::osFactor, oversamplingSelector);
    // The name doubles as the parameter ID: the title loop below reads it back with getName, so it
    // must match the ID given to attachChoice.
    driveSelector.setName (ParamIDs::driveAlgo);
    oversamplingSelector.setName (ParamIDs::osFactor);
    driveSelector.setTooltip ("Drive type");
    oversamplingSelector.setTooltip ("Oversampling factor");

    // The knobs behave as the window's: drags with host gestures, Shift,
    // Ctrl- and Alt-click resets, the context menu and typed entry.
    for (auto [knob, id, suffix] :
         { std::tuple { &focusKnob, ParamIDs::scFocus, "" }, std::tuple { &ceilingKnob, ParamIDs::tpCeiling, " dB" } })
    {
        addAndMakeVisible (*knob);
        knob->setWantsKeyboardFocus (true); // by Tab, never by a click
        knob->setMouseClickGrabsKeyboardFocus (false);
        knob->configure (parameters, id, suffix, &popupParent);
        // A missing parameter leaves the knob configured but without an attachment, so
        // syncControls never moves it.
        if (auto* parameter = parameters.getParameter (id))
            sliderAttachments.push_back (std::make_unique<PolledSliderAttachment> (*parameter, *knob));
    }
    focusKnob.setTooltip ("Focus of the ducking bands (higher is narrower)");
    ceilingKnob.setTooltip ("True-peak ceiling level");
    for (auto* knob : { &focusKnob, &ceilingKnob })
    {
        // Each label takes its knob's tooltip as text, so the tooltips must be set before this
        // loop.
        knobLabels.push_back (std::make_unique<KnobLabel> (*knob, 0, knob->getTooltip()));
        addAndMakeVisible (*knobLabels.back());
    }

    addAndMakeVisible (truePeakToggle);
    truePeakToggle.setWantsKeyboardFocus (true);
    truePeakToggle.setMouseClickGrabsKeyboardFocus (false);
    for (auto* selector : { &driveSelector, &oversamplingSelector })
    {
        selector->setWantsKeyboardFocus (true);
        selector->setMouseClickGrabsKeyboardFocus (false);
        // The parameter's own name, cut to 64 characters, becomes the selector's title.
        if (auto* parameter = parameters.getParameter (selector->getName()))
            selector->setTitle (parameter->getName (64));
    }
    truePeakToggle.labelText = "TRUE-PEAK SAFE";
    truePeakToggle.labelFontHeight = 11.5f;
    truePeakToggle.setTooltip ("True-peak safe output");
    if (auto* parameter = parameters.getParameter (ParamIDs::tpSafe))
        buttonAttachments.push_back (std::make_unique<PolledButtonAttachment> (*parameter, truePeakToggle));

    using zq2::controlrules::Control;
    // Pairs each control with its rule and takes its tooltip text as it stands now, so this must
    // come after every setTooltip above.
    ruledControls = { { &driveSelector, Control::drive, driveSelector.getTooltip() },
                      { &oversamplingSelector, Control::oversampling, oversamplingSelector.getTooltip() },
                      { &truePeakToggle, Control::truePeak, truePeakToggle.getTooltip() },
                      { &focusKnob, Control::focus, focusKnob.getTooltip() },
                      { &ceilingKnob, Control::ceiling, ceilingKnob.getTooltip() } };

    // Close is not in this list and keeps the panel's own look.
    for (juce::Component* c : { (juce::Component*) &driveSelector,
                                (juce::Component*) &oversamplingSelector,
                                (juce::Component*) &focusKnob,
                                (juce::Component*) &ceilingKnob,
                                (juce::Component*) &truePeakToggle })
        c->setLookAndFeel (&controlLook);

    closeButton.setButtonText ("Close");
    closeButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff26292f));
    closeButton.setColour (juce::TextButton::textColourOffId, palette::text);
    closeButton.setColour (juce::TextButton::textColourOnId, palette::text);
    // Capturing this is sound here: the button is a member and cannot outlive the panel.
    closeButton.onClick = [this] { close(); };
    addAndMakeVisible (closeButton);

    // Puts the present parameter values and rule states on the controls before the panel is first
    // shown.
    syncControls();
}

ZQ2SettingsPanel::~ZQ2SettingsPanel() = default;

void ZQ2SettingsPanel::attachChoice (const char* id, ZQ2ChoiceSelector& selector)
{
    addAndMakeVisible (selector);
    // The cast yields null for an unknown ID or a non-choice parameter; the selector then stays
    // visible but unbound.
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter (id));
    if (choice == nullptr)
        return;

    // Offers the choice list and selects the default: the normalised default is mapped back to an
    // index and rounded, so 0.5 on three choices gives index 1.
    selector.setChoices (choice->choices,
                         juce::roundToInt (choice->convertFrom0to1 (
                             static_cast<juce::RangedAudioParameter*> (choice)->getDefaultValue())));
    // The callback holds the selector by reference; the selector is declared before
    // choiceAttachments, so the attachment is destroyed first.
    choiceAttachments.push_back (std::make_unique<PolledParameterAttachment> (
        *choice,
        [&selector] (float index) { selector.setSelectedIndex (juce::roundToInt (index)); }));

    // A choice is one complete edit for the host, as a switch's click is.
    selector.onSelect = [attachment = choiceAttachments.back().get()] (int index)
    { attachment->setValueAsCompleteGesture ((float) index); };
}

juce::Rectangle<int> ZQ2SettingsPanel::cardFor (int w, int h)
{
    // Leaves at least 20 pixels on each side, capped at the design size; an 800x300 panel gives a
    // 576x260 card at (112, 20).
    const int cw = juce::jmin (w - 40, cardWidth);
    const int ch = juce::jmin (h - 40, cardHeight);
    return { w / 2 - cw / 2, h / 2 - ch / 2, cw, ch };
}

void ZQ2SettingsPanel::resized()
{
    // Only the origin is used: the controls keep their design sizes even when cardFor shrinks the
    // card.
    const auto origin = cardFor (getWidth(), getHeight()).getPosition();
    driveSelector.setBounds (driveBounds + origin);
    oversamplingSelector.setBounds (oversamplingBounds + origin);
    focusKnob.setBounds (focusBounds + origin);
    truePeakToggle.setBounds (truePeakBounds + origin);
    ceilingKnob.setBounds (ceilingBounds + origin);
    closeButton.setBounds (closeBounds + origin);

    for (auto& label : knobLabels)
    {
        // Puts the knob labels on captionY, the baseline of the painted lower-row captions.
        label->labelCentreY = origin.y + (int) captionY;
        label->updateBounds();
    }
}

//==============================================================================
bool ZQ2SettingsPanel::syncControls()
{
    const bool changed = syncAttachments (sliderAttachments, buttonAttachments, choiceAttachments);

    // The window's rules: a control that does nothing now is dimmed and says why.
    zq2::controlrules::apply (ruledControls, zq2::controlrules::Switches::read (parameters));
    // Labels are updated last, after the rules may have changed their knobs.
    for (auto& label : knobLabels)
        label->followKnob();
    return changed;
}

//==============================================================================
void ZQ2SettingsPanel::paint (juce::Graphics& g)
{
    const auto card = cardFor (getWidth(), getHeight());
    drawDialogCard (g, card);

    // The device's physical pixel scale, floored at 0.25 so the cached image always has a usable
    // size.
    const float pixelScale = juce::jmax (0.25f, g.getInternalContext().getPhysicalPixelScaleFactor());
    // Rebuilt on the first paint and whenever the scale moves by more than 0.001, as when the
    // window goes to a screen with another scale.
    if (! cardCache.isValid() || std::abs (pixelScale - cardScale) > 0.001f)
        renderCard (pixelScale);

    // The cache holds the design size at pixelScale; scaling by design size over image size maps
    // it back to card units, so an 1152x580 image made at scale 2 is drawn at 0.5.
    g.drawImageTransformed (cardCache,
                            juce::AffineTransform::scale ((float) cardWidth / (float) cardCache.getWidth(),
                                                          (float) cardHeight / (float) cardCache.getHeight())
                                .translated ((float) card.getX(), (float) card.getY()));
}

void ZQ2SettingsPanel::renderCard (float pixelScale)
{
    cardScale = pixelScale;
    // A cleared ARGB image at the scaled size: 576x290 at scale 1.5 gives 864x435.
    cardCache = juce::Image (juce::Image::ARGB,
                             juce::roundToInt ((float) cardWidth * pixelScale),
                             juce::roundToInt ((float) cardHeight * pixelScale),
                             true);
    juce::Graphics g (cardCache);
    // With this transform paintCardArt draws in card units whatever the image's resolution.
    g.addTransform (juce::AffineTransform::scale ((float) cardCache.getWidth() / (float) cardWidth,
                                                  (float) cardCache.getHeight() / (float) cardHeight));
    paintCardArt (g);
}

void ZQ2SettingsPanel::paintCardArt (juce::Graphics& g) const
{
    g.setColour (juce::Colour (0xffe6e8ea));
    g.setFont (makeBoldFont (16.0f));
    g.drawText ("Advanced settings",
                juce::Rectangle<int> (16, 0, cardWidth - 32, 44),
                juce::Justification::centredLeft,
                false);

    // Section names start at the panels' left edges, in the captions' spaced capitals.
    const auto sectionFont = makeBoldFont (9.5f).withExtraKerningFactor (0.12f);
    for (const auto& s : sections)
    {
        panelArt::drawPanel (g, { s.x, sectionTop, s.width, sectionHeight }, 10.0f);
        // Turns the left-aligned position into the centre drawCaption takes: the caption starts 12
        // units in from the panel's edge, measured in the spaced bold font.
        const float centreX = s.x + 12.0f + sectionFont.getStringWidthFloat (s.caption) / 2.0f;
        panelArt::drawCaption (g, s.caption, centreX, sectionTop + 13.0f, 9.5f, palette::lightCyan.withAlpha (0.6f));
    }

    // The switch sits in a slot, as the window's switches do.
    panelArt::drawRecess (g, truePeakBounds.toFloat().expanded (3.0f), 17.0f, juce::Colour (0xff0e0f12));
    panelArt::drawKnobSocket (g, focusBounds);
    panelArt::drawKnobSocket (g, ceilingBounds);

    // DRIVE TYPE sits 14 units below its selector; the lower-row captions share captionY instead.
    panelArt::drawCaption (g, "DRIVE TYPE", (float) driveBounds.getCentreX(), (float) driveBounds.getBottom() + 14.0f);
    panelArt::drawCaption (g, "OVERSAMPLING", (float) oversamplingBounds.getCentreX(), captionY);
    panelArt::drawCaption (g, "SC FOCUS", (float) focusBounds.getCentreX(), captionY);
    panelArt::drawCaption (g, "TP CEILING", (float) ceilingBounds.getCentreX(), captionY);
}

//==============================================================================
void ZQ2SettingsPanel::close()
{
    // With no onClose set, Close, Escape and outside presses leave the panel open.
    if (onClose)
        onClose(); // may delete this panel: nothing after it
}

void ZQ2SettingsPanel::escapePressed() { close(); }

void ZQ2SettingsPanel::mouseDown (const juce::MouseEvent& e)
{
    // A press inside the card that no control takes is ignored; any press outside closes.
    if (! cardFor (getWidth(), getHeight()).contains (e.getPosition()))
        close();
}
