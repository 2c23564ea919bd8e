// The LV2 and the VST3 module are one plug-in: the same settings give the
// same audio, sample for sample, and a state saved by one loads in the other.

#include "HostHelpers.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>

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

//==============================================================================
// The plug-in's own saved block inside each format's host state: the VST3
// host keeps the component's stream (the block, then the wrapper's trailer)
// in XML; the LV2 host keeps a Turtle document whose state property holds
// the block in base64.
const char* const vst3TrailerMagic = "JUCEPrivateData";

juce::MemoryBlock blockFromVst3State (const juce::MemoryBlock& hostState)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
        return {};

    juce::MemoryBlock stream;
    stream.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());

    // The wrapper's trailer: 8 zero bytes, its data, the data's size, the magic.
    const auto magicLength = std::strlen (vst3TrailerMagic);
    const auto size = stream.getSize();
    if (size < magicLength + 16
        || std::memcmp ((const char*) stream.getData() + size - magicLength, vst3TrailerMagic, magicLength) != 0)
        return stream;

    juce::int64 privateSize = 0;
    std::memcpy (&privateSize, (const char*) stream.getData() + size - magicLength - 8, 8);
    const auto blockSize = (juce::int64) size - (juce::int64) magicLength - 8 - privateSize - 8;
    if (blockSize < 0)
        return {};
    return juce::MemoryBlock (stream.getData(), (size_t) blockSize);
}

/** The VST3 host state for `block`: the instance's own state with its
    component stream replaced (a stream without the trailer is a block). */
juce::MemoryBlock vst3StateWithBlock (juce::AudioPluginInstance& target, const juce::MemoryBlock& block)
{
    juce::MemoryBlock own;
    target.getStateInformation (own);
    auto xml = juce::AudioProcessor::getXmlFromBinary (own.getData(), (int) own.getSize());
    EXPECT_NE (xml, nullptr);
    if (xml == nullptr)
        return {};

    auto* component = xml->getChildByName ("IComponent");
    component->deleteAllTextElements();
    component->addTextElement (block.toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}

const juce::String lv2StateProperty = juce::String ("<") + ZQ2_LV2_URI + ":StateString>";

/** Where the base64 text of the state property starts and ends. */
juce::Range<int> lv2BlockTextRange (const juce::String& turtle)
{
    const auto property = turtle.indexOf (lv2StateProperty);
    if (property < 0)
        return {};
    const auto open = turtle.indexOfChar (property, '"');
    const auto close = turtle.indexOfChar (open + 1, '"');
    if (open < 0 || close < 0)
        return {};
    return { open + 1, close };
}

juce::MemoryBlock blockFromLv2State (const juce::MemoryBlock& hostState)
{
    const auto turtle = hostState.toString();
    const auto range = lv2BlockTextRange (turtle);
    juce::MemoryBlock block;
    if (! range.isEmpty())
        block.fromBase64Encoding (turtle.substring (range.getStart(), range.getEnd()));
    return block;
}

/** The parameters' values (in their own units) saved in a block. */
std::map<std::string, std::string> parameterValuesIn (const juce::MemoryBlock& block)
{
    std::map<std::string, std::string> values;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()))
        for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
            values[child->getStringAttribute ("id").toStdString()] = child->getStringAttribute ("value").toStdString();
    return values;
}

/** The LV2 host state for `block`, as an LV2 host saves it: the instance's
    own document with the state property's text replaced and the parameter
    ports holding the block's values (a host keeps both in step). */
juce::MemoryBlock lv2StateWithBlock (juce::AudioPluginInstance& target, const juce::MemoryBlock& block)
{
    juce::MemoryBlock own;
    target.getStateInformation (own);
    auto turtle = own.toString();
    const auto range = lv2BlockTextRange (turtle);
    EXPECT_FALSE (range.isEmpty()) << turtle;
    turtle = turtle.replaceSection (range.getStart(), range.getLength(), block.toBase64Encoding());

    const auto values = parameterValuesIn (block);
    EXPECT_EQ (values.size(), 19u);
    std::string text = turtle.toStdString(), result;
    const std::regex portValue (R"re(lv2:symbol "(\w+)" ;(\s*)pset:value [-0-9.e]+)re");
    auto last = text.cbegin();
    for (std::sregex_iterator it (text.cbegin(), text.cend(), portValue), end; it != end; ++it)
    {
        const auto& match = *it;
        result.append (last, match[0].first);
        const auto found = values.find (match[1].str());
        result += found == values.end()
                      ? match[0].str()
                      : "lv2:symbol \"" + match[1].str() + "\" ;" + match[2].str() + "pset:value " + found->second;
        last = match[0].second;
    }
    result.append (last, text.cend());
    return juce::MemoryBlock (result.data(), result.size());
}

juce::MemoryBlock pluginBlock (Format format, juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    return format == Format::lv2 ? blockFromLv2State (hostState) : blockFromVst3State (hostState);
}

void loadBlock (Format format, juce::AudioPluginInstance& instance, const juce::MemoryBlock& block)
{
    const auto hostState =
        format == Format::lv2 ? lv2StateWithBlock (instance, block) : vst3StateWithBlock (instance, block);
    instance.setStateInformation (hostState.getData(), (int) hostState.getSize());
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
