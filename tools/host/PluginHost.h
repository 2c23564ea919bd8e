#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace zq2host
{
/** The default install location of the bundle on Linux. */
juce::File defaultInstalledBundle();

/** Loads the first plug-in in a VST3 bundle the way a host does: scan the
    module, then create an instance from its description. On failure returns
    null and fills in the error text. */
std::unique_ptr<juce::AudioPluginInstance> loadVst3 (const juce::File& bundle,
                                                     double sampleRate,
                                                     int blockSize,
                                                     juce::PluginDescription& description,
                                                     juce::String& error);

/** Loads ZQ-2 from an LV2 bundle folder (ZQ-2.lv2) the way a host does:
    discover the bundle with lilv, then instantiate the plug-in by its URI.
    Only the given bundle is looked at, never an installed copy. On failure
    returns null and fills in the error text. */
std::unique_ptr<juce::AudioPluginInstance> loadLv2 (const juce::File& bundle,
                                                    double sampleRate,
                                                    int blockSize,
                                                    juce::PluginDescription& description,
                                                    juce::String& error);

/** Loads a VST3 or (by its .lv2 folder) an LV2 bundle. */
std::unique_ptr<juce::AudioPluginInstance> loadBundle (const juce::File& bundle,
                                                       double sampleRate,
                                                       int blockSize,
                                                       juce::PluginDescription& description,
                                                       juce::String& error);

/** Runs the message loop for a while, so that the plug-in's asynchronous
    notifications (latency changes, for one) reach the host side. */
void pumpMessages (int milliseconds);

/** A readable summary of what a host sees: identity, buses and parameters. */
juce::String describe (const juce::PluginDescription& description, juce::AudioPluginInstance& instance);
} // namespace zq2host
