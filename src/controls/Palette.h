#pragma once

#include <juce_graphics/juce_graphics.h>

/** The colours that recur across the window, its controls, its dialogs and
    the background picture: one place to change them. */
namespace palette
{
const juce::Colour accent { 0xff00d4ff }; // cyan: value arcs, outlines, markers
const juce::Colour lightCyan { 0xff8fe9ff }; // text of lit controls and highlights
const juce::Colour teal { 0xff0e4f5e }; // highlight fills
const juce::Colour darkPanel { 0xff191a1e }; // menus, dialog cards
const juce::Colour bubbleFill { 0xff17181c }; // bubbles and tooltips
const juce::Colour border { 0xff3a3d43 };
const juce::Colour text { 0xffc9ccd1 };
const juce::Colour idleText { 0xffa5a3a8 };
} // namespace palette
