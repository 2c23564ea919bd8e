#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "controls/KnobLabel.h"
#include "controls/PolledAttachment.h"
#include "controls/PremiumLookAndFeel.h"
#include "controls/ZQ2HeaderIconButton.h"
#include "controls/ZQ2RoundButton.h"
#include "controls/ZQ2Slider.h"
#include "controls/ZQ2Toggle.h"
#include "controls/ZQ2TrackButton.h"
#include "editor/ControlRules.h"
#include "editor/DisplayPainter.h"
#include "editor/MeterPainter.h"
#include "editor/WindowSizing.h"
#include "editor/ZQ2SettingsPanel.h"
#include "feedback/ZQ2FeedbackDialog.h"

class ZQ2AudioProcessor;

/** The plug-in window: a 982 x 520 layout over one background picture,
    shown at any zoom from 75 % to 200 % (the aspect kept), with the controls
    at fixed places, the display and the meters painted from the engine's
    published values, and a 16 ms timer that applies a finished Learn,
    enables and dims controls by role and switch, and repaints.

    The keyboard reaches the controls only when asked: Tab (Shift-Tab) from
    the window enters them in reading order, Escape leaves them, and a click
    never gives them the keys (it takes the keys back from them), so the
    host keeps its shortcuts unless the user tabs in. The control that has
    the keys shows a ring in the accent colour. */
class ZQ2AudioProcessorEditor :
    public juce::AudioProcessorEditor,
    private juce::Timer,
    private juce::FocusChangeListener
{
public:
    static constexpr int editorWidth = 982;
    static constexpr int editorHeight = 520;

    explicit ZQ2AudioProcessorEditor (ZQ2AudioProcessor& processor);
    ~ZQ2AudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The host's content scale, or the desktop's (Xft.dpi on Linux) where
        that is larger. */
    void setScaleFactor (float newScale) override;

    /** The zoom: the largest scale of the layout that fits the window
        (exactly the step asked for when the size is that step's). */
    float getZoom() const noexcept { return sizing.getZoom(); }

    /** Resizes to a zoom (clamped to 75 % .. 200 %); not remembered by
        itself. */
    void setZoom (float newZoom) { sizing.setZoom (newZoom); }

    /** Remembers the present zoom for new instances, if it changed: at the
        end of a drag of the window's corner and on a choice from the menu,
        never for a size the host or code imposed. */
    void rememberZoom() { sizing.rememberZoom(); }

    /** The header's right-click menu: the window sizes. */
    void showZoomMenu() { sizing.showMenu (lookAndFeel); }

    /** The component everything is laid out in, at 982 x 520. */
    juce::Component& getContent() noexcept { return content; }

    /** One refresh: a finished Learn, the enable and dim rules, and a
        repaint of what moves (display, meters, a changed caption). While the
        window cannot be seen it runs a few times a second and paints
        nothing. */
    void timerCallback() override;

    /** Shows each parameter's present value on its control (the refresh
        timer does this first of all); true if one changed. */
    bool syncControls();

    /** Latches the clip indicators for every over the engine reported since
        the last look (the refresh timer does this, seen or hidden); true if
        one newly latched. */
    bool latchOvers();

    /** One refresh's work, as the timer does it: seen, it also repaints what
        moved. True if anything moved or changed. */
    bool refresh (bool seen);

    /** The refresh intervals while seen, while seen and still for a while
        (ticksBeforeQuiet refreshes with nothing moving), and while hidden,
        in ms. */
    static constexpr int refreshInterval = 16, quietInterval = 80, hiddenCheckInterval = 100;
    static constexpr int ticksBeforeQuiet = 30;

    /** The refresh timer's present interval. */
    int getRefreshInterval() const noexcept { return getTimerInterval(); }

    /** The areas every refresh repaints: the display and the meters. */
    static juce::RectangleList<int> liveAreas();

    /** How many times the editor has painted (any part of) itself. */
    int getPaintCount() const noexcept { return paintCount; }

    /** The Learn caption for the current state ("LEARN" or "LEARNING n%"). */
    juce::String learnCaption() const;

    /** The caption for a Learn state: the progress is the share of the five
        seconds of loud audio already analysed, never 100 % before the end. */
    static juce::String learnCaptionFor (bool learning, float sampleRate, int learnCountdown);

    /** The track caption, for example "G1  Kick". */
    juce::String trackCaption() const;

    /** The selection code of the current group and role (Kick in group g is
        2g - 1, Bass 2g), and what choosing a code does. */
    int trackCode() const;
    void selectTrack (int code);

    /** The values the display and meters draw in this frame. */
    DisplayFrame readDisplayFrame() const;
    MeterFrame readMeterFrame() const;

    /** Controls, for tests and the screenshot tool. */
    ZQ2RoundButton& getLearnButton() noexcept { return learnButton; }
    ZQ2Slider* findKnob (const juce::String& parameterId) noexcept;
    ZQ2Toggle& getHpfToggle() noexcept { return hpfToggle; }
    ZQ2Toggle& getSideChainToggle() noexcept { return sideChainToggle; }
    ZQ2Toggle& getAutoGainToggle() noexcept { return autoGainToggle; }
    ZQ2TrackButton& getTrackButton() noexcept { return trackButton; }
    ZQ2HelpButton& getHelpButton() noexcept { return helpButton; }
    ZQ2SettingsButton& getSettingsButton() noexcept { return settingsButton; }
    /** The window's tooltips. They exist only while the pointer is over the
        window (or once asked for here): the framework's tooltip window polls
        the pointer's position for as long as it exists. */
    juce::TooltipWindow& getTooltipWindow();
    const std::vector<std::unique_ptr<KnobLabel>>& getKnobLabels() const noexcept { return knobLabels; }
    const DisplayPainter& getDisplay() const noexcept { return display; }
    MeterPainter& getMeters() noexcept { return meters; }
    ZQ2FeedbackDialog* getFeedbackDialog() const noexcept { return feedbackDialog.get(); }
    ZQ2SettingsPanel* getSettingsPanel() const noexcept { return settingsPanel.get(); }

    /** The control whose focus ring is shown, if any. */
    juce::Component* getFocusRingControl() const noexcept { return focusRingControl.getComponent(); }

    /** Opens the feedback dialog over the whole window (once). */
    void openFeedbackDialog();

    /** Opens the settings panel over the whole window (once). */
    void openSettingsPanel();

    /** Where feedback goes; empty means the build's service (tests point it
        at a stand-in). */
    void setFeedbackEndpoint (FeedbackClient::Endpoint endpoint) { feedbackEndpoint = std::move (endpoint); }

private:
    /** Paints the Learn and track captions above the controls and below
        anything that opens over them (value popups, bubbles, tooltips,
        the feedback dialog), which are added later. */
    /** Holds every control at the logical layout and paints the window;
        the editor scales it. */
    class Content : public juce::Component
    {
    public:
        explicit Content (ZQ2AudioProcessorEditor& e) : editor (e)
        {
            setOpaque (true);
            setFocusContainerType (FocusContainerType::keyboardFocusContainer);
        }
        void paint (juce::Graphics& g) override { editor.paintContent (g); }
        void mouseDown (const juce::MouseEvent& e) override { editor.contentMouseDown (e); }
        std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    private:
        ZQ2AudioProcessorEditor& editor;
    };

    class CaptionLayer : public juce::Component
    {
    public:
        explicit CaptionLayer (ZQ2AudioProcessorEditor& e) : editor (e) { setInterceptsMouseClicks (false, false); }
        void paint (juce::Graphics& g) override { editor.paintCaptions (g); }

    private:
        ZQ2AudioProcessorEditor& editor;
    };

    /** Keys that reach the window itself: Tab from nowhere enters the
        controls, Escape leaves them. */
    struct WindowKeys : public juce::KeyListener
    {
        explicit WindowKeys (ZQ2AudioProcessorEditor& e) : editor (e) {}
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override { return editor.windowKeyPressed (key); }
        ZQ2AudioProcessorEditor& editor;
    };

    /** Sees every click in the window before the control under it does. */
    struct Pointer : public juce::MouseListener
    {
        explicit Pointer (ZQ2AudioProcessorEditor& e) : editor (e) {}
        void mouseDown (const juce::MouseEvent&) override { editor.clickedInWindow(); }
        void mouseEnter (const juce::MouseEvent&) override { editor.pointerEntered(); }
        void mouseExit (const juce::MouseEvent& e) override { editor.pointerLeft (e); }
        ZQ2AudioProcessorEditor& editor;
    };
    void pointerEntered();
    void pointerLeft (const juce::MouseEvent& e);
    bool pointerInside = false;

    /** The controls the keyboard reaches, in reading order: the header left
        to right, the column beside the display top to bottom, then the
        panels below left to right, each by rows. Tab follows this list;
        a new control joins it here. */
    std::vector<juce::Component*> focusOrder();
    juce::Component* focusedControl(); // the one of them with the keys, if any
    void setUpKeyboardAccess();
    bool windowKeyPressed (const juce::KeyPress& key);
    void clickedInWindow();
    void watchWindowKeys();
    void globalFocusChanged (juce::Component* focused) override;
    void updateFocusRing();
    juce::Rectangle<int> focusRingArea (juce::Component& control) const;

    void paintCaptions (juce::Graphics& g);
    void paintTrackAndLearnCaptions (juce::Graphics& g);
    void paintContent (juce::Graphics& g);
    void contentMouseDown (const juce::MouseEvent& e);
    void layOutContent();
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void updateRefreshRate();
    bool repaintChangedCaptions();
    void renderBackground (float pixelScale);
    void closeFeedbackDialog();
    void keepFeedbackDraft();
    void closeSettingsPanel();
    void setUpKnob (ZQ2Slider& knob, const char* parameterId, const char* suffix, bool labelled);
    void applyLearnResults();
    void applyEnablement();
    juce::RangedAudioParameter* parameter (const char* id) const;
    float rawValue (const char* id, float fallback) const;

    // 1. Background pictures and the cache at the screen's pixels.
    juce::Image backgroundArtwork, backgroundArtwork2x, backgroundCache, displayLayer;
    float backgroundScale = 0.0f;

    // 2. Display paths and band smoothing; 3. meter state; what the last
    // refresh asked to show.
    DisplayPainter display;
    MeterPainter meters;
    DisplayFrame shownDisplayFrame;
    bool displayFrameShown = false;
    MeterFrame shownMeterFrame;

    // 4.
    ZQ2AudioProcessor& processor;
    Content content { *this };
    WindowSizing sizing { *this, content, editorWidth, editorHeight };
    int paintCount = 0, quietTicks = 0;
    juce::String shownLearnCaption, shownTrackCaption;
    bool shownLearnOn = false;

    // 5 - 11. Controls, in the order they are built.
    ZQ2RoundButton learnButton;
    ZQ2Slider gravityKnob, pivotKnob, slopeKnob, gainKnob, volumeKnob, hpfKnob;
    ZQ2Toggle hpfToggle, sideChainToggle;
    ZQ2Slider thresholdKnob, ratioKnob;
    ZQ2Toggle autoGainToggle;
    ZQ2TrackButton trackButton;
    ZQ2HelpButton helpButton;
    ZQ2SettingsButton settingsButton;
    CaptionLayer captionLayer { *this };

    // Keyboard access. The ring shows only while the keys came from the
    // keyboard: a click clears it (and takes the keys back).
    WindowKeys windowKeys { *this };
    Pointer pointer { *this };
    juce::Component::SafePointer<juce::Component> keysWatchedOn;
    juce::Component::SafePointer<juce::Component> focusRingControl;
    bool keyboardFocusShown = false;

    // 12 - 14.
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    std::vector<std::unique_ptr<KnobLabel>> knobLabels;
    std::vector<zq2::controlrules::Ruled> ruledControls; // enabled, dimmed and explained by the rules
    std::unique_ptr<ZQ2FeedbackDialog> feedbackDialog;
    std::unique_ptr<ZQ2SettingsPanel> settingsPanel;
    FeedbackClient::Endpoint feedbackEndpoint;

    // 15. Declared after the controls: destroyed before them. They follow
    // the parameters from the refresh timer (syncControls), never from a
    // parameter callback on the host's audio thread.
    std::vector<std::unique_ptr<PolledSliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<PolledButtonAttachment>> buttonAttachments;

    // 16. Detached from the editor before any member goes.
    PremiumLookAndFeel lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZQ2AudioProcessorEditor)
};
