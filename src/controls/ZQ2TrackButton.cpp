#include "controls/ZQ2TrackButton.h"

ZQ2TrackButton::ZQ2TrackButton() : juce::Button ({}) {}

juce::PopupMenu ZQ2TrackButton::buildMenu (int current)
{
    juce::PopupMenu menu;
    for (int g = 1; g <= 4; ++g)
    {
        juce::PopupMenu group;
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
                            if (result > 0 && safe != nullptr && safe->onSelect)
                                safe->onSelect (result);
                        });
}

void ZQ2TrackButton::paintButton (juce::Graphics&, bool, bool) {}
