// The client's own JSON writer: every text makes valid, strict JSON.

#include "feedback/JsonWriter.h"

#include <gtest/gtest.h>

using namespace zq2::feedback;

TEST (FeedbackBody, StringsAreEscapedForStrictJson)
{
    const std::pair<std::u32string, std::string> cases[] = {
        { U"plain", "\"plain\"" },
        { std::u32string (1, U'\0') + U"\x07\x1f", "\"\\u0000\\u0007\\u001f\"" },
        { U"\n\t\r", "\"\\u000a\\u0009\\u000d\"" },
        { U"\"\\", "\"\\\"\\\\\"" },
        { U"\x7f\u00e4\u20ac", "\"\x7f\xc3\xa4\xe2\x82\xac\"" },
        { U"\U0001F3B8", "\"\xf0\x9f\x8e\xb8\"" },
        { std::u32string (1, (char32_t) 0xd800), "\"\xef\xbf\xbd\"" }, // a lone surrogate
    };
    for (const auto& [text, json] : cases)
    {
        std::string out;
        appendJsonString (out, text);
        EXPECT_EQ (out, json);
    }

    // The framework's parser reads an object back to the same texts.
    const juce::String message = juce::String::charToString (7) + "bell \\ \"q\"";
    juce::NamedValueSet members;
    members.set ("category", "bug");
    members.set ("message", message);
    const auto object = juce::JSON::parse (writeJsonObject (members));
    EXPECT_EQ (object["category"].toString(), "bug");
    EXPECT_EQ (object["message"].toString(), message);
}
