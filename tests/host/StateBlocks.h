#pragma once

// The plug-in's own saved block inside each format's host state, for tests
// that look at what the plug-in itself holds (not what the host shows).

#include "HostHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <regex>

namespace zq2hosttest
{
// The plug-in's own saved block inside each format's host state: the VST3
// host keeps the component's stream (the block, then the wrapper's trailer)
// in XML; the LV2 host keeps a Turtle document whose state property holds
// the block in base64.
inline const char* const vst3TrailerMagic = "JUCEPrivateData";

inline juce::MemoryBlock blockFromVst3State (const juce::MemoryBlock& hostState)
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
inline juce::MemoryBlock vst3StateWithBlock (juce::AudioPluginInstance& target, const juce::MemoryBlock& block)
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

inline const juce::String lv2StateProperty = juce::String ("<") + ZQ2_LV2_URI + ":StateString>";

/** Where the base64 text of the state property starts and ends. */
inline juce::Range<int> lv2BlockTextRange (const juce::String& turtle)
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

inline juce::MemoryBlock blockFromLv2State (const juce::MemoryBlock& hostState)
{
    const auto turtle = hostState.toString();
    const auto range = lv2BlockTextRange (turtle);
    juce::MemoryBlock block;
    if (! range.isEmpty())
        block.fromBase64Encoding (turtle.substring (range.getStart(), range.getEnd()));
    return block;
}

/** The parameters' values (in their own units) saved in a block. */
inline std::map<std::string, std::string> parameterValuesIn (const juce::MemoryBlock& block)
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
inline juce::MemoryBlock lv2StateWithBlock (juce::AudioPluginInstance& target, const juce::MemoryBlock& block)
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

inline juce::MemoryBlock pluginBlock (Format format, juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    return format == Format::lv2 ? blockFromLv2State (hostState) : blockFromVst3State (hostState);
}

inline void loadBlock (Format format, juce::AudioPluginInstance& instance, const juce::MemoryBlock& block)
{
    const auto hostState =
        format == Format::lv2 ? lv2StateWithBlock (instance, block) : vst3StateWithBlock (instance, block);
    instance.setStateInformation (hostState.getData(), (int) hostState.getSize());
}
} // namespace zq2hosttest
