#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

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

/** Text inside a Turtle string literal: backslashes and quotes escaped. */
juce::String escaped (const juce::String& text);

/** One parameter as a control input port, as an entry of the plug-in's
    lv2:port list (from "[" to "]"): its value in the parameter's own units,
    switches as toggles, choices as integer enumerations of their texts,
    other stepped parameters as integers, with a unit from its label. Ports
    that the plug-in may set itself carry `selfAutomationProperty`, a
    host's port property (empty for none). */
juce::String parameterPort (const juce::AudioProcessorParameter& parameter,
                            int portIndex,
                            const juce::String& symbol,
                            const juce::String& selfAutomationProperty);

/** The licence of the plug-in, as the URI a doap:license names. */
inline constexpr const char* licenceUri = "https://spdx.org/licenses/GPL-3.0-or-later";
} // namespace zq2::lv2ttl
