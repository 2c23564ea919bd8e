#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keyboard and screen-reader access shared by the window's controls: the
    keys that press a button, the accessibility handlers the framework's
    button handler cannot give (a switch's role, the track selector's value),
    and the ring drawn around the control that has the keys. */
namespace controlaccess
{
/** Space or Return without modifiers clicks the button (through the
    framework, so listeners and attachments see an ordinary click). Returns
    whether the key was used: anything else stays free for the host. */
bool pressForKey (juce::Button& button, const juce::KeyPress& key);

/** A switch (a button whose click toggles it): role toggle button, value
    "On" or "Off", checkable state, press and toggle actions that click it.
    Any other button: role button with a press action. The framework's
    buttons call every button a plain button. */
std::unique_ptr<juce::AccessibilityHandler> createButtonHandler (juce::Button& button);

/** A button that opens a menu of choices: role combo box, the current
    choice as its read-only value text, and press and show-menu actions that
    click it. */
std::unique_ptr<juce::AccessibilityHandler> createMenuButtonHandler (juce::Button& button,
                                                                     std::function<juce::String()> valueText);

/** The outline the focus ring follows for a control, in the control's own
    coordinates; it lies a few pixels outside the control's drawn shape (knob
    arc, pill, rounded button, icon ring), so it may reach past its bounds. */
juce::Path focusRingOutline (juce::Component& control);

/** Draws the focus ring along an outline: a soft accent glow under a crisp
    accent line. */
void drawFocusRing (juce::Graphics& g, const juce::Path& outline);

/** How far the ring with its glow reaches past the control's bounds, for
    repainting. */
constexpr int focusRingReach = 10;
} // namespace controlaccess
