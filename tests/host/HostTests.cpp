// Loads the built plug-in through JUCE's hosting, as a host does, and checks
// what the host sees: identity, parameters, buses, state and audio. The same
// table runs on every format built here: the VST3 bundle everywhere, and on
// Linux the LV2 bundle too, whose audio must equal the VST3's sample for
// sample and whose state must load in the VST3 and back.

#if ZQ2_COUNTS_ALLOCATIONS
#include "../AllocationCounter.h"
#endif
#include "HostHelpers.h"
#include "StateBlocks.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

using namespace zq2hosttest;

namespace
{
class HostedPlugin : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        plugin = load();
        ASSERT_NE (plugin, nullptr) << error;
    }

    std::unique_ptr<juce::AudioPluginInstance> load() { return loadFormat (GetParam(), description, error); }

    bool isLv2() const { return GetParam() == Format::lv2; }

    /** A new instance, prepared and run, after `before` (the host setting its
        controls), then given the host state and run a few times, as a host
        restoring a session does; returns the values its own block holds. */
    std::map<std::string, std::string>
        restoredValues (const std::string& hostState,
                        const std::function<void (juce::AudioPluginInstance&)>& before = {})
    {
        auto other = load();
        EXPECT_NE (other, nullptr) << error;
        if (other == nullptr)
            return {};
        other->prepareToPlay (48000.0, 512);
        if (before)
            before (*other);
        settle (*other);
        other->setStateInformation (hostState.data(), (int) hostState.size());
        for (int round = 0; round < 3; ++round)
            settle (*other); // runs, and a re-activation, must not bring old port values back
        return parameterValuesIn (pluginBlock (GetParam(), *other));
    }

    /** An LV2 host's document without its port values: the state alone. */
    static std::string withoutPorts (const std::string& turtle)
    {
        return std::regex_replace (turtle, std::regex (R"re(lv2:port\s*\[[^\]]*\]\s*(,\s*\[[^\]]*\]\s*)*[;.])re"), "");
    }

    juce::AudioProcessorParameter& p (const juce::String& name) { return param (*plugin, name); }

    juce::PluginDescription description;
    juce::String error;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

struct HostParam
{
    const char* name;
    const char* defaultText; // as the plug-in writes it (VST3 asks the plug-in)
    const char* lv2DefaultText; // as an LV2 host writes the port's value (its scale points for choices)
    const char* unit; // the label a host shows beside the value
};

const HostParam expectedParams[] = {
    { "Learn", "Off", "Off", "" },           { "Gravity", "0.00", "0", "%" },   { "Pivot", "100.00", "100", "Hz" },
    { "Auto-Gain", "On", "On", "" },         { "Output", "0.00", "0", "dB" },   { "Slope", "0.71", "0.71", "" },
    { "Role", "Bass", "Bass", "" },          { "Group", "1", "1", "" },         { "Gain", "0.00", "0", "dB" },
    { "Sub Cut", "0.00", "0", "Hz" },        { "HPF On", "Off", "Off", "" },    { "Dyn In", "Off", "Off", "" },
    { "Threshold", "0.00", "0", "dB" },      { "Ratio", "4.00", "4", ":1" },    { "Drive Type", "Tube", "Tube", "" },
    { "Oversampling", "Off", "Off", "" },    { "SC Focus", "1.20", "1.2", "" }, { "True-Peak Safe", "On", "On", "" },
    { "TP Ceiling", "-0.50", "-0.5", "dB" },
};

std::string testName (const ::testing::TestParamInfo<Format>& info) { return nameOf (info.param).toStdString(); }
} // namespace

#ifdef ZQ2_LV2_BUNDLE_PATH
INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, ::testing::Values (Format::vst3, Format::lv2), testName);
#else
INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, ::testing::Values (Format::vst3), testName);
#endif

TEST_P (HostedPlugin, Identity)
{
    EXPECT_EQ (description.name, "ZQ-2");
    EXPECT_EQ (description.manufacturerName, "Vesk Audio");
    EXPECT_EQ (description.pluginFormatName, nameOf (GetParam()));
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (plugin->getName(), "ZQ-2");

    if (isLv2())
    {
        // The URI hosts save in their sessions, and the class they file it under.
        EXPECT_EQ (description.fileOrIdentifier, ZQ2_LV2_URI);
        EXPECT_EQ (description.category, "Equaliser Plugin");
    }
    else
    {
        EXPECT_EQ (description.version, "1.0.2");
        EXPECT_EQ (description.category, "Fx|EQ");
    }

    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_TRUE (plugin->hasEditor());
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
}

TEST_P (HostedPlugin, NineteenParametersInOrderPlusTheHostsBypass)
{
    const auto params = ownParameters (*plugin);
    ASSERT_EQ (params.size(), (int) std::size (expectedParams));
    ASSERT_EQ (plugin->getParameters().size(), params.size() + 1);
    ASSERT_NE (plugin->getBypassParameter(), nullptr);

    for (int i = 0; i < (int) std::size (expectedParams); ++i)
    {
        const auto& expected = expectedParams[i];
        SCOPED_TRACE (expected.name);
        auto* q = params[i];
        const auto defaultText = isLv2() ? expected.lv2DefaultText : expected.defaultText;
        EXPECT_EQ (q->getName (100), expected.name);
        EXPECT_EQ (q->getText (q->getDefaultValue(), 100), defaultText);
        EXPECT_EQ (q->getCurrentValueAsText(), defaultText);
        // Role and Group rewire the group link: hosts are told they are not
        // for automation (LV2 below, in the port properties; JUCE's LV2
        // hosting calls every port automatable). So is Learn in LV2; a VST3
        // host may drop a parameter it cannot automate, Learn included.
        const juce::StringArray notAutomatable { "Role", "Group" };
        if (! isLv2())
        {
            EXPECT_EQ (q->isAutomatable(), ! notAutomatable.contains (expected.name));
            EXPECT_EQ (q->getLabel(), expected.unit);
        }
    }

    if (isLv2())
    {
        // The ports named in the plug-in's description with pprop:notAutomatic.
        const auto ttl = bundleOf (Format::lv2).getChildFile ("dsp.ttl").loadFileAsString();
        juce::StringArray marked;
        for (const auto& port : juce::StringArray::fromTokens (ttl, "[", ""))
            if (port.contains ("pprop:notAutomatic") && port.contains ("lv2:symbol"))
                marked.add (port.fromFirstOccurrenceOf ("lv2:symbol \"", false, false)
                                .upToFirstOccurrenceOf ("\"", false, false));
        EXPECT_EQ (marked.joinIntoString (","), "learn,role,group");
    }

    // Where the VST3 puts the host's bypass.
    EXPECT_EQ (plugin->getBypassParameter(),
               isLv2() ? plugin->getParameters().getFirst() : plugin->getParameters().getLast());
}

TEST_P (HostedPlugin, BusLayouts)
{
    using Set = juce::AudioChannelSet;
    ASSERT_EQ (plugin->getBusCount (true), 2);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin->getBus (true, 1)->getName(), "Sidechain");

    // A host may leave the side-chain unconnected.
    EXPECT_FALSE (plugin->getBus (true, 1)->isEnabledByDefault());

    struct Case
    {
        const char* what;
        Set in, sidechain, out;
        bool vst3Accepts, lv2Accepts; // LV2 ports are fixed: stereo only
    };
    const Case cases[] = {
        { "stereo", Set::stereo(), Set::disabled(), Set::stereo(), true, true },
        { "mono", Set::mono(), Set::disabled(), Set::mono(), true, false },
        { "stereo with stereo side-chain", Set::stereo(), Set::stereo(), Set::stereo(), true, true },
        { "stereo with mono side-chain", Set::stereo(), Set::mono(), Set::stereo(), true, false },
        { "mono in, stereo out", Set::mono(), Set::disabled(), Set::stereo(), false, false },
        { "stereo in, mono out", Set::stereo(), Set::disabled(), Set::mono(), false, false },
        { "surround", Set::create5point1(), Set::disabled(), Set::create5point1(), false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.inputBuses.add (c.sidechain);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), isLv2() ? c.lv2Accepts : c.vst3Accepts);
    }
}

TEST_P (HostedPlugin, AtMostOneProgramAndLatencyByRole)
{
    // At most one program, and (as Steinberg's validator demands of every
    // program in a published list) it has a name. LV2 lists none: a single
    // program is just the current settings.
    if (isLv2())
    {
        EXPECT_EQ (plugin->getNumPrograms(), 0);
    }
    else
    {
        EXPECT_LE (plugin->getNumPrograms(), 1);
    }
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        EXPECT_EQ (plugin->getProgramName (i), "Default") << i;

    plugin->setPlayConfigDetails (2, 2, 48000.0, 512);
    plugin->prepareToPlay (48000.0, 512);
    settle (*plugin);
    EXPECT_EQ (plugin->getLatencySamples(), 4);

    // The plug-in tells the host from its message thread, never from the
    // audio thread: within a few of its ticks.
    const auto latencyReaches = [this] (int expected)
    {
        for (int i = 0; i < 40 && plugin->getLatencySamples() != expected; ++i)
            settle (*plugin);
        return plugin->getLatencySamples();
    };
    p ("Role").setValueNotifyingHost (0.0f); // Kick
    EXPECT_EQ (latencyReaches (0), 0);

    p ("Role").setValueNotifyingHost (1.0f); // Bass
    EXPECT_EQ (latencyReaches (4), 4);
    plugin->releaseResources();
}

TEST_P (HostedPlugin, StateMovesBetweenInstances)
{
    plugin->prepareToPlay (48000.0, 512);
    apply (*plugin, { { "Gravity", 0.8f }, { "Role", 0.0f }, { "Group", 1.0f }, { "Drive Type", 1.0f } });
    settle (*plugin); // LV2 port values reach the plug-in in its next run

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto other = load();
    ASSERT_NE (other, nullptr) << error;
    other->setStateInformation (state.getData(), (int) state.getSize());
    other->prepareToPlay (48000.0, 512);
    settle (*other); // an LV2 host applies a state in its next audio block

    const auto gravity = isLv2() ? "30" : "30.00";
    EXPECT_EQ (param (*other, "Gravity").getCurrentValueAsText(), gravity);
    EXPECT_EQ (param (*other, "Role").getCurrentValueAsText(), "Kick");
    EXPECT_EQ (param (*other, "Group").getCurrentValueAsText(), "4");
    EXPECT_EQ (param (*other, "Drive Type").getCurrentValueAsText(), "Asym");
    EXPECT_EQ (param (*other, "Pivot").getCurrentValueAsText(), isLv2() ? "100" : "100.00");
}

// An LV2 toggle is on for any value above 0 (the framework's switches turn on
// only at 0.5); through VST3 a switch takes the host's normalised value.
TEST_P (HostedPlugin, ASwitchIsOnAboveZeroOnItsLv2Port)
{
    plugin->prepareToPlay (48000.0, 512);
    for (const float value : { 0.3f, 0.0f, 0.01f, 1.0f })
    {
        SCOPED_TRACE (value);
        apply (*plugin, { { "HPF On", value } });
        settle (*plugin);
        const float expected = isLv2() ? (value > 0.0f ? 1.0f : 0.0f) : (value >= 0.5f ? 1.0f : 0.0f);
        EXPECT_EQ (std::stof (parameterValuesIn (pluginBlock (GetParam(), *plugin))["hpf_on"]), expected);
    }
}

// A host that restores the plug-in's saved state without the port values
// beside it: the restored parameters hold, whatever the ports held before.
TEST_P (HostedPlugin, AStateRestoredWithoutPortValuesHolds)
{
    plugin->prepareToPlay (48000.0, 512);
    apply (*plugin, { { "Gravity", 0.8f }, { "HPF On", 1.0f }, { "Ratio", 0.5f } });
    settle (*plugin);
    juce::MemoryBlock state;
    plugin->getStateInformation (state);

    // The LV2 host's document without its port values: the state alone.
    auto hostState = state.toString().toStdString();
    if (isLv2())
    {
        hostState = withoutPorts (hostState);
        ASSERT_EQ (hostState.find ("pset:value"), std::string::npos) << hostState;
    }
    else
    {
        hostState.assign ((const char*) state.getData(), state.getSize());
    }

    auto values = restoredValues (hostState);
    EXPECT_NEAR (std::stof (values["gravity"]), 30.0f, 0.01f);
    EXPECT_EQ (std::stof (values["hpf_on"]), 1.0f);
    EXPECT_NEAR (std::stof (values["sc_ratio"]), 5.5f, 0.01f);
}

// The plug-in changed a value the host never heard of (a Learn with no
// window open), so the host saved its port at an older value, between the
// parameter's steps: a restore in either order brings the plug-in's value
// back, whichever the host sets first, its ports or the plug-in's state.
TEST_P (HostedPlugin, AValueTheHostNeverHeardOfSurvivesARestoreInEitherOrder)
{
    if (! isLv2())
        GTEST_SKIP() << "a VST3 host keeps no port values beside the state";

    // The host's port for Pivot at a value between steps (87.345634 Hz).
    const float hostPivot = (87.345634f - 20.0f) / 480.0f;
    plugin->prepareToPlay (48000.0, 512);
    apply (*plugin, { { "Pivot", hostPivot }, { "Gravity", 0.6123457f } });
    settle (*plugin);
    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);

    // The plug-in's own state says what the Learn found.
    auto block = blockFromLv2State (saved);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        if (child->getStringAttribute ("id") == "pivot")
            child->setAttribute ("value", 130.33);
    block.reset();
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    auto turtle = saved.toString();
    const auto range = lv2BlockTextRange (turtle);
    ASSERT_FALSE (range.isEmpty());
    turtle = turtle.replaceSection (range.getStart(), range.getLength(), block.toBase64Encoding());
    ASSERT_TRUE (turtle.contains ("pset:value 87.3456")) << turtle; // the host's port, not the plug-in's value

    // State first, then the ports (lilv's order, as jalv restores); then the
    // ports first (the host sets its controls) and the state alone.
    const std::pair<std::string, std::function<void (juce::AudioPluginInstance&)>> orders[] = {
        { turtle.toStdString(), {} },
        { withoutPorts (turtle.toStdString()),
          [hostPivot] (juce::AudioPluginInstance& other) {
              apply (other, { { "Pivot", hostPivot }, { "Gravity", 0.6123457f } });
          } },
    };
    for (const auto& [hostState, before] : orders)
    {
        const auto values = restoredValues (hostState, before);
        ASSERT_EQ (values.size(), 19u);
        EXPECT_NEAR (std::stof (values.at ("pivot")), 130.33f, 0.001f);
        EXPECT_NEAR (std::stof (values.at ("gravity")), 11.23f, 0.001f);
    }
}

TEST_P (HostedPlugin, EditorOpensAtItsSize)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    zq2host::pumpMessages (100);
    EXPECT_EQ (editor->getWidth(), 982);
    EXPECT_EQ (editor->getHeight(), 520);
    plugin->editorBeingDeleted (editor.get());
}

TEST_P (HostedPlugin, GarbageStateIsIgnored)
{
    plugin->prepareToPlay (48000.0, 512);
    p ("Gravity").setValueNotifyingHost (0.8f);
    settle (*plugin);

    const char garbage[] = "this is not a state";
    plugin->setStateInformation (garbage, (int) sizeof (garbage));
    settle (*plugin);

    EXPECT_EQ (p ("Gravity").getCurrentValueAsText(), isLv2() ? "30" : "30.00");
}

TEST_P (HostedPlugin, KickRolePassesAudioUnchanged)
{
    setWhilePlaying (*plugin, { { "Role", 0.0f } });
    const auto input = testSignal (8 * testBlockSize, true);
    const auto output = render (*plugin, input);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i)) << "channel " << ch << " sample " << i;
}

TEST_P (HostedPlugin, NeutralBassRoleDelaysByTheReportedLatency)
{
    setWhilePlaying (*plugin, { { "True-Peak Safe", 0.0f } });
    const auto input = testSignal (16 * testBlockSize, false);
    const auto output = render (*plugin, input);
    const int latency = plugin->getLatencySamples();
    ASSERT_EQ (latency, 4);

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
TEST_P (HostedPlugin, ProcessingThroughTheWrapperNeverAllocates)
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

        prepare (*instance, c.sidechain);
        apply (*instance, { { "Role", c.role }, { "Dyn In", 1.0f } });
        zq2host::pumpMessages (50);

        const int channels = juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, testBlockSize);
        juce::MidiBuffer midi;
        juce::Random rng (3);

        auto fill = [&]
        {
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < testBlockSize; ++i)
                    buffer.setSample (ch, i, 0.4f * (rng.nextFloat() - 0.5f));
        };

        // The first blocks may settle the wrapper's parameter caches.
        for (int b = 0; b < 8; ++b)
        {
            fill();
            instance->processBlock (buffer, midi);
        }

        std::size_t events = 0, locksInSteadyBlocks = 0;
        for (int b = 0; b < 100; ++b)
        {
            fill();
            // A host moving a knob now and then: the change crosses the
            // wrapper on the audio thread too.
            const bool knobMoved = b % 10 == 5;
            if (knobMoved)
                param (*instance, "Gravity").setValueNotifyingHost ((float) b / 100.0f);
            alloccount::arm();
            instance->processBlock (buffer, midi);
            if (! knobMoved)
                locksInSteadyBlocks += alloccount::locksWhileArmed();
            events += alloccount::disarm();
        }
        EXPECT_EQ (events, 0u);

        // Nor does the LV2 path (our wrapper, and JUCE's LV2 hosting around
        // it) take a lock while nothing changes. (JUCE's VST3 wrapper and
        // hosting take their processing locks every block; a parameter
        // change takes the framework's listener lock in both formats.)
        if (isLv2())
        {
            EXPECT_EQ (locksInSteadyBlocks, 0u);
        }

        instance->releaseResources();
    }
}
#endif

//==============================================================================
// The Linux and Windows VST3 modules exchange states through a folder.
namespace
{
class HostedVst3 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugin = load();
        ASSERT_NE (plugin, nullptr) << error;
    }

    std::unique_ptr<juce::AudioPluginInstance> load() { return loadFormat (Format::vst3, description, error); }

    juce::PluginDescription description;
    juce::String error;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
} // namespace

// The same settings saved by the Linux module and by the Windows one load
// alike on both. Each platform's run leaves its own state in the exchange
// folder and loads the other's when it is there: the test command runs the
// Linux tests, the Windows tests, then this test on Linux once more with
// ZQ2_REQUIRE_OTHER_PLATFORM_STATE set, so both directions are checked.
TEST_F (HostedVst3, StateFromTheOtherPlatformLoadsAlike)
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
