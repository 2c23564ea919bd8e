// The LV2 and the VST3 module are one plug-in: the same settings give the
// same audio, sample for sample, and a state saved by one loads in the other.

#include "HostHelpers.h"
#include "StateBlocks.h"

#include <gtest/gtest.h>

using namespace zq2hosttest;

namespace
{
std::unique_ptr<juce::AudioPluginInstance> load (Format format)
{
    juce::PluginDescription description;
    juce::String error;
    auto instance = loadFormat (format, description, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

/** Loads one instance of a format, prepared, with the given settings in force. */
std::unique_ptr<juce::AudioPluginInstance> loadPrepared (Format format, std::initializer_list<Setting> settings)
{
    auto instance = load (format);
    if (instance != nullptr)
        setWhilePlaying (*instance, settings);
    return instance;
}

const std::initializer_list<Setting> busySettings = {
    { "Gravity", 0.8f },   { "Pivot", 0.3f },      { "Group", 1.0f },      { "Dyn In", 1.0f },
    { "Threshold", 0.5f }, { "Ratio", 0.6f },      { "Drive Type", 1.0f }, { "HPF On", 1.0f },
    { "Sub Cut", 0.4f },   { "TP Ceiling", 0.6f }, { "Auto-Gain", 0.0f },  { "Output", 0.55f },
};
} // namespace

TEST (CrossFormat, Lv2OutputEqualsVst3OutputSampleForSample)
{
    struct Case
    {
        const char* what;
        std::initializer_list<Setting> settings;
        bool sidechain;
    };
    const Case cases[] = {
        { "Bass, defaults", {}, false },
        { "Bass, ducking under the side-chain", busySettings, true },
        { "Bass, 4x oversampling, tape drive",
          { { "Oversampling", 1.0f }, { "Drive Type", 0.67f }, { "Gain", 0.75f }, { "Slope", 0.8f } },
          false },
        { "Kick", { { "Role", 0.0f }, { "Gravity", 0.8f } }, true },
    };

    const auto input = testSignal (24 * testBlockSize, true);
    const auto kick = testSignal (24 * testBlockSize, false, true);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto vst3 = load (Format::vst3);
        auto lv2 = load (Format::lv2);
        ASSERT_TRUE (vst3 != nullptr && lv2 != nullptr);

        const auto fromVst3 = render (*vst3, input, c.sidechain ? &kick : nullptr, c.settings);
        const auto fromLv2 = render (*lv2, input, c.sidechain ? &kick : nullptr, c.settings);

        EXPECT_GT (energy (fromVst3), 0.0);
        EXPECT_EQ (firstDifference (fromVst3, fromLv2), -1);
        EXPECT_EQ (lv2->getLatencySamples(), vst3->getLatencySamples());
    }
}

TEST (CrossFormat, GroupLinkWorksBetweenLv2InstancesAsBetweenVst3InstancesButNotAcross)
{
    // A Kick instance on the kick track and a Bass instance on the bass track,
    // both in group 3, no side-chain: the host runs the kick track first.
    const auto bass = testSignal (32 * testBlockSize, false);
    const auto kick = testSignal (32 * testBlockSize, false, true);

    auto renderPair = [&] (Format kickFormat, Format bassFormat, bool linked)
    {
        auto kickInstance = load (kickFormat);
        auto bassInstance = load (bassFormat);
        juce::AudioBuffer<float> kickOut (2, kick.getNumSamples()), bassOut (2, bass.getNumSamples());
        prepare (*kickInstance, false);
        prepare (*bassInstance, false);
        apply (*kickInstance, { { "Role", 0.0f }, { "Group", linked ? 0.67f : 0.0f } });
        apply (*bassInstance, { { "Group", 0.67f }, { "Dyn In", 1.0f }, { "Threshold", 0.6f } });
        for (int start = 0; start + testBlockSize <= bass.getNumSamples(); start += testBlockSize)
        {
            processBlockAt (*kickInstance, kick, nullptr, kickOut, start);
            processBlockAt (*bassInstance, bass, nullptr, bassOut, start);
        }
        return bassOut;
    };

    const auto vst3Linked = renderPair (Format::vst3, Format::vst3, true);
    const auto lv2Linked = renderPair (Format::lv2, Format::lv2, true);
    const auto lv2Alone = renderPair (Format::lv2, Format::lv2, false);

    // The kick ducks the bass through the link...
    EXPECT_LT (energy (lv2Linked), 0.9 * energy (lv2Alone));
    // ...exactly as it does between VST3 instances.
    EXPECT_EQ (firstDifference (vst3Linked, lv2Linked), -1);

    // Each module has its own registry: a VST3 Kick does not reach an LV2
    // Bass in the same group (what the README tells users).
    EXPECT_EQ (firstDifference (renderPair (Format::vst3, Format::lv2, true), lv2Alone), -1);
}

TEST (CrossFormat, StateSavedByOneFormatLoadsInTheOther)
{
    struct Direction
    {
        Format from, to;
    };
    const auto input = testSignal (16 * testBlockSize, true);
    const auto kick = testSignal (16 * testBlockSize, false, true);

    for (const auto& d : { Direction { Format::vst3, Format::lv2 }, Direction { Format::lv2, Format::vst3 } })
    {
        SCOPED_TRACE ((nameOf (d.from) + " to " + nameOf (d.to)).toStdString());
        auto source = loadPrepared (d.from, busySettings);
        ASSERT_NE (source, nullptr);

        const auto saved = pluginBlock (d.from, *source);
        ASSERT_GT (saved.getSize(), 0u);
        EXPECT_EQ (parameterValuesIn (saved)["gravity"], "30.0");

        // A session reopened in the other format: a new instance given the state.
        auto target = load (d.to);
        ASSERT_NE (target, nullptr);
        loadBlock (d.to, *target, saved);

        // The target holds the very settings: it saves the same block...
        EXPECT_TRUE (pluginBlock (d.to, *target) == saved);

        // ...and sounds as the source's format does with that state.
        auto reopened = load (d.from);
        ASSERT_NE (reopened, nullptr);
        loadBlock (d.from, *reopened, saved);
        EXPECT_EQ (firstDifference (render (*reopened, input, &kick), render (*target, input, &kick)), -1);
        EXPECT_TRUE (pluginBlock (d.to, *target) == saved);
    }
}
