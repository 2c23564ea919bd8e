#include "controls/InlineValueBubble.h"
#include "controls/Palette.h"

InlineValueBubble::InlineValueBubble() { addAndMakeVisible (textEditor); }

void InlineValueBubble::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // The body leaves 6 px at the bottom for the arrow pointing at the knob.
    const auto body = juce::Rectangle<float> (0.0f, 0.0f, w, juce::jmax (0.0f, h - 6.0f)).reduced (1.0f);

    juce::Path p;
    p.addBubble (body, { 0.0f, 0.0f, w, h }, { w * 0.5f, h - 1.0f }, 4.0f, 8.0f);

    g.setColour (palette::bubbleFill);
    g.fillPath (p);
    // The accent outline marks the field being edited (0xff4a4a4a on this
    // fill was about 2:1, too faint to find).
    g.setColour (outlineColour);
    g.strokePath (p, juce::PathStrokeType (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void InlineValueBubble::resized()
{
    textEditor.setBounds (6, 1, juce::jmax (0, getWidth() - 12), juce::jmax (0, getHeight() - 8));
}
