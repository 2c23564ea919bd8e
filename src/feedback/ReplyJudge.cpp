#include "feedback/ReplyJudge.h"

#include "feedback/Hmac.h"
#include "feedback/ReplyChecks.h"

namespace zq2::feedback
{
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
    const auto parsed = juce::JSON::parse (juce::String::fromUTF8 (text, (int) size));
    if (parsed.getDynamicObject() == nullptr)
        return bad;
    if (! verifyReply (parsed, key))
        return { false, "bad_signature" };

    const auto status = parsed["status"].toString();
    return { status == "ok" || status == "success", parsed["message"].toString() };
}
} // namespace zq2::feedback
