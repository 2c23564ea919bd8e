// Loads the installed ZQ-2 bundle as a host would and prints what the host sees.

#include "PluginHost.h"

#include <iostream>

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    auto bundle =
        argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]) : zq2host::defaultInstalledBundle();

    juce::PluginDescription description;
    juce::String error;
    auto instance = zq2host::loadVst3 (bundle, 48000.0, 512, description, error);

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
