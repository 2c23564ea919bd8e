// Test entry point: JUCE's message manager and GUI support exist for the
// whole run, as they do inside a host.

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include "PrivateSettings.h"

int main (int argc, char** argv)
{
    zq2test::usePrivateSettingsFolder();
    juce::ScopedJuceInitialiser_GUI juceInit;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
