// Loads the built ZQ-2.vst3 through JUCE's VST3 hosting, as a host does, and
// checks what the host sees: identity, parameters, buses, state and audio.

#if ZQ2_COUNTS_ALLOCATIONS
#include "../AllocationCounter.h"
#endif
#include "PluginHost.h"

#include <gtest/gtest.h>

namespace
{
juce::File builtBundle() { return juce::File (ZQ2_VST3_BUNDLE_PATH).getLinkedTarget(); }

class HostedPlugin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugin = load();
        ASSERT_NE (plugin, nullptr) << error;
    }

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        return zq2host::loadVst3 (builtBundle(), 48000.0, 512, description, error);
    }

    juce::PluginDescription description;
    juce::String error;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

struct HostParam
{
    const char* name;
    const char* defaultText;
    const char* unit; // the label a host shows beside the value
};

const HostParam expectedParams[] = {
    { "Learn", "Off", "" },          { "Gravity", "0.00", "%" }, { "Pivot", "100.00", "Hz" },
    { "Auto-Gain", "On", "" },       { "Output", "0.00", "dB" }, { "Slope", "0.71", "" },
    { "Role", "Bass", "" },          { "Group", "1", "" },       { "Gain", "0.00", "dB" },
    { "Sub Cut", "0.00", "Hz" },     { "HPF On", "Off", "" },    { "Dyn In", "Off", "" },
    { "Threshold", "0.00", "dB" },   { "Ratio", "4.00", ":1" },  { "Drive Type", "Tube", "" },
    { "Oversampling", "Off", "" },   { "SC Focus", "1.20", "" }, { "True-Peak Safe", "On", "" },
    { "TP Ceiling", "-0.50", "dB" },
};
} // namespace

TEST_F (HostedPlugin, Identity)
{
    EXPECT_EQ (description.name, "ZQ-2");
    EXPECT_EQ (description.manufacturerName, "Vesk Audio");
    EXPECT_EQ (description.version, "1.0.2");
    EXPECT_EQ (description.category, "Fx|EQ");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (plugin->getName(), "ZQ-2");

    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_TRUE (plugin->hasEditor());
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
}

TEST_F (HostedPlugin, NineteenParametersInOrderThenBypass)
{
    const auto& params = plugin->getParameters();
    ASSERT_EQ (params.size(), (int) std::size (expectedParams) + 1);

    for (int i = 0; i < (int) std::size (expectedParams); ++i)
    {
        SCOPED_TRACE (expectedParams[i].name);
        auto* p = params[i];
        EXPECT_EQ (p->getName (100), expectedParams[i].name);
        EXPECT_EQ (p->getText (p->getDefaultValue(), 100), expectedParams[i].defaultText);
        EXPECT_EQ (p->getCurrentValueAsText(), expectedParams[i].defaultText);
        EXPECT_EQ (p->getLabel(), expectedParams[i].unit);
        EXPECT_TRUE (p->isAutomatable());
    }

    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass, params.getLast());
}

TEST_F (HostedPlugin, BusLayouts)
{
    using Set = juce::AudioChannelSet;
    ASSERT_EQ (plugin->getBusCount (true), 2);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin->getBus (true, 1)->getName(), "Sidechain");

    struct Case
    {
        const char* what;
        Set in, sidechain, out;
        bool accepted;
    };
    const Case cases[] = {
        { "stereo", Set::stereo(), Set::disabled(), Set::stereo(), true },
        { "mono", Set::mono(), Set::disabled(), Set::mono(), true },
        { "stereo with stereo side-chain", Set::stereo(), Set::stereo(), Set::stereo(), true },
        { "stereo with mono side-chain", Set::stereo(), Set::mono(), Set::stereo(), true },
        { "mono in, stereo out", Set::mono(), Set::disabled(), Set::stereo(), false },
        { "stereo in, mono out", Set::stereo(), Set::disabled(), Set::mono(), false },
        { "surround", Set::create5point1(), Set::disabled(), Set::create5point1(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.inputBuses.add (c.sidechain);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), c.accepted);
    }
}

TEST_F (HostedPlugin, OneProgramAndLatencyByRole)
{
    // At most one program, and (as Steinberg's validator demands of every
    // program in a published list) it has a name.
    EXPECT_LE (plugin->getNumPrograms(), 1);
    EXPECT_EQ (plugin->getCurrentProgram(), 0);
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        EXPECT_EQ (plugin->getProgramName (i), "Default") << i;

    plugin->setPlayConfigDetails (2, 2, 48000.0, 512);
    plugin->prepareToPlay (48000.0, 512);
    zq2host::pumpMessages (100);
    const int bassLatency = plugin->getLatencySamples();
    EXPECT_GT (bassLatency, 0);
    EXPECT_LT (bassLatency, 64);

    plugin->getParameters()[6]->setValueNotifyingHost (0.0f); // Role: Kick
    plugin->releaseResources();
    plugin->prepareToPlay (48000.0, 512);
    zq2host::pumpMessages (100);
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    plugin->releaseResources();
}

TEST_F (HostedPlugin, StateMovesBetweenInstances)
{
    const auto& params = plugin->getParameters();
    params[1]->setValueNotifyingHost (0.8f); // Gravity
    params[6]->setValueNotifyingHost (0.0f); // Role: Kick
    params[7]->setValueNotifyingHost (1.0f); // Group: 4
    params[14]->setValueNotifyingHost (1.0f); // Drive Type: Asym

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto other = load();
    ASSERT_NE (other, nullptr) << error;
    other->setStateInformation (state.getData(), (int) state.getSize());

    const auto& restored = other->getParameters();
    EXPECT_EQ (restored[1]->getCurrentValueAsText(), "30.00");
    EXPECT_EQ (restored[6]->getCurrentValueAsText(), "Kick");
    EXPECT_EQ (restored[7]->getCurrentValueAsText(), "4");
    EXPECT_EQ (restored[14]->getCurrentValueAsText(), "Asym");
    EXPECT_EQ (restored[2]->getCurrentValueAsText(), "100.00");
}

// The same settings saved by the Linux module and by the Windows one load
// alike on both. Each platform's run leaves its own state in the exchange
// folder and loads the other's when it is there: the test command runs the
// Linux tests, the Windows tests, then this test on Linux once more with
// ZQ2_REQUIRE_OTHER_PLATFORM_STATE set, so both directions are checked.
TEST_F (HostedPlugin, StateFromTheOtherPlatformLoadsAlike)
{
    const auto& params = plugin->getParameters();
    params[1]->setValueNotifyingHost (0.8f); // Gravity
    params[2]->setValueNotifyingHost (0.3f); // Pivot
    params[6]->setValueNotifyingHost (0.0f); // Role: Kick
    params[7]->setValueNotifyingHost (1.0f); // Group: 4
    params[12]->setValueNotifyingHost (0.25f); // Threshold
    params[18]->setValueNotifyingHost (0.6f); // TP Ceiling

    juce::MemoryBlock ours;
    plugin->getStateInformation (ours);

#if JUCE_WINDOWS
    const juce::String self = "windows", other = "linux";
#else
    const juce::String self = "linux", other = "windows";
#endif
    const juce::File folder (ZQ2_CROSS_STATE_DIR);
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("state-" + self + ".bin").replaceWithData (ours.getData(), ours.getSize()));

    const auto theirsFile = folder.getChildFile ("state-" + other + ".bin");
    if (! theirsFile.existsAsFile())
    {
        if (juce::SystemStats::getEnvironmentVariable ("ZQ2_REQUIRE_OTHER_PLATFORM_STATE", {}).isNotEmpty())
            FAIL() << "no state saved by the " << other << " module in " << folder.getFullPathName();
        GTEST_SKIP() << "no state saved by the " << other << " module yet";
    }

    juce::MemoryBlock theirs;
    ASSERT_TRUE (theirsFile.loadFileAsData (theirs));
    auto restored = load();
    ASSERT_NE (restored, nullptr) << error;
    restored->setStateInformation (theirs.getData(), (int) theirs.getSize());

    for (int i = 0; i < params.size(); ++i)
        EXPECT_EQ (restored->getParameters()[i]->getCurrentValueAsText(), params[i]->getCurrentValueAsText())
            << params[i]->getName (64);

    // Saved again, it is the very state this platform saves.
    juce::MemoryBlock again;
    restored->getStateInformation (again);
    EXPECT_TRUE (again == ours);
}

TEST_F (HostedPlugin, EditorOpensAtItsSize)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    zq2host::pumpMessages (100);
    EXPECT_EQ (editor->getWidth(), 982);
    EXPECT_EQ (editor->getHeight(), 520);
    plugin->editorBeingDeleted (editor.get());
}

TEST_F (HostedPlugin, GarbageStateIsIgnored)
{
    plugin->getParameters()[1]->setValueNotifyingHost (0.8f);

    const char garbage[] = "this is not a state";
    plugin->setStateInformation (garbage, (int) sizeof (garbage));

    EXPECT_EQ (plugin->getParameters()[1]->getCurrentValueAsText(), "30.00");
}

namespace
{
/** Renders a few blocks of a bass-range test signal (noise plus low tones)
    through the hosted plug-in; returns input and output. */
std::pair<juce::AudioBuffer<float>, juce::AudioBuffer<float>>
    renderTestSignal (juce::AudioPluginInstance& plugin, int blocks, bool withNoise)
{
    constexpr int blockSize = 512;
    plugin.setPlayConfigDetails (2, 2, 48000.0, blockSize);
    plugin.prepareToPlay (48000.0, blockSize);
    zq2host::pumpMessages (100);

    juce::Random rng (42);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> input (2, blocks * blockSize), output (2, blocks * blockSize);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (ch,
                             i,
                             (withNoise ? 0.2f * (rng.nextFloat() - 0.5f) : 0.0f)
                                 + 0.3f * std::sin (0.0072f * (float) i)
                                 + 0.2f * std::sin (0.029f * (float) i + (float) ch));

    // The host sizes the buffer for the main input plus the (disabled) side-chain.
    const int channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels(), 2);
    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioBuffer<float> buffer (channels, blockSize);
        buffer.clear();
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input, ch, b * blockSize, blockSize);
        plugin.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            output.copyFrom (ch, b * blockSize, buffer, ch, 0, blockSize);
    }

    plugin.releaseResources();
    return { input, output };
}
} // namespace

TEST_F (HostedPlugin, KickRolePassesAudioUnchanged)
{
    plugin->getParameters()[6]->setValueNotifyingHost (0.0f); // Role: Kick
    const auto [input, output] = renderTestSignal (*plugin, 8, true);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i)) << "channel " << ch << " sample " << i;
}

TEST_F (HostedPlugin, NeutralBassRoleDelaysByTheReportedLatency)
{
    plugin->getParameters()[17]->setValueNotifyingHost (0.0f); // True-Peak Safe off
    const auto [input, output] = renderTestSignal (*plugin, 16, false);
    const int latency = plugin->getLatencySamples();
    ASSERT_GT (latency, 0);

    // The oversampling filters' delay equals the latency in the bass range.
    double err = 0.0, ref = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 1024; i + latency < input.getNumSamples(); ++i)
        {
            const double d = output.getSample (ch, i + latency) - input.getSample (ch, i);
            err += d * d;
            ref += (double) input.getSample (ch, i) * input.getSample (ch, i);
        }
    EXPECT_LT (10.0 * std::log10 (err / ref), -35.0); // whole-sample rounding of the latency
}

#if ZQ2_COUNTS_ALLOCATIONS
TEST_F (HostedPlugin, ProcessingThroughTheWrapperNeverAllocates)
{
    // What a host's audio thread sees: the wrapper's own work around our
    // processBlock included, with and without the side-chain bus.
    struct Case
    {
        const char* what;
        float role; // normalised: 0 Kick, 1 Bass
        bool sidechain;
    };
    const Case cases[] = {
        { "Bass", 1.0f, false },
        { "Bass with side-chain", 1.0f, true },
        { "Kick", 0.0f, false },
        { "Kick with side-chain", 0.0f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto instance = load();
        ASSERT_NE (instance, nullptr) << error;

        auto layout = instance->getBusesLayout();
        layout.inputBuses.getReference (1) =
            c.sidechain ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled();
        ASSERT_TRUE (instance->setBusesLayout (layout));

        instance->getParameters()[6]->setValueNotifyingHost (c.role);
        instance->getParameters()[11]->setValueNotifyingHost (1.0f); // Dyn In
        instance->setRateAndBufferSizeDetails (48000.0, 512);
        instance->prepareToPlay (48000.0, 512);
        zq2host::pumpMessages (50);

        const int channels = juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, 512);
        juce::MidiBuffer midi;
        juce::Random rng (3);

        auto fill = [&]
        {
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, 0.4f * (rng.nextFloat() - 0.5f));
        };

        // The first blocks may settle the wrapper's parameter caches.
        for (int b = 0; b < 8; ++b)
        {
            fill();
            instance->processBlock (buffer, midi);
        }

        std::size_t events = 0;
        for (int b = 0; b < 100; ++b)
        {
            fill();
            alloccount::arm();
            instance->processBlock (buffer, midi);
            events += alloccount::disarm();
        }
        EXPECT_EQ (events, 0u);

        instance->releaseResources();
    }
}
#endif
