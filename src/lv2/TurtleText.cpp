#include "lv2/TurtleText.h"

#include <charconv>
#include <cmath>
#include <string>

namespace zq2::lv2ttl
{
juce::String decimal (float value)
{
    if (! std::isfinite (value))
        return "0.0";

    // Fixed notation: Turtle reads an exponent as a double, not a decimal.
    char text[64];
    const auto result = std::to_chars (text, text + sizeof (text), value, std::chars_format::fixed);
    juce::String s (text, (size_t) (result.ptr - text));
    if (! s.containsChar ('.'))
        s << ".0";
    return s;
}

juce::String number (float value, bool whole)
{
    if (! whole)
        return decimal (value);
    return juce::String (std::isfinite (value) ? (long long) std::llround (value) : 0LL);
}
} // namespace zq2::lv2ttl
