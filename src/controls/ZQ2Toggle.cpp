/*
 * An on/off button whose click flips its state. The clickable area and the drawing share one
 * rounded rectangle with half-height corners, and keys and screen-reader support come from shared
 * control helpers.
 */
#include "controls/ZQ2Toggle.h"

#include "controls/ControlAccess.h"
#include "controls/ToggleVisual.h"

ZQ2Toggle::ZQ2Toggle() : juce::Button ({}) { setClickingTogglesState (true); }

bool ZQ2Toggle::hitTest (int x, int y)
{
    const float h = (float) getHeight();
    // A corner radius of half the height turns the ends into full half-circles, so clicks in the
    // corners outside them miss.
    return roundedRectContains ((float) getWidth(), h, h * 0.5f, (float) x, (float) y);
}

void ZQ2Toggle::paintButton (juce::Graphics& g, bool, bool)
{
    const float h = (float) getHeight();
    drawToggleVisual (g, { 0.0f, 0.0f, (float) getWidth(), h }, labelText, labelFontHeight, h * 0.5f, getToggleState());
}

bool ZQ2Toggle::keyPressed (const juce::KeyPress& key) { return controlaccess::pressForKey (*this, key); }

std::unique_ptr<juce::AccessibilityHandler> ZQ2Toggle::createAccessibilityHandler()
{
    return controlaccess::createButtonHandler (*this);
}
