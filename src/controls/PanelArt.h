#pragma once

#include <juce_graphics/juce_graphics.h>

#include "controls/Palette.h"

/** The machined surfaces of the window: the background picture is drawn
    from these, and so is anything that opens over it and must look the
    same (the settings panel's sockets, slots and captions). */
namespace panelArt
{
/** A raised panel: soft drop shadow, vertical gradient, a bright top edge
    and a dark outline. */
void drawPanel (juce::Graphics& g, juce::Rectangle<float> r, float corner);

/** A recessed slot: darker floor, inner shadow from the top, a light lip at
    the bottom edge. */
void drawRecess (juce::Graphics& g,
                 juce::Rectangle<float> r,
                 float corner,
                 juce::Colour floor = juce::Colour (0xff0a0b0d));

/** A machined knob socket for a knob of the given bounds: a dark well behind
    the value arc, scale ticks just outside it and a brushed cap carrying
    the pointer dot. */
void drawKnobSocket (juce::Graphics& g, juce::Rectangle<int> knob);

/** A caption in spaced bold capitals with a faint shadow, centred on a point. */
void drawCaption (juce::Graphics& g,
                  const juce::String& text,
                  float centreX,
                  float centreY,
                  float size = 12.0f,
                  juce::Colour colour = palette::idleText);
} // namespace panelArt
