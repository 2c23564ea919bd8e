#include "feedback/SystemInfo.h"

#include <juce_audio_processors/juce_audio_processors.h>

void addSystemInfo (juce::DynamicObject& object)
{
    object.setProperty ("plugin_name", JucePlugin_Name);
    object.setProperty ("plugin_version", JucePlugin_VersionString);
    object.setProperty ("os_name", juce::SystemStats::getOperatingSystemName());
    object.setProperty ("daw_name", juce::String (juce::PluginHostType().getHostDescription()));
}
