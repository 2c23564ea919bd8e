#pragma once

#include <juce_core/juce_core.h>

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

/** Checks a parsed reply's signature: HMAC-SHA-256 with the key over
    "status|message|user", as lower- or upper-case hex. */
bool verifyReply (const juce::var& reply, const juce::String& key);

/** What a reply with this HTTP status and body amounts to. Redirects and
    bodies that are not strict UTF-8 or nest deeper than maxReplyNesting are
    bad replies; they are never handed to the JSON parser. */
FeedbackResult judgeReply (int statusCode, const juce::MemoryBlock& body, const juce::String& key);
} // namespace zq2::feedback
