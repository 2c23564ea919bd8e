#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Adds what a feedback message says about where it comes from: plug-in
    name and version, operating system and host application. Computed anew
    on every call. */
void addSystemInfo (juce::DynamicObject& object);

/** The operating system's name as sent. */
juce::String operatingSystemName();

/** The host application's name as sent ("Unknown" when not recognised). */
juce::String hostApplicationName();

/** The name sent for a host type the framework detected, given the host's
    executable file name: the framework's description, except where it errs
    (it calls FL Studio "FruityLoops" and does not know Maschine). */
juce::String hostNameFor (juce::PluginHostType::HostType type, const juce::String& hostFileName);
