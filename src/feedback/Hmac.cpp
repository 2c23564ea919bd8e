/*
 * Computes HMAC-SHA-256 by hand on top of the framework's SHA256. The key is hashed if it is
 * longer than the 64-byte block, then zero-padded to the block and XORed with the inner and outer
 * pads. The text is hashed inside and the inner digest outside. Buffers derived from the key are
 * zeroed before returning. sameHexDigest folds the XOR of every byte pair into one value instead
 * of stopping at the first mismatch.
 */
#include "feedback/Hmac.h"

#include <juce_cryptography/juce_cryptography.h>

namespace zq2::feedback
{
juce::String hmacSha256Hex (const juce::String& key, const juce::String& text)
{
    constexpr size_t blockSize = 64;
    juce::MemoryBlock k (key.toRawUTF8(), key.getNumBytesAsUTF8());
    if (k.getSize() > blockSize)
        k = juce::SHA256 (k).getRawData();
    // Passing true zero-fills the added bytes, which is the padding the algorithm requires.
    k.setSize (blockSize, true);

    juce::MemoryBlock inner, outer;
    for (size_t i = 0; i < blockSize; ++i)
    {
        const auto b = static_cast<const juce::uint8*> (k.getData())[i];
        const juce::uint8 in = b ^ 0x36, out = b ^ 0x5c;
        inner.append (&in, 1);
        outer.append (&out, 1);
    }
    inner.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    const auto innerDigest = juce::SHA256 (inner).getRawData();
    outer.append (innerDigest.getData(), innerDigest.getSize());
    const auto hex = juce::SHA256 (outer).toHexString();

    k.fillWith (0);
    inner.fillWith (0);
    outer.fillWith (0);
    return hex;
}

bool sameHexDigest (const juce::String& a, const juce::String& b)
{
    const auto x = a.toLowerCase(), y = b.toLowerCase();
    // Only the length check returns early; equal-length digests are compared over every byte.
    if (x.getNumBytesAsUTF8() != y.getNumBytesAsUTF8())
        return false;

    const auto* p = x.toRawUTF8();
    const auto* q = y.toRawUTF8();
    unsigned difference = 0;
    for (size_t i = 0; i < x.getNumBytesAsUTF8(); ++i)
        difference |= (unsigned) (unsigned char) p[i] ^ (unsigned) (unsigned char) q[i];
    return difference == 0;
}
} // namespace zq2::feedback
