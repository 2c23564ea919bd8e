#pragma once

#include <juce_core/juce_core.h>

namespace zq2::feedback
{
/** Lower-case hex HMAC-SHA-256 (RFC 2104) of a text's UTF-8 with a key's. */
juce::String hmacSha256Hex (const juce::String& key, const juce::String& text);

/** Compares two hex digests without regard to case, in time independent of
    where they differ. */
bool sameHexDigest (const juce::String& a, const juce::String& b);
} // namespace zq2::feedback
