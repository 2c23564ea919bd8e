#include "feedback/ReplyJudge.h"

#include "feedback/Hmac.h"
#include "feedback/JsonWriter.h"
#include "feedback/ReplyChecks.h"

namespace zq2::feedback
{
namespace
{
/** The UTF-16 unit of a "\uXXXX" escape at a position, or -1. */
int escapedUnit (std::string_view text, size_t at)
{
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u')
        return -1;

    int unit = 0;
    for (size_t i = at + 2; i < at + 6; ++i)
    {
        const auto digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) text[i]);
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}
} // namespace

std::string joinSurrogatePairs (std::string_view json)
{
    std::string out;
    out.reserve (json.size());
    for (size_t i = 0; i < json.size();)
    {
        if (json[i] != '\\')
        {
            out += json[i++];
            continue;
        }

        const auto high = escapedUnit (json, i), low = escapedUnit (json, i + 6);
        if (high >= 0xd800 && high <= 0xdbff && low >= 0xdc00 && low <= 0xdfff)
        {
            appendUtf8 (out, 0x10000 + ((char32_t) (high - 0xd800) << 10) + (char32_t) (low - 0xdc00));
            i += 12;
        }
        else
        {
            // Any other escape is kept whole: an escaped backslash never
            // starts another.
            out.append (json.substr (i, 2));
            i += 2;
        }
    }
    return out;
}

bool verifyReply (const juce::var& reply, const juce::String& key)
{
    const auto signature = reply["signature"].toString();
    if (signature.isEmpty())
        return false;

    const auto signedText =
        reply["status"].toString() + "|" + reply["message"].toString() + "|" + reply["user"].toString();
    return sameHexDigest (hmacSha256Hex (key, signedText), signature);
}

FeedbackResult judgeReply (int statusCode, const juce::MemoryBlock& reply, const juce::String& key)
{
    const FeedbackResult bad { false, "bad_response" };

    // A redirect is never followed, and its body is not the service's word.
    if (statusCode >= 300 && statusCode < 400)
        return bad;

    // Only a well-formed, shallow text reaches the parser.
    const auto* text = static_cast<const char*> (reply.getData());
    const auto size = reply.getSize();
    if (size == 0 || ! isStrictUtf8 (text, size) || ! nestingWithin (text, size, maxReplyNesting))
        return bad;

    // The body alone decides; other HTTP statuses are not consulted.
    // An object only: the framework's var counts arrays as objects too.
    const auto joined = joinSurrogatePairs ({ text, size });
    const auto parsed = juce::JSON::parse (juce::String::fromUTF8 (joined.data(), (int) joined.size()));
    if (parsed.getDynamicObject() == nullptr)
        return bad;
    if (! verifyReply (parsed, key))
        return { false, "bad_signature" };

    const auto status = parsed["status"].toString();
    return { status == "ok" || status == "success", parsed["message"].toString() };
}
} // namespace zq2::feedback
