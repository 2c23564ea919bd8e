/*
 * Builds the Turtle text that describes a parameter as an LV2 control input port, with its numbers
 * written so that readers type them as intended. decimal and number format values, escaped
 * prepares text for string literals, and parameterPort combines them. parameterPort reads the
 * parameter's range, type, steps and label to choose the default, the bounds, the unit and the
 * port properties. Every value is converted into the parameter's own units with convertFrom0to1,
 * the same units ParameterPorts::getPlainValue gives for the ports.
 */
#include "lv2/TurtleText.h"

#include <charconv>
#include <cmath>
#include <string>

namespace zq2::lv2ttl
{
juce::String decimal (float value)
{
    // NaN and infinity have no Turtle decimal, so they are written as 0.
    if (! std::isfinite (value))
        return "0.0";

    // Fixed notation: Turtle reads an exponent as a double, not a decimal.
    char text[64];
    const auto result = std::to_chars (text, text + sizeof (text), value, std::chars_format::fixed);
    juce::String s (text, (size_t) (result.ptr - text));
    // A whole value prints with no point: 3.0f becomes "3", and then "3.0".
    if (! s.containsChar ('.'))
        s << ".0";
    return s;
}

juce::String number (float value, bool whole)
{
    if (! whole)
        return decimal (value);
    // Rounds halves away from zero: 2.5 becomes "3" and -2.5 becomes "-3".
    return juce::String (std::isfinite (value) ? (long long) std::llround (value) : 0LL);
}

// Backslashes are escaped first; otherwise the backslashes added before quotes would be doubled
// again.
juce::String escaped (const juce::String& text) { return text.replace ("\\", "\\\\").replace ("\"", "\\\""); }

juce::String parameterPort (const juce::AudioProcessorParameter& parameter,
                            int portIndex,
                            const juce::String& symbol,
                            const juce::String& selfAutomationProperty)
{
    const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (&parameter);
    // A parameter with no range is taken as 0 to 1, with its plain value equal to its normalised
    // value.
    const auto range =
        ranged != nullptr ? ranged->getNormalisableRange() : juce::NormalisableRange<float> { 0.0f, 1.0f };
    const auto plain = [&] (float normalised)
    { return ranged != nullptr ? ranged->convertFrom0to1 (normalised) : normalised; };
    const auto numSteps = parameter.getNumSteps();
    const auto isChoice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter) != nullptr;
    // A discrete parameter with 2 to 999 steps counts as an integer; one with 1000 steps or more
    // stays a decimal.
    const auto isInteger = dynamic_cast<const juce::AudioParameterInt*> (&parameter) != nullptr
                           || (parameter.isDiscrete() && 2 <= numSteps && numSteps < 1000);
    const auto whole = parameter.isBoolean() || isInteger;

    juce::String ttl = "[\n\t\ta lv2:InputPort , lv2:ControlPort ;\n";
    ttl << "\t\tlv2:index " << portIndex << " ;\n";
    ttl << "\t\tlv2:symbol \"" << symbol << "\" ;\n";
    ttl << "\t\tlv2:name \"" << escaped (parameter.getName (1024)) << "\" ;\n";
    // getDefaultValue is normalised, so it is converted to plain units first.
    ttl << "\t\tlv2:default " << number (plain (parameter.getDefaultValue()), whole) << " ;\n";
    ttl << "\t\tlv2:minimum " << number (range.start, whole) << " ;\n";
    ttl << "\t\tlv2:maximum " << number (range.end, whole) << " ;\n";

    const auto label = parameter.getLabel();
    // Only these three labels map to predefined units; any other non-empty label becomes a
    // blank-node unit that uses the label as its name and symbol.
    if (label == "Hz")
        ttl << "\t\tunits:unit units:hz ;\n";
    else if (label == "dB")
        ttl << "\t\tunits:unit units:db ;\n";
    else if (label == "%")
        ttl << "\t\tunits:unit units:pc ;\n";
    else if (label.isNotEmpty())
    {
        const auto text = escaped (label);
        ttl << "\t\tunits:unit [\n\t\t\ta units:Unit ;\n";
        ttl << "\t\t\trdfs:label \"" << text << "\" ;\n";
        ttl << "\t\t\tunits:symbol \"" << text << "\" ;\n";
        // render is a printf-style format, so a per cent sign inside the label is doubled. For
        // example, the label "ms" gives "%.1fms".
        ttl << "\t\t\tunits:render \"%.1f" << text.replace ("%", "%%") << "\" ;\n";
        ttl << "\t\t] ;\n";
    }

    if (! parameter.isAutomatable())
        ttl << "\t\tlv2:portProperty pprop:notAutomatic ;\n";

    if (selfAutomationProperty.isNotEmpty())
        ttl << "\t\tlv2:portProperty <" << selfAutomationProperty << "> ;\n";

    if (parameter.isBoolean())
    {
        ttl << "\t\tlv2:portProperty lv2:toggled ;\n";
    }
    else if (isInteger)
    {
        // Choices also become enumerations, with one scale point per step.
        ttl << "\t\tlv2:portProperty lv2:integer" << (isChoice ? " , lv2:enumeration" : "") << " ;\n";

        if (isChoice)
        {
            ttl << "\t\tlv2:scalePoint ";
            for (int i = 0; i < numSteps; ++i)
            {
                // Steps are spaced evenly in normalised terms. For example, three choices sit at
                // 0, 0.5 and 1, each labelled with the parameter's text for that value and its
                // plain value rounded.
                const auto normalised = (float) i / (float) (numSteps - 1);
                ttl << (i != 0 ? " , " : "") << "[\n";
                ttl << "\t\t\trdfs:label \"" << escaped (parameter.getText (normalised, 1024)) << "\" ;\n";
                ttl << "\t\t\trdf:value " << number (plain (normalised), true) << " ;\n";
                ttl << "\t\t]";
            }
            ttl << " ;\n";
        }
    }

    // This closes the port's blank node only; the caller separates the entries.
    ttl << "\t]";
    return ttl;
}
} // namespace zq2::lv2ttl
