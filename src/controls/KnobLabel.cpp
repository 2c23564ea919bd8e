/*
 * Keeps a strip over a knob's printed name in step with that knob: updateBounds places it,
 * followKnob copies the tooltip and dim state, and paint draws only the veil. The knob is held
 * through a safe pointer, so each method does nothing once it is gone.
 */
#include "controls/KnobLabel.h"

#include "controls/ZQ2Slider.h"

KnobLabel::KnobLabel (ZQ2Slider& knob, int centreY, const juce::String& tooltip)
    : target (&knob), labelCentreY (centreY)
{
    setTooltip (tooltip);
    setInterceptsMouseClicks (true, false);
}

void KnobLabel::updateBounds()
{
    if (target == nullptr)
        return;

    const auto b = target->getBoundsInParent();
    const int y = labelCentreY > 0 ? labelCentreY : b.getBottom() + 14;
    setBounds (b.getX() + b.getWidth() / 2 - 45, y - 8, 90, 16);
}

void KnobLabel::followKnob()
{
    if (target == nullptr)
        return;
    const auto tip = target->getTooltip();
    // An empty knob tooltip keeps the current one.
    if (tip.isNotEmpty() && tip != getTooltip())
        setTooltip (tip);
    const bool veiled = ! target->isEnabled();
    if (veiled != isVeiled)
    {
        isVeiled = veiled;
        repaint();
    }
}

void KnobLabel::paint (juce::Graphics& g)
{
    // The panel's own colour over the name, leaving a trace of it.
    if (isVeiled)
        g.fillAll (veilColour.withAlpha (0.75f));
}
