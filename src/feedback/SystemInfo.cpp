#include "feedback/SystemInfo.h"

#include <juce_audio_processors/juce_audio_processors.h>

juce::String operatingSystemName() { return juce::SystemStats::getOperatingSystemName(); }

juce::String hostApplicationName() { return juce::String (juce::PluginHostType().getHostDescription()); }

void addSystemInfo (juce::DynamicObject& object)
{
    object.setProperty ("plugin_name", JucePlugin_Name);
    object.setProperty ("plugin_version", JucePlugin_VersionString);
    object.setProperty ("os_name", operatingSystemName());
    object.setProperty ("daw_name", hostApplicationName());
}
