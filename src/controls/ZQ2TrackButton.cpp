/*
 * When clicked, this button opens an asynchronous menu of four groups, each offering Bass and
 * Kick, and reports the chosen code through onSelect. getIndex supplies the current code for the
 * tick mark and for the spoken description. The button paints nothing itself.
 */
#include "controls/ZQ2TrackButton.h"

#include "controls/ControlAccess.h"

ZQ2TrackButton::ZQ2TrackButton() : juce::Button ({}) {}

juce::PopupMenu ZQ2TrackButton::buildMenu (int current)
{
    juce::PopupMenu menu;
    for (int g = 1; g <= 4; ++g)
    {
        juce::PopupMenu group;
        // Bass takes the even code 2g and Kick the odd code 2g - 1, so group 3 gives Bass 6 and
        // Kick 5. The item matching the current code is ticked.
        group.addItem (2 * g, "Bass", true, current == 2 * g);
        group.addItem (2 * g - 1, "Kick", true, current == 2 * g - 1);
        menu.addSubMenu ("Group " + juce::String (g), group, true);
    }
    return menu;
}

void ZQ2TrackButton::clicked()
{
    const int current = getIndex ? getIndex() : 0;

    // Menus live in windows of their own: hand them the button's look.
    auto menu = buildMenu (current);
    menu.setLookAndFeel (&getLookAndFeel());

    // The result may arrive after the editor has closed: check first.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withPreferredPopupDirection (
                            juce::PopupMenu::Options::PopupDirection::downwards),
                        [safe = juce::Component::SafePointer<ZQ2TrackButton> (this)] (int result)
                        {
                            // A result of 0 means the menu was dismissed without a choice.
                            if (result > 0 && safe != nullptr && safe->onSelect)
                                safe->onSelect (result);
                        });
}

void ZQ2TrackButton::paintButton (juce::Graphics&, bool, bool) {}

bool ZQ2TrackButton::keyPressed (const juce::KeyPress& key) { return controlaccess::pressForKey (*this, key); }

juce::String ZQ2TrackButton::describe (int code)
{
    if (code < 1 || code > 8)
        return {};
    // For code 5, (5 + 1) / 2 gives group 3, and an odd code means Kick.
    return "Group " + juce::String ((code + 1) / 2) + ", " + (code % 2 == 0 ? "Bass" : "Kick");
}

std::unique_ptr<juce::AccessibilityHandler> ZQ2TrackButton::createAccessibilityHandler()
{
    return controlaccess::createMenuButtonHandler (*this, [this] { return describe (getIndex ? getIndex() : 0); });
}
