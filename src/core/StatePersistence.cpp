#include "core/StatePersistence.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace zq2
{
namespace
{
namespace attr
{
const juce::Identifier dspVersion { "dspVersion" };
const juce::Identifier detectHz { "detectHz" };
const juce::Identifier phasePolarity { "phasePolarity" };
const juce::Identifier agLearned { "agLearned" };
const juce::Identifier agRmsDb { "agRmsDb" };
const juce::Identifier agKick { "agKick" };
const juce::Identifier agBands { "agBands" };
} // namespace attr

const juce::Identifier* const allAttributes[] = { &attr::dspVersion, &attr::detectHz, &attr::phasePolarity,
                                                  &attr::agLearned,  &attr::agRmsDb,  &attr::agKick,
                                                  &attr::agBands };
} // namespace

bool SavedFields::operator== (const SavedFields& other) const
{
    return dspVersion == other.dspVersion && detectHz == other.detectHz && phasePolarity == other.phasePolarity
           && agLearned == other.agLearned && agRmsDb == other.agRmsDb && agKick == other.agKick
           && agBands == other.agBands;
}

juce::String formatBandValue (float value)
{
    char buffer[32];
    auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::general, 6);
    return juce::String (buffer, (size_t) (result.ptr - buffer));
}

void writeSavedFields (juce::XmlElement& root, const SavedFields& fields)
{
    // A tree restored from an earlier state still carries these attributes;
    // drop them so the saved order never depends on what was loaded.
    for (auto* name : allAttributes)
        root.removeAttribute (*name);

    root.setAttribute (attr::dspVersion, fields.dspVersion);
    root.setAttribute (attr::detectHz, (double) fields.detectHz);
    root.setAttribute (attr::phasePolarity, (double) fields.phasePolarity);
    root.setAttribute (attr::agLearned, fields.agLearned ? 1 : 0);
    root.setAttribute (attr::agRmsDb, (double) fields.agRmsDb);
    root.setAttribute (attr::agKick, (double) fields.agKick);

    juce::StringArray bands;
    for (auto v : fields.agBands)
        bands.add (formatBandValue (v));

    root.setAttribute (attr::agBands, bands.joinIntoString (" "));
}

bool isValidUtf8 (const char* data, size_t numBytes) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (data);
    const auto* end = p + numBytes;

    while (p < end)
    {
        const unsigned lead = *p++;
        if (lead < 0x80)
            continue;

        // Length of the sequence and the smallest code point it may carry.
        int extra = 0;
        uint32_t code = 0, smallest = 0;
        if ((lead & 0xe0) == 0xc0)
        {
            extra = 1;
            code = lead & 0x1f;
            smallest = 0x80;
        }
        else if ((lead & 0xf0) == 0xe0)
        {
            extra = 2;
            code = lead & 0x0f;
            smallest = 0x800;
        }
        else if ((lead & 0xf8) == 0xf0)
        {
            extra = 3;
            code = lead & 0x07;
            smallest = 0x10000;
        }
        else
        {
            return false; // a continuation byte or 0xf8..0xff where a character must start
        }

        if (end - p < extra)
            return false;

        for (int i = 0; i < extra; ++i)
        {
            const unsigned next = *p++;
            if ((next & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3f);
        }

        if (code < smallest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
    }

    return true;
}

namespace
{
std::string_view skipSpaces (std::string_view text) noexcept
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
        ++i;
    return text.substr (i);
}
} // namespace

std::optional<float> readFiniteNumber (std::string_view text) noexcept
{
    text = skipSpaces (text);
    if (! text.empty() && text.front() == '+')
        text.remove_prefix (1);

    double value = 0.0;
    const auto result = std::from_chars (text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc())
        return {};

    const auto asFloat = (float) value;
    if (! std::isfinite (value) || ! std::isfinite (asFloat))
        return {};

    return asFloat;
}

int readLeadingInt (std::string_view text) noexcept
{
    text = skipSpaces (text);
    bool negative = false;
    if (! text.empty() && (text.front() == '+' || text.front() == '-'))
    {
        negative = text.front() == '-';
        text.remove_prefix (1);
    }

    long long value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            break;
        value = std::min (value * 10 + (c - '0'), (long long) std::numeric_limits<int>::max() + 1);
    }

    if (negative)
        value = -value;
    return (int) juce::jlimit ((long long) std::numeric_limits<int>::min(),
                               (long long) std::numeric_limits<int>::max(),
                               value);
}

SavedFields sanitised (SavedFields f) noexcept
{
    const SavedFields defaults;
    auto finiteOr = [] (float v, float fallback) { return std::isfinite (v) ? v : fallback; };

    f.dspVersion = juce::jlimit (1, currentDspVersion, f.dspVersion);
    f.detectHz = finiteOr (f.detectHz, defaults.detectHz);
    f.phasePolarity = f.phasePolarity < 0.0f ? -1.0f : 1.0f;
    f.agRmsDb = finiteOr (f.agRmsDb, defaults.agRmsDb);
    f.agKick = finiteOr (f.agKick, defaults.agKick);
    for (auto& b : f.agBands)
        b = finiteOr (b, 0.0f);
    return f;
}

SavedFields readSavedFields (const juce::XmlElement& root)
{
    SavedFields f;

    auto text = [&root] (const juce::Identifier& name) -> std::optional<std::string>
    {
        if (! root.hasAttribute (name.toString()))
            return {};
        return root.getStringAttribute (name).toStdString();
    };

    // Missing, unparsable and non-finite numbers all take the default.
    auto number = [&text] (const juce::Identifier& name, float fallback)
    {
        const auto t = text (name);
        return t ? readFiniteNumber (*t).value_or (fallback) : fallback;
    };

    // States written before the version existed keep the older behaviour.
    const auto version = text (attr::dspVersion);
    f.dspVersion = juce::jlimit (1, currentDspVersion, version ? readLeadingInt (*version) : 1);

    f.detectHz = number (attr::detectHz, 150.0f);
    f.phasePolarity = number (attr::phasePolarity, 1.0f) < 0.0f ? -1.0f : 1.0f;

    const auto learned = text (attr::agLearned);
    f.agLearned = learned && readLeadingInt (*learned) != 0;

    f.agRmsDb = number (attr::agRmsDb, -100.0f);
    f.agKick = number (attr::agKick, 0.0f);

    // The band list is split on the raw bytes; an unreadable entry reads 0.
    f.agBands.fill (0.0f);
    const auto bands = text (attr::agBands).value_or (std::string());
    std::string_view rest (bands);
    size_t index = 0;
    while (index < f.agBands.size() && ! rest.empty())
    {
        const auto space = rest.find (' ');
        const auto token = rest.substr (0, space);
        rest = space == std::string_view::npos ? std::string_view() : rest.substr (space + 1);

        if (token.empty())
            continue; // runs of spaces separate like one
        f.agBands[index++] = readFiniteNumber (token).value_or (0.0f);
    }

    return sanitised (f);
}

namespace
{
/** Deepest element nesting a state may have. Ours is two levels deep; the
    XML parser recurses per level, so absurd nesting is refused up front. */
constexpr int maxNestingDepth = 64;

/** A quick scan of the nesting depth of XML text. It over-counts rather than
    under-counts, which only matters for documents far deeper than ours. */
bool nestingIsShallow (const char* text, size_t numBytes) noexcept
{
    int depth = 0;
    for (size_t i = 0; i + 1 < numBytes; ++i)
    {
        if (text[i] == '<')
        {
            const char next = text[i + 1];
            if (next == '/')
                --depth;
            else if (next != '?' && next != '!' && ++depth > maxNestingDepth)
                return false;
        }
        else if (text[i] == '/' && text[i + 1] == '>')
        {
            --depth;
        }
    }
    return true;
}

bool stringIsValidUtf8 (const juce::String& s) noexcept { return isValidUtf8 (s.toRawUTF8(), s.getNumBytesAsUTF8()); }

/** Character references such as "&#xD800;" can put text into the parsed
    tree that is not valid UTF-8 even when the block's bytes were. */
bool treeIsValidUtf8 (const juce::XmlElement& e, int depth) noexcept
{
    if (depth > maxNestingDepth)
        return false;

    if (e.isTextElement())
        return stringIsValidUtf8 (e.getText());

    if (! stringIsValidUtf8 (e.getTagName()))
        return false;

    for (int i = 0; i < e.getNumAttributes(); ++i)
        if (! stringIsValidUtf8 (e.getAttributeName (i)) || ! stringIsValidUtf8 (e.getAttributeValue (i)))
            return false;

    for (auto* child : e.getChildIterator())
        if (! treeIsValidUtf8 (*child, depth + 1))
            return false;

    return true;
}
} // namespace

std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, int sizeInBytes)
{
    // The framework's wrapper: magic number, stored length, then the text.
    constexpr uint32_t magic = 0x21324356;
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return {};

    const auto storedLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (storedLength <= 0)
        return {};

    const auto* text = bytes + 8;
    const auto length = (size_t) juce::jmin (storedLength, sizeInBytes - 8);

    // The string classes assume valid UTF-8: one damaged byte must not reach them.
    if (! isValidUtf8 (text, length) || ! nestingIsShallow (text, length))
        return {};

    auto xml = juce::parseXML (juce::String::fromUTF8 (text, (int) length));

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateRootTag) || ! treeIsValidUtf8 (*xml, 0))
        return {};

    return xml;
}
} // namespace zq2
