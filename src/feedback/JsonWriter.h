#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>

namespace zq2::feedback
{
/** Appends the UTF-8 of one code point (at most 0x10ffff). */
void appendUtf8 (std::string& out, char32_t c);

/** Appends a JSON string literal for a sequence of code points: quotes,
    backslashes and every control character escaped, lone surrogates
    replaced, everything else written as UTF-8. */
void appendJsonString (std::string& out, std::u32string_view text);

/** A JSON object of the members' names and values (as text), in their
    order, valid JSON whatever they hold. The framework's writer is not: it
    escapes control characters and characters beyond the BMP in ways strict
    parsers refuse. */
juce::String writeJsonObject (const juce::NamedValueSet& members);
} // namespace zq2::feedback
