#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of controls inside the editor's dialogs: rounded buttons whose
    colours brighten when hovered or pressed and fade when disabled, bold
    captions, and the dialog's combo boxes and menus in Inter. */
class ZQ2DialogLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ZQ2DialogLookAndFeel() = default;

    // Button
    void drawButtonBackground (juce::Graphics&,
                               juce::Button&,
                               const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&,
                         juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    // Popup menu
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;

    // Combo box
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    /** The button fill for a state, as drawButtonBackground uses it. */
    static juce::Colour buttonFill (juce::Colour base, bool hovered, bool pressed, bool enabled) noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZQ2DialogLookAndFeel)
};

/** Base of the editor's dialogs: a component laid over the whole editor that
    installs the dialog look on itself and its children and takes keyboard
    focus. Derived dialogs lay out, paint, handle the mouse and close.

    Keyboard focus stays where the user put it. Under a window manager a
    click first moves the X focus to the host's window, and when the host
    hands it back the framework returns it to whatever had it before the
    click, undoing the click's own focus change. The dialog remembers the
    control last clicked (or chosen to start with) and gives it the focus
    back whenever the focus is restored to anything else in the dialog. */
class ZQ2DialogBase : public juce::Component
{
public:
    ZQ2DialogBase();
    ~ZQ2DialogBase() override;

    /** The darkened veil over the whole dialog and the card on it. */
    static void drawDialogCard (juce::Graphics& g, juce::Rectangle<int> card);

    /** Gives a control the keys, and keeps them there (see above). */
    void focusOn (juce::Component& target);

    /** The control the keys belong to. */
    juce::Component* getFocusTarget() const noexcept { return focusTarget.getComponent(); }

    /** Escape closes the dialog, from wherever in it the keys are. */
    virtual void escapePressed() {}

    /** Escape (see above); Tab from the dialog itself goes to its first
        control, Shift-Tab to its last. */
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusOfChildComponentChanged (FocusChangeType cause) override;

private:
    /** Watches clicks anywhere in the dialog for the control they focus. */
    struct ClickWatcher : public juce::MouseListener
    {
        explicit ClickWatcher (ZQ2DialogBase& d) : dialog (d) {}
        void mouseDown (const juce::MouseEvent& e) override;
        ZQ2DialogBase& dialog;
    };

    void keepFocusOnTarget (FocusChangeType cause);

    ZQ2DialogLookAndFeel dialogLookAndFeel;
    ClickWatcher clickWatcher { *this };
    juce::Component::SafePointer<juce::Component> focusTarget;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZQ2DialogBase)
};
