/*
 * Turns the host's port values into text kept beside the plug-in's state and back again, and
 * decides at the first run after a restore whether a port's value is stale or is a change the host
 * made since. writeValues and readValues use one space-separated token per port, with "nan" for a
 * value not known. isHostsLaterWord compares the port's present value with the value it held at
 * restore and with the host's value when saved, each through sameStep, so values within one step
 * of the range count as the same.
 */
#include "lv2/PortRestore.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace zq2::lv2ports
{
juce::String writeValues (const std::vector<float>& values)
{
    juce::StringArray texts;
    for (const auto value : values)
    {
        // Infinities are written as "nan" too, so they read back as NaN.
        if (! std::isfinite (value))
        {
            texts.add ("nan");
            continue;
        }
        // Shortest exact form, independent of the host's locale.
        char text[32];
        // to_chars writes no terminator, so the text's length comes from result.ptr.
        const auto result = std::to_chars (text, text + sizeof (text), value);
        texts.add (juce::String (text, (size_t) (result.ptr - text)));
    }
    return texts.joinIntoString (" ");
}

std::vector<float> readValues (const juce::String& text, size_t numPorts)
{
    std::vector<float> values (numPorts, std::numeric_limits<float>::quiet_NaN());
    // Tokens map to ports in order; a port past the last token keeps NaN.
    const auto tokens = juce::StringArray::fromTokens (text, " ", "");
    for (size_t i = 0; i < numPorts && (int) i < tokens.size(); ++i)
    {
        const auto token = tokens[(int) i].toStdString();
        float value = 0.0f;
        const auto result = std::from_chars (token.data(), token.data() + token.size(), value);
        // The whole token must be read ("1.5x" is refused), and "nan" is refused by the isfinite
        // check.
        if (result.ec == std::errc() && result.ptr == token.data() + token.size() && std::isfinite (value))
            values[i] = value;
    }
    return values;
}

bool sameStep (const juce::AudioProcessorParameter& parameter, float a, float b)
{
    if (std::isnan (a) || std::isnan (b))
        return false;
    if (a == b)
        return true;
    if (parameter.isBoolean())
        return (a > 0.0f) == (b > 0.0f);
    if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (&parameter))
    {
        const auto& range = ranged->getNormalisableRange();
        // For example, with an interval of 1 from 0 and no snapping function, 2.2 and 1.8 both
        // snap to 2 and count as one step.
        return range.snapToLegalValue (a) == range.snapToLegalValue (b);
    }
    return false;
}

bool isHostsLaterWord (const juce::AudioProcessorParameter& parameter,
                       float portNow,
                       float portAtRestore,
                       float hostValueWhenSaved)
{
    // A port with no value is stale, so the restored state wins.
    if (std::isnan (portNow))
        return false;
    return ! sameStep (parameter, portNow, portAtRestore) && ! sameStep (parameter, portNow, hostValueWhenSaved);
}
} // namespace zq2::lv2ports
