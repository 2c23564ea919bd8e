#pragma once

#include <optional>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/InlineValueBubble.h"

/** The editor's rotary knob. The framework slider with a round hit area,
    Shift for a four times finer drag, Ctrl-click and a context menu to reset,
    copy and paste the value, and a double-click that opens a typed-value
    bubble instead of resetting. */
class ZQ2Slider : public juce::Slider
{
public:
    ZQ2Slider();
    ~ZQ2Slider() override;

    /** Watches clicks anywhere in the window while the typed-value bubble is
        open, to close it (value applied) when the click lands elsewhere. */
    class OutsideClickCatcher : public juce::MouseListener
    {
    public:
        std::function<juce::Component*()> getTarget;
        std::function<void()> onOutsideClick;

        void mouseDown (const juce::MouseEvent&) override;
    };

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    juce::String getTextFromValue (double value) override;

    /** With the keyboard focus: Up and Right raise the value by 1 % of the
        range, Down and Left lower it, Page Up and Page Down by 10 %, Shift
        ten times finer (never less than the parameter's step); Home and End
        go to the ends; Return opens the typed-value bubble. Each change is
        one complete gesture to the host. Other keys, and keys with Ctrl, Alt
        or Command, are left to the host. */
    bool keyPressed (const juce::KeyPress& key) override;

    /** The editor's knob set-up: rotary drag in both directions, no text box,
        the value popup while dragging, named after its parameter (and titled
        for screen readers as the host names it), reset (Alt-click too) to
        the parameter's default, and a unit suffix. */
    void configure (juce::AudioProcessorValueTreeState& parameters,
                    const juce::String& parameterId,
                    const juce::String& suffix,
                    juce::Component* popupParent);

    /** Opens the typed-value bubble above the knob (once: a second call while
        it is open does nothing). The bubble is a child of the popup parent
        given to configure (the editor), so it scales with it; without one,
        of the knob's topmost ancestor. */
    void showValueEditor();

    /** Closes the bubble, applying the typed value when `commit` is true. */
    void closeValueEditor (bool commit);

    /** The bubble while it is open, else null. */
    InlineValueBubble* getValueBubble() const noexcept { return valueBubble.get(); }

    /** The parameter default that resets go to. */
    void setDefaultValue (double value) noexcept { defaultValue = value; }
    double getDefaultValue() const noexcept { return defaultValue; }

    /** What the context menu's items do, by id (1 reset, 2 copy, 3 paste,
        4 type); 0 and unknown ids do nothing. */
    void handleMenuResult (int id);

    /** Reads a number from the start of a text the way the framework does;
        no number gives 0. */
    static double leadingNumber (const juce::String& text);

    /** The value a pasted or typed text stands for, if any. */
    static std::optional<double> enteredValue (const juce::String& text);

    /** Sets a value from a reset, a paste or a typed entry: clamped to the
        range (NaN is ignored), as one begin-value-end gesture to the host,
        and only if it changes the value. */
    void setValueAsGesture (double value);

    /** Ends a drag in progress as if the button had been released, and
        ignores the rest of that press: a value set from elsewhere (a
        finished Learn) then stays, and the drag's gesture is closed first.
        Does nothing when no drag is in progress. */
    void releaseDrag();

    /** Whether a drag of this knob is in progress. */
    bool isDragInProgress() const noexcept { return dragInProgress; }

private:
    juce::Component& bubbleHost();
    double valueMovedBy (double proportion);
    void endFineDrag();

    std::unique_ptr<InlineValueBubble> valueBubble;
    std::unique_ptr<OutsideClickCatcher> clickCatcher;
    juce::RangedAudioParameter* parameter = nullptr;
    juce::Component::SafePointer<juce::Component> popupParent;
    double defaultValue = 0.0;
    bool fineDragActive = false;
    bool dragInProgress = false;
    bool pressReleased = false; // the rest of this press is ignored
    int savedDragExtent = 250;

    // Whoever had keyboard focus before the bubble took it gets it back.
    juce::Component::SafePointer<juce::Component> focusBeforeBubble;
    juce::Component::SafePointer<juce::Component> bubbleParent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZQ2Slider)
};
