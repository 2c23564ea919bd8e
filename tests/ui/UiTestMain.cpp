// Test entry point for tests that open windows on the virtual display.

#include "UiDriver.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include "../PrivateSettings.h"

int main (int argc, char** argv)
{
    zq2test::usePrivateSettingsFolder();
    zq2ui::prepareBareDisplay();
    juce::ScopedJuceInitialiser_GUI juceInit;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
