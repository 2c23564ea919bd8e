// What a reply's bytes must be before the JSON parser sees them: strict
// UTF-8, and shallow nesting.

#include "feedback/ReplyChecks.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace zq2::feedback;

// Each case pairs raw bytes with whether isStrictUtf8 must accept them; the length comes from
// strlen, so the check works on a byte count.
TEST (FeedbackReply, StrictUtf8)
{
    const std::pair<const char*, bool> cases[] = {
        { "plain", true },
        { "\xc3\xa4", true },
        { "\xf0\x9f\x8e\xb8", true },
        { "\xc3", false },
        { "\xc0\xaf", false },
        { "\xed\xa0\x80", false }, // truncated, overlong, surrogate
        { "\xf4\x90\x80\x80", false },
        { "\x80", false },
        { "\xff", false },
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ (isStrictUtf8 (text, std::strlen (text)), valid) << text;
}

TEST (FeedbackReply, BracketsInsideStringsAreNoNesting)
{
    // Nesting is counted only outside JSON strings: 1000 opening brackets inside a string value
    // leave the depth at the object's 1, within a limit of 2.
    const juce::String inString = "{\"a\":\"" + juce::String::repeatedString ("[", 1000) + "\"}";
    EXPECT_TRUE (nestingWithin (inString.toRawUTF8(), inString.getNumBytesAsUTF8(), 2));
    // The escaped quote must not end the string, or the three brackets after it would count and
    // exceed a limit of 1.
    const juce::String escaped = "{\"a\":\"\\\"[[[\"}";
    EXPECT_TRUE (nestingWithin (escaped.toRawUTF8(), escaped.getNumBytesAsUTF8(), 1));
    // Outside any string, three opening brackets exceed a limit of 2 even with nothing closing
    // them.
    EXPECT_FALSE (nestingWithin ("[[[", 3, 2));
}
