/*
 * A segmented selector: a recessed slot split into equal segments, one per choice, with the
 * selected segment drawn as a lit toggle pill. Mouse clicks, the arrow, Home and End keys, the
 * right-click menu and the accessibility showMenu action all end in choose(), which stores the
 * index and calls onSelect. selected is -1 when no valid choice is made; hovered and pressed
 * follow the pointer for painting and for matching a press with its release.
 */
#include "controls/ZQ2ChoiceSelector.h"
#include "controls/Palette.h"

#include "controls/Fonts.h"
#include "controls/PanelArt.h"
#include "controls/ToggleVisual.h"

namespace
{
constexpr float inset = 2.0f; // between the slot's rim and the lit segment
}

ZQ2ChoiceSelector::ZQ2ChoiceSelector() { setRepaintsOnMouseActivity (false); }

void ZQ2ChoiceSelector::setChoices (const juce::StringArray& newChoices, int newDefault)
{
    choices = newChoices;
    // The default is clamped into the list; an empty list gives 0.
    defaultIndex = juce::jlimit (0, juce::jmax (0, choices.size() - 1), newDefault);
    // A selection past the end of a shorter new list is cleared.
    if (selected >= choices.size())
        selected = -1;
    repaint();
}

void ZQ2ChoiceSelector::setSelectedIndex (int index)
{
    // An index out of range becomes -1, which lights no segment; an unchanged index causes no
    // repaint.
    if (! juce::isPositiveAndBelow (index, choices.size()))
        index = -1;
    if (index == selected)
        return;
    selected = index;
    repaint();
}

juce::Rectangle<float> ZQ2ChoiceSelector::segmentBounds (int index) const
{
    if (! juce::isPositiveAndBelow (index, choices.size()))
        return {};
    const auto inner = getLocalBounds().toFloat().reduced (inset);
    // Example: a component 204 wide has an inner width of 200, so 4 choices get 50 px each and
    // index 2 starts at x 2 + 100 = 102.
    const float w = inner.getWidth() / (float) choices.size();
    return { inner.getX() + w * (float) index, inner.getY(), w, inner.getHeight() };
}

int ZQ2ChoiceSelector::segmentAt (juce::Point<int> p) const
{
    if (choices.isEmpty() || ! getLocalBounds().contains (p))
        return -1;
    // The rim belongs to the nearest segment.
    const float w = (float) getWidth() / (float) choices.size();
    return juce::jlimit (0, choices.size() - 1, (int) ((float) p.x / w));
}

void ZQ2ChoiceSelector::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float radius = bounds.getHeight() * 0.5f;
    // A radius of half the height gives fully rounded ends.
    panelArt::drawRecess (g, bounds, radius, juce::Colour (0xff0e0f12));

    const auto font = makeBoldFont (fontHeight);
    for (int i = 0; i < choices.size(); ++i)
    {
        const auto seg = segmentBounds (i);
        if (i == selected)
        {
            drawToggleVisual (g, seg, choices[i], fontHeight, seg.getHeight() * 0.5f, true);
            continue;
        }

        // A hairline between two unlit neighbours.
        if (i > 0 && i - 1 != selected)
        {
            g.setColour (juce::Colours::white.withAlpha (0.06f));
            g.fillRect (juce::Rectangle<float> (seg.getX() - 0.5f, seg.getY() + 6.0f, 1.0f, seg.getHeight() - 12.0f));
        }

        // Hover and press highlighting is shown only while the selector is enabled.
        const bool lit = isEnabled() && (i == hovered || i == pressed);
        g.setColour (lit ? palette::lightCyan.withAlpha (0.85f) : palette::idleText);
        g.setFont (font);
        g.drawText (choices[i], seg.toNearestInt(), juce::Justification::centred, false);
    }

    // The keys are here: the slot's outline in the accent.
    if (hasKeyboardFocus (false))
    {
        g.setColour (palette::accent.withAlpha (0.9f));
        g.drawRoundedRectangle (bounds.reduced (0.75f), radius - 0.75f, 1.5f);
    }
}

bool ZQ2ChoiceSelector::keyPressed (const juce::KeyPress& key)
{
    if (choices.isEmpty() || key.getModifiers().isAnyModifierKeyDown())
        return false;

    const int last = choices.size() - 1;
    // With no selection, current clamps -1 to 0. Left then picks 0, which differs from -1 and is
    // chosen; Right picks 1.
    const int current = juce::jlimit (0, last, selected);
    int next = -1;
    if (key.isKeyCode (juce::KeyPress::leftKey) || key.isKeyCode (juce::KeyPress::upKey))
        next = juce::jmax (0, current - 1);
    else if (key.isKeyCode (juce::KeyPress::rightKey) || key.isKeyCode (juce::KeyPress::downKey))
        next = juce::jmin (last, current + 1);
    else if (key.isKeyCode (juce::KeyPress::homeKey))
        next = 0;
    else if (key.isKeyCode (juce::KeyPress::endKey))
        next = last;
    else
        return false; // the host's

    // Returns true even at either end, so the arrow key is consumed rather than passed on.
    if (next != selected)
        choose (next);
    return true;
}

namespace
{
/** The chosen segment, as the selector's read-only value. */
class ChoiceValue final : public juce::AccessibilityTextValueInterface
{
public:
    explicit ChoiceValue (ZQ2ChoiceSelector& s) : selector (s) {}
    bool isReadOnly() const override { return true; }
    // With no selection the index is -1, which StringArray's operator[] answers with an empty
    // string.
    juce::String getCurrentValueAsString() const override { return selector.getChoices()[selector.getSelectedIndex()]; }
    void setValueAsString (const juce::String&) override {}

private:
    ZQ2ChoiceSelector& selector;
};
} // namespace

std::unique_ptr<juce::AccessibilityHandler> ZQ2ChoiceSelector::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (
        *this,
        juce::AccessibilityRole::comboBox,
        juce::AccessibilityActions().addAction (
            juce::AccessibilityActionType::showMenu,
            [this]
            {
                // The menu result comes later, so the SafePointer drops it if the selector has
                // been deleted in the meantime.
                buildMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                                           [safe = juce::Component::SafePointer<ZQ2ChoiceSelector> (this)] (int id)
                                           {
                                               if (safe != nullptr)
                                                   safe->handleMenuResult (id);
                                           });
            }),
        juce::AccessibilityHandler::Interfaces { std::make_unique<ChoiceValue> (*this) });
}

void ZQ2ChoiceSelector::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        // Menus live in windows of their own: hand them the selector's look.
        auto menu = buildMenu();
        menu.setLookAndFeel (&getLookAndFeel());
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                            [safe = juce::Component::SafePointer<ZQ2ChoiceSelector> (this)] (int id)
                            {
                                if (safe != nullptr)
                                    safe->handleMenuResult (id);
                            });
        return;
    }

    // The menu branch comes before this check, so a disabled selector still opens its menu.
    if (! isEnabled())
        return;
    pressed = segmentAt (e.getPosition());
    repaint();
}

void ZQ2ChoiceSelector::mouseUp (const juce::MouseEvent& e)
{
    // pressed is cleared wherever the button is released; the choice is made only when the release
    // lands on the same segment.
    const int wasPressed = std::exchange (pressed, -1);
    if (wasPressed < 0)
        return;
    repaint();
    if (segmentAt (e.getPosition()) == wasPressed)
        choose (wasPressed); // may close whatever owns this: nothing after it
}

void ZQ2ChoiceSelector::mouseMove (const juce::MouseEvent& e) { setHovered (segmentAt (e.getPosition())); }

void ZQ2ChoiceSelector::mouseExit (const juce::MouseEvent&) { setHovered (-1); }

void ZQ2ChoiceSelector::setHovered (int index)
{
    if (index != hovered)
    {
        hovered = index;
        repaint();
    }
}

juce::PopupMenu ZQ2ChoiceSelector::buildMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (resetItem, "Reset to Default");
    menu.addSeparator();
    for (int i = 0; i < choices.size(); ++i)
        menu.addItem (choiceItemBase + i, choices[i], true, i == selected);
    return menu;
}

void ZQ2ChoiceSelector::handleMenuResult (int id)
{
    if (id == resetItem)
        choose (defaultIndex);
    else if (juce::isPositiveAndBelow (id - choiceItemBase, choices.size()))
        choose (id - choiceItemBase);
}

void ZQ2ChoiceSelector::choose (int index)
{
    // onSelect is called each time, even when the index was already selected.
    setSelectedIndex (index);
    if (onSelect)
        onSelect (index);
}
