#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>

/** What a feedback request came to. */
struct FeedbackResult
{
    bool ok = false;
    juce::String message; // the service's message, or a result code
};

namespace zq2::feedback
{
/** How deep a reply's arrays and objects may nest: the framework's parser
    recurses once per level. */
constexpr int maxReplyNesting = 8;

/** The JSON text with each escaped surrogate pair ("\ud83d\ude00", as
    many writers put a character beyond the BMP) written as the UTF-8 of its
    character instead; everything else, lone surrogates included, as it
    was. The framework's parser reads such a pair as two lone halves, which
    are not the text the service signed. */
std::string joinSurrogatePairs (std::string_view json);

/** Checks a parsed reply's signature: HMAC-SHA-256 with the key over
    "status|message|user", as lower- or upper-case hex. */
bool verifyReply (const juce::var& reply, const juce::String& key);

/** What a reply with this HTTP status and body amounts to. Redirects and
    bodies that are not strict UTF-8 or nest deeper than maxReplyNesting are
    bad replies; they are never handed to the JSON parser. */
FeedbackResult judgeReply (int statusCode, const juce::MemoryBlock& body, const juce::String& key);
} // namespace zq2::feedback
