#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "controls/KnobLabel.h"
#include "controls/PolledAttachment.h"
#include "controls/PremiumLookAndFeel.h"
#include "controls/ZQ2ChoiceSelector.h"
#include "controls/ZQ2DialogBase.h"
#include "controls/ZQ2Slider.h"
#include "controls/ZQ2Toggle.h"
#include "editor/ControlRules.h"

/** The settings that have no place on the front panel (drive type,
    oversampling, the ducking bands' focus and the true-peak ceiling), on a
    card over the darkened window. Its controls are the window's own, drawn
    in the window's look, and follow the host from syncControls(), which the
    editor's refresh calls while the panel is open. Escape, a click beside
    the card and Close ask the owner to close it. */
class ZQ2SettingsPanel : public ZQ2DialogBase
{
public:
    /** popupParent: where the knobs' value popups and typed-value bubbles
        open (the editor's content, so that they scale with it). */
    ZQ2SettingsPanel (juce::AudioProcessorValueTreeState& parameters, juce::Component& popupParent);
    ~ZQ2SettingsPanel() override;

    /** Called as the last thing a close action does: may delete the panel. */
    std::function<void()> onClose;

    /** Shows each parameter's present value on its control and enables and
        dims the controls as the window does (everything dims in the Kick
        role; the focus follows the side chain, the ceiling its switch).
        True if a value changed. */
    bool syncControls();

    /** Closes the panel, as Close does. */
    void escapePressed() override;

    /** The card for a panel size. */
    static juce::Rectangle<int> cardFor (int width, int height);

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    /** Controls, for the editor's tests and the screenshot tool. */
    ZQ2ChoiceSelector& getDriveSelector() noexcept { return driveSelector; }
    ZQ2ChoiceSelector& getOversamplingSelector() noexcept { return oversamplingSelector; }
    ZQ2Slider& getFocusKnob() noexcept { return focusKnob; }
    ZQ2Toggle& getTruePeakToggle() noexcept { return truePeakToggle; }
    ZQ2Slider& getCeilingKnob() noexcept { return ceilingKnob; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    const std::vector<std::unique_ptr<KnobLabel>>& getKnobLabels() const noexcept { return knobLabels; }

private:
    void close();
    void attachChoice (const char* id, ZQ2ChoiceSelector& selector);
    void renderCard (float pixelScale);
    void paintCardArt (juce::Graphics& g) const;

    juce::AudioProcessorValueTreeState& parameters;

    // The window's look for the controls (the dialog base gives the panel
    // the dialog look, which only Close keeps). Declared before them: it
    // outlives them.
    PremiumLookAndFeel controlLook;

    ZQ2ChoiceSelector driveSelector, oversamplingSelector;
    ZQ2Slider focusKnob;
    ZQ2Toggle truePeakToggle;
    ZQ2Slider ceilingKnob;
    juce::TextButton closeButton;
    std::vector<std::unique_ptr<KnobLabel>> knobLabels;
    std::vector<zq2::controlrules::Ruled> ruledControls;

    // Declared after the controls: destroyed before them.
    std::vector<std::unique_ptr<PolledSliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<PolledButtonAttachment>> buttonAttachments;
    std::vector<std::unique_ptr<PolledParameterAttachment>> choiceAttachments;

    // The card's still drawing (panels, sockets, slots, captions) at the
    // screen's pixels, redrawn only when the scale changes.
    juce::Image cardCache;
    float cardScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZQ2SettingsPanel)
};
