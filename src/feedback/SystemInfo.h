#pragma once

#include <juce_core/juce_core.h>

/** Adds what a feedback message says about where it comes from: plug-in
    name and version, operating system and host application. Computed anew
    on every call. */
void addSystemInfo (juce::DynamicObject& object);

/** The operating system's name as sent. */
juce::String operatingSystemName();

/** The host application's name as sent ("Unknown" when not recognised). */
juce::String hostApplicationName();
