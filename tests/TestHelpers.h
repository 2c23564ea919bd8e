#pragma once

#include "core/ZQ2AudioProcessor.h"

#include <gtest/gtest.h>

namespace zq2test
{
inline juce::RangedAudioParameter& param (ZQ2AudioProcessor& p, const char* id)
{
    auto* rp = p.parameters.getParameter (id);
    if (rp == nullptr)
        throw std::runtime_error (std::string ("no parameter ") + id);
    return *rp;
}

/** Sets a parameter in its own units, as a host or control would. */
inline void setParam (ZQ2AudioProcessor& p, const char* id, float value)
{
    auto& rp = param (p, id);
    rp.setValueNotifyingHost (rp.convertTo0to1 (value));
}

/** Reads a parameter in its own units, as the engine does. */
inline float getParam (ZQ2AudioProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

inline juce::MemoryBlock saveState (ZQ2AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

/** Wraps XML text in a state block exactly as the framework does. */
inline juce::MemoryBlock blockFromXml (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    auto xml = juce::parseXML (xmlText);
    if (xml == nullptr)
        throw std::runtime_error ("test XML does not parse");
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

/** Raw bytes of a block: header fields written by hand, for malformed cases. */
inline juce::MemoryBlock rawBlock (uint32_t magic, uint32_t length, const juce::String& text, bool terminator = true)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt ((int) length);
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    if (terminator)
        out.writeByte (0);
    return out.getMemoryBlock();
}

/** Every parameter's raw value, in host order, for before/after comparisons. */
inline std::vector<float> allParameterValues (ZQ2AudioProcessor& p)
{
    std::vector<float> values;
    for (auto* ap : p.getParameters())
        if (auto* rp = dynamic_cast<juce::RangedAudioParameter*> (ap))
            values.push_back (rp->convertFrom0to1 (rp->getValue()));
    return values;
}
} // namespace zq2test
