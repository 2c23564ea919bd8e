/*
 * Gives the editor's dialogs a shared look for buttons, menus and combo boxes, and keeps keyboard
 * focus on the control the user last picked inside a dialog. The constructor colours and installs
 * the look, makes the dialog a keyboard focus container and attaches a click watcher to
 * mouse-downs in it and all its nested children. The watcher and focusOn record the focus target,
 * and keepFocusOnTarget, run when focus arrives directly, hands the keys back to that target one
 * message later. keyPressed sends Escape to escapePressed and Tab from the bare dialog into its
 * first or last control.
 */
#include "controls/ZQ2DialogBase.h"
#include "controls/Palette.h"

#include "controls/Fonts.h"

// Pressed wins over hovered, so a pressed, hovered button brightens by 0.25 only; the disabled
// dulling applies on top of that, leaving 35% of the saturation and 65% of the brightness.
juce::Colour ZQ2DialogLookAndFeel::buttonFill (juce::Colour c, bool hovered, bool pressed, bool enabled) noexcept
{
    if (pressed)
        c = c.brighter (0.25f);
    else if (hovered)
        c = c.brighter (0.12f);

    if (! enabled)
        c = c.withMultipliedSaturation (0.35f).withMultipliedBrightness (0.65f);
    return c;
}

void ZQ2DialogLookAndFeel::drawButtonBackground (juce::Graphics& g,
                                                 juce::Button& button,
                                                 const juce::Colour& backgroundColour,
                                                 bool hovered,
                                                 bool pressed)
{
    const bool enabled = button.isEnabled();
    // The half-pixel inset puts the one-pixel outline on pixel centres inside the bounds, and jmax
    // keeps a zero-size button from giving a negative rectangle.
    const juce::Rectangle<float> r (0.5f,
                                    0.5f,
                                    juce::jmax (0.0f, (float) button.getWidth() - 1.0f),
                                    juce::jmax (0.0f, (float) button.getHeight() - 1.0f));

    g.setColour (buttonFill (backgroundColour, hovered, pressed, enabled));
    g.fillRoundedRectangle (r, 5.0f);
    // A disabled button's border is drawn at half alpha, 128 of 255.
    g.setColour (palette::border.withAlpha ((juce::uint8) (enabled ? 255 : 128)));
    g.drawRoundedRectangle (r, 5.0f, 1.0f);
}

juce::Font ZQ2DialogLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The height follows the button up to a cap: a 24-pixel button gets 10.08, and from about 31
    // pixels up the 13 cap holds.
    return makeBoldFont (juce::jmin ((float) buttonHeight * 0.42f, 13.0f));
}

void ZQ2DialogLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    const auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                                   : juce::TextButton::textColourOffId);
    g.setColour (colour.withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    // Text sits 6 pixels in from each side and 2 from top and bottom, on one line, squeezed down
    // to 75% width before it is cut.
    g.drawFittedText (
        button.getButtonText(),
        juce::Rectangle<int> (6, 2, juce::jmax (0, button.getWidth() - 12), juce::jmax (0, button.getHeight() - 4)),
        juce::Justification::centred,
        1,
        0.75f);
}

void ZQ2DialogLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (palette::darkPanel);
    g.setColour (palette::border);
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height), 1.0f);
}

juce::Font ZQ2DialogLookAndFeel::getPopupMenuFont() { return makeRegularFont (13.0f); }

juce::Font ZQ2DialogLookAndFeel::getComboBoxFont (juce::ComboBox&) { return makeRegularFont (13.0f); }

//==============================================================================
ZQ2DialogBase::ZQ2DialogBase()
{
    const std::pair<int, juce::Colour> colours[] = {
        { juce::ComboBox::backgroundColourId, juce::Colour (0xff101216) },
        { juce::ComboBox::outlineColourId, palette::border },
        { juce::ComboBox::textColourId, palette::text },
        { juce::ComboBox::arrowColourId, palette::lightCyan },
        { juce::PopupMenu::backgroundColourId, palette::darkPanel },
        { juce::PopupMenu::textColourId, palette::text },
        { juce::PopupMenu::highlightedBackgroundColourId, palette::teal },
        { juce::PopupMenu::highlightedTextColourId, palette::lightCyan },
    };
    // Set on the look rather than on the dialog, so every child using the look picks these colours
    // up.
    for (const auto& [id, colour] : colours)
        dialogLookAndFeel.setColour (id, colour);

    // Tab goes round the dialog's own controls, never to the window's
    // controls under it.
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    setLookAndFeel (&dialogLookAndFeel);
    // The true flag also delivers mouse-downs from nested children, so a click on any control
    // inside reaches the watcher.
    addMouseListener (&clickWatcher, true);
}

ZQ2DialogBase::~ZQ2DialogBase()
{
    removeMouseListener (&clickWatcher);
    // Cleared before dialogLookAndFeel, a member, is destroyed, so no component is left holding a
    // dangling look.
    setLookAndFeel (nullptr);
}

void ZQ2DialogBase::focusOn (juce::Component& target)
{
    // Stored before the grab, so the focus change the grab causes already finds focused equal to
    // the target and schedules nothing.
    focusTarget = &target;
    target.grabKeyboardFocus();
}

void ZQ2DialogBase::ClickWatcher::mouseDown (const juce::MouseEvent& e)
{
    // The control the click focuses: the first one up from the clicked
    // component that takes the keys (the dialog itself at the latest).
    for (auto* c = e.originalComponent; c != nullptr; c = c->getParentComponent())
    {
        if (c->getWantsKeyboardFocus() && c->isEnabled())
        {
            dialog.focusTarget = c;
            return;
        }
        // The walk stops at the dialog, so a disabled dialog leaves the target unchanged rather
        // than climbing into the editor behind it.
        if (c == &dialog)
            return;
    }
}

void ZQ2DialogBase::focusGained (FocusChangeType cause) { keepFocusOnTarget (cause); }

void ZQ2DialogBase::focusOfChildComponentChanged (FocusChangeType cause) { keepFocusOnTarget (cause); }

void ZQ2DialogBase::keepFocusOnTarget (FocusChangeType cause)
{
    // Only a restore (the framework's own hand-back, "directly"): a click or
    // Tab moves the focus where the user wants it.
    if (cause != focusChangedDirectly)
        return;

    auto* target = focusTarget.getComponent();
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // Nothing to do when there is no target, it already has the keys, it is hidden, or the focus
    // has left the dialog and its children altogether.
    if (target == nullptr || focused == target || ! target->isShowing() || ! hasKeyboardFocus (true))
        return;

    // After the framework has finished handing the focus out.
    juce::MessageManager::callAsync (
        [safe = juce::Component::SafePointer<juce::Component> (target)]
        {
            // Checked again because the target may have been deleted (the SafePointer then reads
            // null), hidden or focused before this message runs.
            if (safe != nullptr && safe->isShowing() && ! safe->hasKeyboardFocus (false))
                safe->grabKeyboardFocus();
        });
}

bool ZQ2DialogBase::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        escapePressed(); // may delete this dialog: nothing after it
        return true;
    }

    // Tab from the dialog itself (after a click on its card) goes into its
    // controls: the framework would look for the next one beside the dialog.
    const auto mods = key.getModifiers();
    // Only when the dialog itself, not a child, holds the keys; Ctrl and Alt combinations pass
    // through, and Shift picks the direction.
    if (key.isKeyCode (juce::KeyPress::tabKey) && hasKeyboardFocus (false) && ! mods.isCtrlDown() && ! mods.isAltDown())
    {
        // The traverser lists the focusable controls inside the dialog in Tab order, so front and
        // back are its first and last control.
        const auto controls = createKeyboardFocusTraverser()->getAllComponents (this);
        if (! controls.empty())
        {
            focusOn (mods.isShiftDown() ? *controls.back() : *controls.front());
            return true;
        }
    }
    // Unhandled keys go back to the framework, which runs the normal Tab traversal among the
    // controls.
    return false;
}

void ZQ2DialogBase::drawDialogCard (juce::Graphics& g, juce::Rectangle<int> card)
{
    // The veil fills the whole graphics context, then the card gets 12-pixel corners and a
    // one-pixel border.
    g.fillAll (juce::Colour (0xcc000000));
    g.setColour (palette::darkPanel);
    g.fillRoundedRectangle (card.toFloat(), 12.0f);
    g.setColour (palette::border);
    g.drawRoundedRectangle (card.toFloat(), 12.0f, 1.0f);
}
