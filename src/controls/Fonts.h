#pragma once

#include <juce_graphics/juce_graphics.h>

/** The two fonts of the whole user interface: Inter 4.001 at its 18 pt
    optical size, compiled into the module. Each typeface is parsed once, on
    first use, from any thread; the fonts returned share it. Heights are in
    the framework's font-height units. */
juce::Font makeRegularFont (float height);
juce::Font makeBoldFont (float height);
