// The reply signature's HMAC-SHA-256 and the comparison of digests.

#include "feedback/Hmac.h"

#include "StandIn.h"

#include <gtest/gtest.h>

using namespace zq2::feedback;

TEST (FeedbackSignature, HmacSha256MatchesRfc4231)
{
    // RFC 4231 test case 2.
    EXPECT_EQ (hmacSha256Hex ("Jefe", "what do ya want for nothing?"),
               "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");

    // A key longer than the block is hashed first; a 64-character key is used
    // as it is (values from Python's hmac module).
    EXPECT_EQ (hmacSha256Hex (juce::String::repeatedString ("k", 100), "abc"),
               "b58b2b694fdba0dd76da3ebe99174f728d327560f36ece224e90867972479922");
    EXPECT_EQ (hmacSha256Hex (standin::signingKey, "ok|stored|u1"),
               "edfc3bc315bdada2c2c1ba2d15993a57a47d7bdca39501a0f3b4dbf4fb26e6c9");
}
