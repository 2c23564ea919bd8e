/*
 * Serialises a NamedValueSet as a flat JSON object with two-space indentation, writing every name
 * and value as a string literal. Each juce::String is first unpacked into code points.
 * appendJsonString then escapes them and encodes them as UTF-8 into a std::string, which becomes a
 * juce::String again at the end.
 */
#include "feedback/JsonWriter.h"

namespace zq2::feedback
{
namespace
{
std::u32string codePointsOf (const juce::String& text)
{
    std::u32string out;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        out.push_back ((char32_t) p.getAndAdvance());
    return out;
}
} // namespace

void appendUtf8 (std::string& out, char32_t c)
{
    if (c < 0x80)
        out += (char) c;
    else if (c < 0x800)
    {
        // Example: U+00E9 gives 0xc0 | 3 = 0xc3, then 0x80 | 0x29 = 0xa9, so the bytes are C3 A9.
        out += (char) (0xc0 | (c >> 6));
        out += (char) (0x80 | (c & 0x3f));
    }
    else if (c < 0x10000)
    {
        out += (char) (0xe0 | (c >> 12));
        out += (char) (0x80 | ((c >> 6) & 0x3f));
        out += (char) (0x80 | (c & 0x3f));
    }
    else
    {
        // The four-byte form relies on c being at most 0x10ffff; appendJsonString replaces larger
        // values before calling.
        out += (char) (0xf0 | (c >> 18));
        out += (char) (0x80 | ((c >> 12) & 0x3f));
        out += (char) (0x80 | ((c >> 6) & 0x3f));
        out += (char) (0x80 | (c & 0x3f));
    }
}

void appendJsonString (std::string& out, std::u32string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (auto c : text)
    {
        if (c == U'"')
            out += "\\\"";
        else if (c == U'\\')
            out += "\\\\";
        else if (c < 0x20)
        {
            out += "\\u00";
            out += hex[(c >> 4) & 0xf];
            out += hex[c & 0xf];
        }
        else
        {
            // Lone surrogates and values beyond Unicode cannot be UTF-8.
            if ((c >= 0xd800 && c <= 0xdfff) || c > 0x10ffff)
                c = 0xfffd;
            appendUtf8 (out, c);
        }
    }
    out += '"';
}

juce::String writeJsonObject (const juce::NamedValueSet& members)
{
    std::string out = "{\n";
    for (int i = 0; i < members.size(); ++i)
    {
        out += "  ";
        appendJsonString (out, codePointsOf (members.getName (i).toString()));
        out += ": ";
        appendJsonString (out, codePointsOf (members.getValueAt (i).toString()));
        // A comma follows every member but the last; an empty set gives "{\n}".
        out += i + 1 < members.size() ? ",\n" : "\n";
    }
    out += "}";
    return juce::String::fromUTF8 (out.data(), (int) out.size());
}
} // namespace zq2::feedback
