#pragma once

#include <juce_core/juce_core.h>

/** Pieces of the LV2 bundle's Turtle that the wrapper writes. */
namespace zq2::lv2ttl
{
/** A port's value as a Turtle decimal: the shortest text that reads back as
    the same float, always with a decimal point ("-3.0", "0.707"), so that
    readers take it as a decimal and not as an integer. */
juce::String decimal (float value);

/** A port's number: a whole number for a toggled or integer port (its
    value rounded: "0", "-3"), otherwise a decimal. */
juce::String number (float value, bool whole);

/** The licence of the plug-in, as the URI a doap:license names. */
inline constexpr const char* licenceUri = "https://spdx.org/licenses/GPL-3.0-or-later";
} // namespace zq2::lv2ttl
