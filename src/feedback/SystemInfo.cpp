/*
 * Builds the origin fields of a feedback message. These are the plug-in's compile-time name and
 * version, the OS name from SystemStats, and a host name that replaces the framework's description
 * in two cases.
 */
#include "feedback/SystemInfo.h"

#include <juce_audio_processors/juce_audio_processors.h>

juce::String operatingSystemName() { return juce::SystemStats::getOperatingSystemName(); }

juce::String hostNameFor (juce::PluginHostType::HostType type, const juce::String& hostFileName)
{
    if (type == juce::PluginHostType::FruityLoops)
        return "FL Studio";
    // The executable name is consulted only when the framework did not recognise the host, and it
    // matches case-insensitively.
    if (type == juce::PluginHostType::UnknownHost && hostFileName.containsIgnoreCase ("Maschine"))
        return "NI Maschine";

    // A fresh PluginHostType with its type overwritten, so the description follows the given type
    // rather than the running host.
    juce::PluginHostType described;
    described.type = type;
    return described.getHostDescription();
}

juce::String hostApplicationName()
{
    const auto file = juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFileName();
    return hostNameFor (juce::PluginHostType().type, file);
}

void addSystemInfo (juce::DynamicObject& object)
{
    object.setProperty ("plugin_name", JucePlugin_Name);
    object.setProperty ("plugin_version", JucePlugin_VersionString);
    object.setProperty ("os_name", operatingSystemName());
    object.setProperty ("daw_name", hostApplicationName());
}
