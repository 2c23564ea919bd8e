// Loads the installed ZQ-2 bundle as a host would and prints what the host sees.

#include "ToolArgs.h"

#include "PluginHost.h"

#include <iostream>

int main (int argc, char* argv[])
{
    const auto arg =
        zq2tools::optionalPathArgument (argc,
                                        argv,
                                        "zq2-inspect",
                                        "usage: zq2-inspect [BUNDLE]\n"
                                        "Loads a ZQ-2.vst3 or ZQ-2.lv2 bundle (default: the installed VST3) as a\n"
                                        "host would and prints what the host sees: identity, buses, parameters,\n"
                                        "latency.\n");

    juce::ScopedJuceInitialiser_GUI juceInit;

    auto bundle = arg.empty() ? zq2host::defaultInstalledBundle()
                              : juce::File::getCurrentWorkingDirectory().getChildFile (arg.c_str());

    juce::PluginDescription description;
    juce::String error;
    auto instance = zq2host::loadBundle (bundle, 48000.0, 512, description, error);

    if (instance == nullptr)
    {
        std::cerr << "zq2-inspect: " << error << std::endl;
        return 1;
    }

    // Prepare as a host does before playback, so the reported latency is real.
    instance->setPlayConfigDetails (2, 2, 48000.0, 512);
    instance->prepareToPlay (48000.0, 512);
    zq2host::pumpMessages (100);

    std::cout << zq2host::describe (description, *instance);
    return 0;
}
