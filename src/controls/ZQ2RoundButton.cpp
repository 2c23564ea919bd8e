/*
 * Passes its size and cornerRadius to roundedRectContains for hit tests, and hands keys and the
 * accessibility handler to the controlaccess helpers.
 */
#include "controls/ZQ2RoundButton.h"

#include "controls/ControlAccess.h"
#include "controls/ToggleVisual.h"

bool ZQ2RoundButton::hitTest (int x, int y)
{
    return roundedRectContains ((float) getWidth(), (float) getHeight(), cornerRadius, (float) x, (float) y);
}

bool ZQ2RoundButton::keyPressed (const juce::KeyPress& key) { return controlaccess::pressForKey (*this, key); }

std::unique_ptr<juce::AccessibilityHandler> ZQ2RoundButton::createAccessibilityHandler()
{
    return controlaccess::createButtonHandler (*this);
}
