// Test entry point for tests that open windows on the virtual display.

#include "UiDriver.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include "../PrivateSettings.h"

namespace
{
/** Every test starts with no saved window size: one test's resize must not
    open the next one's windows at another size. */
struct FreshSettingsForEachTest : public ::testing::EmptyTestEventListener
{
    void OnTestStart (const ::testing::TestInfo&) override { zq2test::forgetSavedSettings(); }
};
} // namespace

int main (int argc, char** argv)
{
    zq2test::usePrivateSettingsFolder();
    zq2ui::prepareBareDisplay();
    juce::ScopedJuceInitialiser_GUI juceInit;
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append (new FreshSettingsForEachTest);
    return RUN_ALL_TESTS();
}
