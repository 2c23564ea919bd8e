// What a reply comes to: its signature, and which bodies reach the parser.

#include "feedback/Hmac.h"
#include "feedback/ReplyJudge.h"

#include "StandIn.h"

#include <gtest/gtest.h>

using namespace zq2::feedback;
using standin::signingKey;

// A good signature is the HMAC of status, message and user joined by '|'. Hex case does not
// matter. A changed message, an empty or shortened signature, or another key each fail.
TEST (FeedbackSignature, VerificationIgnoresCaseAndNeedsASignature)
{
    // Builds the reply as a parsed object, with the user fixed at u1, so only status, message and
    // signature vary.
    auto reply = [] (const juce::String& status, const juce::String& message, const juce::String& signature)
    {
        juce::DynamicObject::Ptr o (new juce::DynamicObject());
        o->setProperty ("status", status);
        o->setProperty ("message", message);
        o->setProperty ("user", "u1");
        o->setProperty ("signature", signature);
        return juce::var (o.get());
    };
    const auto good = hmacSha256Hex (signingKey, "ok|stored|u1");
    EXPECT_TRUE (verifyReply (reply ("ok", "stored", good), signingKey));
    EXPECT_TRUE (verifyReply (reply ("ok", "stored", good.toUpperCase()), signingKey));
    EXPECT_FALSE (verifyReply (reply ("ok", "stored!", good), signingKey));
    EXPECT_FALSE (verifyReply (reply ("ok", "stored", ""), signingKey));
    EXPECT_FALSE (verifyReply (reply ("ok", "stored", good.dropLastCharacters (1)), signingKey));
    EXPECT_FALSE (verifyReply (reply ("ok", "stored", good), "another key"));
}

TEST (FeedbackReply, OnlyAShallowWellFormedObjectReachesTheParser)
{
    // Signed over the UTF-8 of message and user, which the body writes as
    // the JSON given (Python's json.dumps escapes all but ASCII).
    auto signedReply = [] (const char* messageJson, const char* userJson, const char* message, const char* user)
    {
        const auto signature = hmacSha256Hex (signingKey, "ok|" + juce::String::fromUTF8 (message) + "|" + user);
        return "{\"status\":\"ok\",\"message\":\"" + juce::String (messageJson) + "\",\"user\":\"" + userJson
               + "\",\"signature\":\"" + signature + "\"}";
    };
    const auto signedOk = signedReply ("stored", "u1", "stored", "u1");
    auto bytes = [] (const juce::String& text)
    { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); };

    // The case pairs an HTTP status and the raw body bytes with the expected outcome. The message
    // is the stored text on success or an error code otherwise.
    struct Case
    {
        const char* name;
        int status;
        juce::MemoryBlock body;
        bool ok;
        const char* message;
    };
    // The status alone does not decide: a signed body under 500 is accepted, but a 302 is rejected
    // as bad_response. Bytes that fail the checks, or that do not parse to an object, give
    // bad_response. A parsed object without a valid signature gives bad_signature. The objects
    // case is 20000 × 5 bytes, 100000 in all. The NUL case passes a length of 5, so the bytes
    // after the NUL are judged too. The lone-surrogate reply is signed over other bytes than the
    // judged message, so it ends as bad_signature, not bad_response.
    const Case cases[] = {
        { "signed ok", 200, bytes (signedOk), true, "stored" },
        { "signed ok with an error status", 500, bytes (signedOk), true, "stored" },
        { "a redirect", 302, bytes (signedOk), false, "bad_response" },
        { "100 KB of brackets", 200, bytes (juce::String::repeatedString ("[", 100000)), false, "bad_response" },
        { "100 KB of objects", 200, bytes (juce::String::repeatedString ("{\"a\":", 20000)), false, "bad_response" },
        { "empty", 200, {}, false, "bad_response" },
        { "not JSON", 200, bytes ("thanks"), false, "bad_response" },
        { "an array", 200, bytes ("[1,2]"), false, "bad_response" },
        { "bad UTF-8", 200, juce::MemoryBlock ("{\"a\":\"\xff\"}", 10), false, "bad_response" },
        { "a NUL inside", 200, juce::MemoryBlock ("{}\0{}", 5), false, "bad_response" },
        { "unsigned", 200, bytes ("{\"status\":\"ok\"}"), false, "bad_signature" },
        { "an escaped pair in the message",
          200,
          bytes (signedReply ("stored \\ud83d\\ude00", "u1", "stored \xf0\x9f\x98\x80", "u1")),
          true,
          "stored \xf0\x9f\x98\x80" },
        { "an escaped pair in the user",
          200,
          bytes (signedReply ("stored", "u\\uD83C\\uDFB8", "stored", "u\xf0\x9f\x8e\xb8")),
          true,
          "stored" },
        { "escaped pairs among other escapes",
          200,
          bytes (signedReply ("\\t\\\"\\u00e4\\ud83d\\ude00\\\\\\ud83c\\udfb8\\n",
                              "u1",
                              "\t\"\xc3\xa4\xf0\x9f\x98\x80\\\xf0\x9f\x8e\xb8\n",
                              "u1")),
          true,
          "\t\"\xc3\xa4\xf0\x9f\x98\x80\\\xf0\x9f\x8e\xb8\n" },
        { "a lone high surrogate",
          200,
          bytes (signedReply ("st\\ud83dored", "u1", "st\xef\xbf\xbdored", "u1")),
          false,
          "bad_signature" },
    };
    for (const auto& c : cases)
    {
        // judgeReply takes the status, the body bytes and the key; its message is the decoded
        // message on success or an error code.
        const auto r = judgeReply (c.status, c.body, signingKey);
        EXPECT_EQ (r.ok, c.ok) << c.name;
        EXPECT_EQ (r.message, c.message) << c.name;
    }
}

TEST (FeedbackReply, EscapedSurrogatePairsBecomeTheirCharacters)
{
    const std::pair<std::string, std::string> cases[] = {
        { R"("\ud83d\ude00")", "\"\xf0\x9f\x98\x80\"" },
        { R"("\uD83D\uDE00")", "\"\xf0\x9f\x98\x80\"" },
        { R"("\udbff\udfff\ud800\udc00")", "\"\xf4\x8f\xbf\xbf\xf0\x90\x80\x80\"" }, // the last and first
        { R"("\n\"\u00e4\ud83c\udfb8\\")", "\"\\n\\\"\\u00e4\xf0\x9f\x8e\xb8\\\\\"" },
        // Left as they are:
        { R"("\ud83d")", R"("\ud83d")" },
        { R"("\ud83dx")", R"("\ud83dx")" },
        { R"("\ud83d\u0041")", R"("\ud83d\u0041")" },
        { R"("\ude00\ud83d")", R"("\ude00\ud83d")" },
        { R"("\ud83d\ude0")", R"("\ud83d\ude0")" },
        { R"("\\ud83d\ude00")", R"("\\ud83d\ude00")" }, // a backslash, then text
        { R"("\ud83d\\ude00")", R"("\ud83d\\ude00")" },
        { "\\", "\\" },
    };
    for (const auto& [json, joined] : cases)
        EXPECT_EQ (joinSurrogatePairs (json), joined) << json;
}
