// What a reply comes to: its signature, and which bodies reach the parser.

#include "feedback/Hmac.h"
#include "feedback/ReplyJudge.h"

#include "StandIn.h"

#include <gtest/gtest.h>

using namespace zq2::feedback;
using standin::signingKey;

TEST (FeedbackSignature, VerificationIgnoresCaseAndNeedsASignature)
{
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
    const auto good = hmacSha256Hex (signingKey, "ok|stored|u1");
    const auto signedOk = "{\"status\":\"ok\",\"message\":\"stored\",\"user\":\"u1\",\"signature\":\"" + good + "\"}";
    auto bytes = [] (const juce::String& text)
    { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); };

    struct Case
    {
        const char* name;
        int status;
        juce::MemoryBlock body;
        bool ok;
        const char* message;
    };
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
    };
    for (const auto& c : cases)
    {
        const auto r = judgeReply (c.status, c.body, signingKey);
        EXPECT_EQ (r.ok, c.ok) << c.name;
        EXPECT_EQ (r.message, c.message) << c.name;
    }
}
