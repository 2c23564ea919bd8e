#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** What the LV2 wrapper keeps beside the plug-in's state about the host's
    control ports, and how it tells, at the first run after a restore, a
    port the host merely restored from one the host changed since. */
namespace zq2::lv2ports
{
/** The values as text, each exactly (the shortest text that reads back as
    the same float), "nan" for a port whose value is not known. */
juce::String writeValues (const std::vector<float>& values);

/** Reads what writeValues wrote (or older sessions' six-digit text): one
    value per port, NaN for a missing or unreadable one. */
std::vector<float> readValues (const juce::String& text, size_t numPorts);

/** Whether two port values mean the same value of the parameter: the same
    step of its range (a switch: both on or both off). NaN is never alike. */
bool sameStep (const juce::AudioProcessorParameter& parameter, float a, float b);

/** At the first run after a restore: whether the port's value is the host's
    own later word, to be applied, rather than stale (left alone since the
    restore, or what the host held when the state was saved, which the state
    itself supersedes). */
bool isHostsLaterWord (const juce::AudioProcessorParameter& parameter,
                       float portNow,
                       float portAtRestore,
                       float hostValueWhenSaved);
} // namespace zq2::lv2ports
