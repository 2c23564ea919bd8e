// Tests of the plug-in's shared code that only mean something on Windows,
// run under Wine.

#include "core/ZQ2AudioProcessor.h"
#include "feedback/SystemInfo.h"

#include <gtest/gtest.h>

TEST (WindowsSystemInfo, NamesTheWindowsVersion)
{
    juce::DynamicObject object;
    addSystemInfo (object);

    // Wine reports a Windows version of its own; whichever it is, it must
    // come out as one of the names a real Windows gives.
    const juce::StringArray windowsNames { "Windows 11", "Windows 10",    "Windows 8.1", "Windows 8.0",
                                           "Windows 7",  "Windows Vista", "Windows XP",  "Windows 2000" };
    const auto os = object.getProperty ("os_name").toString();
    std::printf ("os_name: %s\n", os.toRawUTF8());
    EXPECT_TRUE (windowsNames.contains (os)) << os;

    EXPECT_EQ (object.getProperty ("plugin_name").toString(), "ZQ-2");
    EXPECT_EQ (object.getProperty ("plugin_version").toString(), "1.0.2");
    // A test program is no host the framework knows.
    EXPECT_EQ (object.getProperty ("daw_name").toString(), "Unknown");
}

TEST (WindowsEngine, BassChainStaysFiniteAtTheExtremes)
{
    // The Windows build takes the framework's FFT and the plain-SSE2 paths:
    // a quick run with every switch on and loud input.
    ZQ2AudioProcessor p;
    for (auto* param : p.getParameters())
        param->setValueNotifyingHost (1.0f);
    p.editorOpen = true;
    p.setRateAndBufferSizeDetails (44100.0, 256);
    p.prepareToPlay (44100.0, 256);

    juce::AudioBuffer<float> buffer (p.getTotalNumInputChannels(), 256);
    juce::MidiBuffer midi;
    juce::Random rng (5);
    for (int block = 0; block < 400; ++block)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, 4.0f * (rng.nextFloat() - 0.5f));
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << block;
    }
}
