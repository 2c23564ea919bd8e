/*
 * Loads a VST3 or LV2 bundle as a host would, then describes what that host sees. loadBundle sends
 * a folder ending in .lv2 to loadLv2 and everything else to loadVst3. Each loader first checks
 * that its bundle is present, has its format scan it, takes the first description found and
 * creates an instance at the given rate and block size. The description and error are output
 * parameters: on failure the result is null and error holds a message. describe turns a loaded
 * instance's identity, latency, buses and parameters into text.
 */
#include "PluginHost.h"

namespace zq2host
{
juce::File defaultInstalledBundle()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/ZQ-2.vst3");
}

std::unique_ptr<juce::AudioPluginInstance> loadVst3 (const juce::File& bundle,
                                                     double sampleRate,
                                                     int blockSize,
                                                     juce::PluginDescription& description,
                                                     juce::String& error)
{
    if (! bundle.exists())
    {
        error = "no plug-in bundle at " + bundle.getFullPathName();
        return {};
    }

    // JUCE 7's hosting opens a Windows module by its DLL path: inside a
    // bundle folder that is Contents/x86_64-win/<name>.vst3, as the VST3
    // bundle layout places it.
    auto module = bundle;
#if JUCE_WINDOWS
    // Only a bundle folder is swapped for its inner module, so ZQ-2.vst3 becomes
    // ZQ-2.vst3/Contents/x86_64-win/ZQ-2.vst3; a plain file path is used as given.
    if (bundle.isDirectory())
        module = bundle.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (bundle.getFileName());
#endif

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, module.getFullPathName());

    if (found.isEmpty())
    {
        error = "no VST3 plug-in found in " + bundle.getFullPathName();
        return {};
    }

    // Only the first type found is used, so a bundle holding several plug-ins yields its first.
    description = *found.getFirst();
    auto instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);

    // Creation can fail without writing an error, so this fallback makes every null result carry a
    // message for the caller.
    if (instance == nullptr && error.isEmpty())
        error = "the plug-in could not be instantiated";

    return instance;
}

#if JUCE_PLUGINHOST_LV2
std::unique_ptr<juce::AudioPluginInstance> loadLv2 (const juce::File& bundle,
                                                    double sampleRate,
                                                    int blockSize,
                                                    juce::PluginDescription& description,
                                                    juce::String& error)
{
    if (! bundle.getChildFile ("manifest.ttl").existsAsFile())
    {
        error = "no LV2 bundle at " + bundle.getFullPathName();
        return {};
    }

    // The format scans the per-user folder (~/.lv2) when it is created, and
    // lilv keeps the first copy of a URI it meets: with HOME pointing nowhere
    // an installed ZQ-2.lv2 cannot stand in for the bundle asked for.
    std::unique_ptr<juce::LV2PluginFormat> format;
    {
        const auto home = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        // HOME is replaced only while the format is constructed and restored straight after, so
        // the rest of the process keeps its own HOME.
        setenv ("HOME", "/nonexistent/zq2-host", 1);
        format = std::make_unique<juce::LV2PluginFormat>();
        setenv ("HOME", home.toRawUTF8(), 1);
    }
    // The search covers the bundle's parent folder, and the plug-in is then looked up by
    // ZQ2_LV2_URI rather than by file path.
    format->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);

    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, ZQ2_LV2_URI);

    if (found.isEmpty())
    {
        error = "no LV2 plug-in <" ZQ2_LV2_URI "> found in " + bundle.getFullPathName();
        return {};
    }

    description = *found.getFirst();
    auto instance = format->createInstanceFromDescription (description, sampleRate, blockSize, error);

    if (instance == nullptr && error.isEmpty())
        error = "the plug-in could not be instantiated";

    return instance;
}
#endif

std::unique_ptr<juce::AudioPluginInstance> loadBundle (const juce::File& bundle,
                                                       double sampleRate,
                                                       int blockSize,
                                                       juce::PluginDescription& description,
                                                       juce::String& error)
{
#if JUCE_PLUGINHOST_LV2
    // Only an exact ".lv2" extension goes to LV2; any other path, and every path in a build
    // without LV2 hosting, is treated as VST3.
    if (bundle.getFileExtension() == ".lv2")
        return loadLv2 (bundle, sampleRate, blockSize, description, error);
#endif
    return loadVst3 (bundle, sampleRate, blockSize, description, error);
}

// Blocks the calling thread for the given time while dispatching queued messages.
void pumpMessages (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

namespace
{
juce::String describeBus (const juce::AudioProcessor::Bus& bus)
{
    // Gives the quoted bus name, its default layout's description, and a note only when the bus
    // starts disabled.
    return "\"" + bus.getName() + "\" " + bus.getDefaultLayout().getDescription()
           + (bus.isEnabledByDefault() ? "" : " (disabled by default)");
}
} // namespace

juce::String describe (const juce::PluginDescription& d, juce::AudioPluginInstance& instance)
{
    juce::String s;
    s << "Name:      " << d.name << "\n"
      << "Vendor:    " << d.manufacturerName << "\n"
      << "Version:   " << d.version << "\n"
      << "Category:  " << d.category << "\n"
      << "Format:    " << d.pluginFormatName << "\n"
      << "File:      " << d.fileOrIdentifier << "\n"
      << "Latency:   " << instance.getLatencySamples() << " samples\n"
      << "Programs:  " << instance.getNumPrograms() << "\n";

    s << "Buses:\n";
    // The index runs up to getBusCount, so getBus is asked only for buses that exist.
    for (int i = 0; i < instance.getBusCount (true); ++i)
        s << "  in  " << describeBus (*instance.getBus (true, i)) << "\n";
    for (int i = 0; i < instance.getBusCount (false); ++i)
        s << "  out " << describeBus (*instance.getBus (false, i)) << "\n";

    const auto& params = instance.getParameters();
    s << "Parameters (" << params.size() << "):\n";
    for (int i = 0; i < params.size(); ++i)
    {
        auto* p = params[i];
        // Numbers start at 1 and are right-aligned to two places, and names are padded to 16
        // characters so the defaults line up; the default is shown as the parameter's own text for
        // that value.
        s << "  " << juce::String (i + 1).paddedLeft (' ', 2) << "  " << p->getName (64).paddedRight (' ', 16)
          << " default " << p->getText (p->getDefaultValue(), 64) << "\n";
    }

    return s;
}
} // namespace zq2host
