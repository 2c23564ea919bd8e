#include "controls/ZQ2Slider.h"
#include "controls/Palette.h"

#include "controls/Fonts.h"

namespace
{
enum MenuItem
{
    resetItem = 1,
    copyItem,
    pasteItem,
    typeItem
};
} // namespace

ZQ2Slider::ZQ2Slider() = default;

ZQ2Slider::~ZQ2Slider()
{
    if (clickCatcher != nullptr && bubbleParent != nullptr)
        bubbleParent->removeMouseListener (clickCatcher.get());
    clickCatcher.reset();
    valueBubble.reset();
}

juce::Component& ZQ2Slider::bubbleHost()
{
    if (popupParent != nullptr)
        return *popupParent;

    juce::Component* top = this;
    while (auto* parent = top->getParentComponent())
        top = parent;
    return *top;
}

void ZQ2Slider::configure (juce::AudioProcessorValueTreeState& parameters,
                           const juce::String& parameterId,
                           const juce::String& suffix,
                           juce::Component* popupParentToUse)
{
    popupParent = popupParentToUse;
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setPopupDisplayEnabled (true, false, popupParentToUse, 2000);
    setName (parameterId);

    parameter = parameters.getParameter (parameterId);
    if (auto* p = parameter)
    {
        defaultValue = p->convertFrom0to1 (p->getDefaultValue());
        setDoubleClickReturnValue (true, defaultValue, juce::ModifierKeys::altModifier);
        setTitle (p->getName (64));
    }

    setTextValueSuffix (suffix);
}

bool ZQ2Slider::hitTest (int x, int y)
{
    // Only the disc under the drawn arc takes clicks.
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const float r = juce::jmin (w, h) / 2.0f - 2.0f;
    const float dx = (float) x - w / 2.0f;
    const float dy = (float) y - h / 2.0f;
    return dx * dx + dy * dy <= r * r;
}

void ZQ2Slider::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        juce::PopupMenu menu;
        menu.addItem (resetItem, "Reset to Default");
        menu.addItem (copyItem, "Copy Value");
        menu.addItem (pasteItem, "Paste Value");
        menu.addSeparator();
        menu.addItem (typeItem, "Type Value...");

        // Menus live in windows of their own: hand them the knob's look.
        menu.setLookAndFeel (&getLookAndFeel());

        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                            [safe = juce::Component::SafePointer<ZQ2Slider> (this)] (int id)
                            {
                                if (safe != nullptr)
                                    safe->handleMenuResult (id);
                            });
        return;
    }

    // Resets work on a disabled knob too.
    if (e.mods.isCtrlDown())
    {
        setValueAsGesture (defaultValue);
        return;
    }

    // The second click of a double-click opens the value editor instead.
    if (e.getNumberOfClicks() >= 2)
        return;

    pressReleased = false;
    dragInProgress = isEnabled();
    juce::Slider::mouseDown (e);
}

void ZQ2Slider::mouseDrag (const juce::MouseEvent& e)
{
    if (pressReleased)
        return;

    // The framework measures from the mouse-down point, so a new extent
    // rescales the whole movement so far.
    const bool shift = e.mods.isShiftDown();
    if (shift != fineDragActive)
    {
        if (shift)
        {
            savedDragExtent = getMouseDragSensitivity();
            setMouseDragSensitivity (savedDragExtent * 4);
        }
        else
        {
            setMouseDragSensitivity (savedDragExtent);
        }
        fineDragActive = shift;
    }

    if (isEnabled())
        juce::Slider::mouseDrag (e);
}

void ZQ2Slider::endFineDrag()
{
    if (fineDragActive)
    {
        setMouseDragSensitivity (savedDragExtent);
        fineDragActive = false;
    }
}

void ZQ2Slider::mouseUp (const juce::MouseEvent& e)
{
    endFineDrag();
    dragInProgress = false;
    if (pressReleased)
    {
        pressReleased = false;
        return;
    }
    juce::Slider::mouseUp (e);
}

void ZQ2Slider::releaseDrag()
{
    if (! dragInProgress)
        return;

    dragInProgress = false;
    pressReleased = true;
    endFineDrag();

    // The framework ends its drag (and the attachment's gesture) on a
    // release; it reads nothing from the event.
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent release (source,
                                    {},
                                    juce::ModifierKeys(),
                                    juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation,
                                    juce::MouseInputSource::defaultRotation,
                                    juce::MouseInputSource::defaultTiltX,
                                    juce::MouseInputSource::defaultTiltY,
                                    this,
                                    this,
                                    now,
                                    {},
                                    now,
                                    1,
                                    false);
    juce::Slider::mouseUp (release);
}

void ZQ2Slider::mouseDoubleClick (const juce::MouseEvent&) { showValueEditor(); }

bool ZQ2Slider::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown() || ! isEnabled())
        return false;

    const int code = key.getKeyCode();
    if (code == juce::KeyPress::returnKey)
    {
        showValueEditor();
        return true;
    }
    if (code == juce::KeyPress::homeKey || code == juce::KeyPress::endKey)
    {
        setValueAsGesture (code == juce::KeyPress::homeKey ? getMinimum() : getMaximum());
        return true;
    }

    double step = 0.0;
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        step = 0.01;
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        step = -0.01;
    else if (code == juce::KeyPress::pageUpKey)
        step = 0.1;
    else if (code == juce::KeyPress::pageDownKey)
        step = -0.1;
    else
        return false;

    setValueAsGesture (valueMovedBy (mods.isShiftDown() ? step * 0.1 : step));
    return true;
}

double ZQ2Slider::valueMovedBy (double proportion)
{
    // In proportions of the travel, so a skewed range steps evenly as it turns.
    const double current = getValue();
    const double lowest = getMinimum(), highest = getMaximum(), interval = getInterval();
    const double position = juce::jlimit (0.0, 1.0, valueToProportionOfLength (current) + proportion);
    double moved = proportionOfLengthToValue (position);

    // On the parameter's steps, and at least one of them: a finer step would
    // snap back to where it started.
    if (interval > 0.0)
    {
        if (std::abs (moved - current) < interval * 0.5)
            moved = current + (proportion > 0.0 ? interval : -interval);
        moved = lowest + interval * std::round ((moved - lowest) / interval);
    }
    return juce::jlimit (lowest, highest, moved);
}

juce::String ZQ2Slider::getTextFromValue (double value)
{
    const auto name = getName();
    juce::String text;

    if (name == "pivot" || name == "hpf_freq" || name == "gravity" || name == "dyn_thresh")
        text = juce::String ((juce::int64) std::nearbyint (value)); // halves to even
    else if (name == "slope" || name == "sc_ratio" || name == "gain" || name == "volume" || name == "tp_ceiling")
    {
        text = juce::String (value, 1);
        if (text == "-0.0")
            text = "0.0"; // a gain a hair below zero is no negative gain
    }
    else if (name == "sc_focus")
        text = juce::String (value, 2); // a quality factor: the step shows
    else
        return juce::Slider::getTextFromValue (value); // already carries the suffix

    return text + getTextValueSuffix();
}

double ZQ2Slider::leadingNumber (const juce::String& text) { return text.getDoubleValue(); }

void ZQ2Slider::handleMenuResult (int id)
{
    switch (id)
    {
        case resetItem:
            setValueAsGesture (defaultValue);
            break;

        case copyItem:
            juce::SystemClipboard::copyTextToClipboard (juce::String (getValue(), 4));
            break;

        case pasteItem:
        {
            const auto text = juce::SystemClipboard::getTextFromClipboard();
            if (text.isEmpty())
                break;

            if (const auto value = enteredValue (text))
                setValueAsGesture (*value);
            break;
        }

        case typeItem:
            showValueEditor();
            break;

        default:
            break;
    }
}

void ZQ2Slider::showValueEditor()
{
    if (valueBubble != nullptr)
        return;

    auto& top = bubbleHost();
    const auto font = makeRegularFont (13.0f);

    valueBubble = std::make_unique<InlineValueBubble>();
    auto& field = valueBubble->textEditor;
    field.setInputRestrictions (0, "0123456789.-");
    field.setJustification (juce::Justification::centred);
    field.setFont (font);
    field.applyFontToAllText (font);
    field.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    field.setColour (juce::TextEditor::textColourId, juce::Colour (0xffffffff));
    field.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    field.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    field.setColour (juce::TextEditor::highlightColourId, juce::Colour (0x5500d4ff));
    // White: it stays visible on the selection's cyan tint as on the fill.
    field.setColour (juce::CaretComponent::caretColourId, juce::Colour (0xffffffff));
    field.setBorder (juce::BorderSize<int> (0));

    // The shown value without its unit.
    auto text = getTextFromValue (getValue());
    const auto suffix = getTextValueSuffix();
    if (suffix.isNotEmpty() && text.endsWith (suffix))
        text = text.dropLastCharacters (suffix.length());
    text = text.trim();
    field.setText (text, false);

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    const int textWidth = juce::roundToInt (glyphs.getBoundingBox (0, -1, true).getWidth());
    const int width = juce::jlimit (34, 90, textWidth + 20);

    // Standing on the knob's top edge, the arrow at its centre.
    const auto p = top.getLocalPoint (this, juce::Point<int> (getWidth() / 2, 0));
    valueBubble->setBounds (p.x - width / 2, p.y - 28, width, 28);

    // In the Tab order just before its knob: Tab from the field commits and
    // goes back to the knob.
    valueBubble->setExplicitFocusOrder (getExplicitFocusOrder());
    top.addAndMakeVisible (*valueBubble);
    bubbleParent = &top;

    focusBeforeBubble = juce::Component::getCurrentlyFocusedComponent();
    field.selectAll();
    field.grabKeyboardFocus();

    field.onReturnKey = [this] { closeValueEditor (true); };
    field.onEscapeKey = [this] { closeValueEditor (false); };
    field.onFocusLost = [this] { closeValueEditor (true); };

    clickCatcher = std::make_unique<OutsideClickCatcher>();
    clickCatcher->getTarget = [this]() -> juce::Component* { return valueBubble.get(); };
    clickCatcher->onOutsideClick = [this] { closeValueEditor (true); };
    top.addMouseListener (clickCatcher.get(), true);
}

void ZQ2Slider::closeValueEditor (bool commit)
{
    if (valueBubble == nullptr)
        return;

    const auto text = valueBubble->textEditor.getText();
    const bool hadFocus = valueBubble->hasKeyboardFocus (true);

    if (clickCatcher != nullptr)
    {
        if (bubbleParent != nullptr)
            bubbleParent->removeMouseListener (clickCatcher.get());
        clickCatcher.reset();
    }

    // Cleared before deletion: the focus loss that deleting the field causes
    // then finds no open bubble.
    auto closing = std::move (valueBubble);
    closing.reset();

    // Give the keyboard back to whoever had it before the bubble.
    if (hadFocus && focusBeforeBubble != nullptr && focusBeforeBubble->isShowing())
        focusBeforeBubble->grabKeyboardFocus();

    if (commit && text.isNotEmpty())
        if (const auto value = enteredValue (text))
            setValueAsGesture (*value);
}

std::optional<double> ZQ2Slider::enteredValue (const juce::String& text)
{
    // NaN and the words for infinity are no numbers; a string of digits too
    // long to be finite is simply beyond the range, and goes to its end.
    const double value = leadingNumber (text);
    if (std::isnan (value) || (std::isinf (value) && ! text.containsAnyOf ("0123456789")))
        return std::nullopt;
    return value;
}

void ZQ2Slider::setValueAsGesture (double value)
{
    if (std::isnan (value))
        return;
    value = juce::jlimit (getMinimum(), getMaximum(), value);
    if (value == getValue())
        return;

    // One complete gesture, so hosts that record by gesture see the change;
    // the attachment hands the value on synchronously, inside it.
    if (parameter != nullptr)
        parameter->beginChangeGesture();
    setValue (value, juce::sendNotificationSync);
    if (parameter != nullptr)
        parameter->endChangeGesture();
}

void ZQ2Slider::OutsideClickCatcher::mouseDown (const juce::MouseEvent& e)
{
    auto* target = getTarget ? getTarget() : nullptr;
    if (target == nullptr)
        return;

    auto* clicked = e.originalComponent;
    if (clicked == target || target->isParentOf (clicked))
        return;

    // The callback may delete this catcher: call a copy and touch nothing after.
    if (auto callback = onOutsideClick)
        callback();
}
