/*
 * Gives the window's buttons keyboard presses and screen-reader handlers, and shapes and draws the
 * ring around the focused control. Both handler factories build one private handler that takes its
 * role, actions, optional value text and checkable or expandable flags from the caller, while help
 * comes from the button's tooltip. Every registered action calls the button's triggerClick, so a
 * screen reader, a key and the mouse all make the same click. focusRingOutline picks a shape by
 * testing the control's concrete type in order; drawFocusRing only strokes the outline it is
 * given.
 */
#include "controls/ControlAccess.h"
#include "controls/Palette.h"

#include "controls/PremiumLookAndFeel.h"
#include "controls/ZQ2HeaderIconButton.h"
#include "controls/ZQ2RoundButton.h"
#include "controls/ZQ2Slider.h"
#include "controls/ZQ2Toggle.h"

namespace controlaccess
{
namespace
{
// Gaps between a control's drawn edge and its ring: wider around a pill or
// button, whose own outline when on must not read as the ring.
constexpr float knobRingGap = 3.0f, buttonRingGap = 4.0f;

// Read-only text that calls its function on every read, so a reader hears the current state;
// attempts to set it are ignored.
class TextValue : public juce::AccessibilityTextValueInterface
{
public:
    explicit TextValue (std::function<juce::String()> textToUse) : text (std::move (textToUse)) {}

    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override { return text(); }
    void setValueAsString (const juce::String&) override {}

private:
    std::function<juce::String()> text;
};

/** A button's handler with a role and actions of our choosing; the title is
    the component's, the help its tooltip (as the framework's buttons). */
class ButtonHandler : public juce::AccessibilityHandler
{
public:
    ButtonHandler (juce::Button& b,
                   juce::AccessibilityRole role,
                   juce::AccessibilityActions actions,
                   std::function<juce::String()> valueText,
                   bool checkable,
                   bool expandable)
        : AccessibilityHandler (b, role, std::move (actions), interfacesFor (std::move (valueText)))
        , button (b)
        , isCheckable (checkable)
        , isExpandable (expandable)
    {
    }

    // Builds on the framework's state: checkable adds the checked flag while the toggle state is
    // on, and expandable marks a button that opens a menu.
    juce::AccessibleState getCurrentState() const override
    {
        auto state = AccessibilityHandler::getCurrentState();
        if (isCheckable)
            state = button.getToggleState() ? state.withCheckable().withChecked() : state.withCheckable();
        if (isExpandable)
            state = state.withExpandable();
        return state;
    }

    juce::String getHelp() const override { return button.getTooltip(); }

private:
    // A null function gives no value interface at all rather than an empty one, so a plain button
    // reports no value.
    static Interfaces interfacesFor (std::function<juce::String()> valueText)
    {
        if (valueText == nullptr)
            return {};
        return { std::make_unique<TextValue> (std::move (valueText)) };
    }

    juce::Button& button;
    const bool isCheckable, isExpandable;
};

// Both action types run the same click; the lambda holds a reference, so the actions are valid
// only while the button lives. A plain button passes press again as the second type.
juce::AccessibilityActions clickActions (juce::Button& button, juce::AccessibilityActionType second)
{
    auto click = [&button] { button.triggerClick(); };
    return juce::AccessibilityActions()
        .addAction (juce::AccessibilityActionType::press, click)
        .addAction (second, click);
}

// Rectangle and corner radius grow by the same gap, keeping the ring concentric: 60 x 24 with
// radius 12 becomes 68 x 32 with radius 16.
juce::Path roundedRing (juce::Rectangle<float> bounds, float cornerRadius)
{
    juce::Path p;
    p.addRoundedRectangle (bounds.expanded (buttonRingGap), cornerRadius + buttonRingGap);
    return p;
}
} // namespace

// Any modifier, or a disabled button, returns false so the key passes on to the host, as do all
// keys but Space and Return.
bool pressForKey (juce::Button& button, const juce::KeyPress& key)
{
    if (key.getModifiers().isAnyModifierKeyDown() || ! button.isEnabled())
        return false;
    if (key.getKeyCode() != juce::KeyPress::spaceKey && key.getKeyCode() != juce::KeyPress::returnKey)
        return false;

    button.triggerClick();
    return true;
}

std::unique_ptr<juce::AccessibilityHandler> createButtonHandler (juce::Button& button)
{
    if (! button.isToggleable())
        return std::make_unique<ButtonHandler> (button,
                                                juce::AccessibilityRole::button,
                                                clickActions (button, juce::AccessibilityActionType::press),
                                                nullptr,
                                                false,
                                                false);

    // The value text reads the toggle state on each query, so it follows the button with no
    // notification needed.
    return std::make_unique<ButtonHandler> (
        button,
        juce::AccessibilityRole::toggleButton,
        clickActions (button, juce::AccessibilityActionType::toggle),
        [&button] { return juce::String (button.getToggleState() ? "On" : "Off"); },
        true,
        false);
}

std::unique_ptr<juce::AccessibilityHandler> createMenuButtonHandler (juce::Button& button,
                                                                     std::function<juce::String()> valueText)
{
    return std::make_unique<ButtonHandler> (button,
                                            juce::AccessibilityRole::comboBox,
                                            clickActions (button, juce::AccessibilityActionType::showMenu),
                                            std::move (valueText),
                                            false,
                                            true);
}

juce::Path focusRingOutline (juce::Component& control)
{
    const auto bounds = control.getLocalBounds().toFloat();
    const float h = bounds.getHeight();

    if (auto* knob = dynamic_cast<ZQ2Slider*> (&control))
    {
        // Along the knob's travel, just outside its arc: open at the bottom,
        // where the knob's name sits close under it.
        const auto geometry = PremiumLookAndFeel::knobGeometry (knob->getWidth(), knob->getHeight());
        // Out to the arc's outer edge, then the gap: radius 30 with thickness 6 gives 30 + 3 + 3 =
        // 36.
        const float r = geometry.radius + geometry.thickness * 0.5f + knobRingGap;
        // The arc spans the slider's own rotary start and end angles, so it traces only the knob's
        // travel.
        const auto rotary = knob->getRotaryParameters();
        juce::Path p;
        p.addCentredArc (bounds.getCentreX(),
                         bounds.getCentreY(),
                         r,
                         r,
                         0.0f,
                         rotary.startAngleRadians,
                         rotary.endAngleRadians,
                         true);
        return p;
    }

    if (dynamic_cast<ZQ2HeaderIconButton*> (&control) != nullptr)
    {
        // A circle around the shorter side plus the gap: a 24 x 28 icon gets radius 12 + 3 = 15,
        // centred on the bounds.
        const float r = juce::jmin (bounds.getWidth(), h) * 0.5f + knobRingGap;
        juce::Path p;
        p.addEllipse (juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (bounds.getCentre()));
        return p;
    }

    if (dynamic_cast<ZQ2Toggle*> (&control) != nullptr)
        return roundedRing (bounds, h * 0.5f);

    if (auto* button = dynamic_cast<ZQ2RoundButton*> (&control))
        return roundedRing (bounds, button->cornerRadius);

    // Anything else (the track selector over its slot in the artwork).
    return roundedRing (bounds, 8.0f);
}

// The wide faint glow is stroked first and the thin full-accent line over it, so the glow never
// dims the line; half the glow's width, 2.5 px, plus a gap stays within focusRingReach.
void drawFocusRing (juce::Graphics& g, const juce::Path& outline)
{
    const juce::PathStrokeType glow (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const juce::PathStrokeType line (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    g.setColour (palette::accent.withAlpha (0.22f));
    g.strokePath (outline, glow);
    g.setColour (palette::accent);
    g.strokePath (outline, line);
}
} // namespace controlaccess
