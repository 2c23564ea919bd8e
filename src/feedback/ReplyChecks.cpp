/*
 * Runs two byte-level checks on a reply body before it is parsed. isStrictUtf8 reads the sequence
 * length from each lead byte, then checks and accumulates the continuation bytes. It rejects NUL,
 * stray continuation bytes or leads of five or more bytes, truncation, overlong forms, values
 * above 0x10ffff and surrogates. nestingWithin counts brackets outside strings, tracking escapes
 * so that a quoted bracket or \" is not counted.
 */
#include "feedback/ReplyChecks.h"

namespace zq2::feedback
{
bool isStrictUtf8 (const char* text, size_t size) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (text);
    for (size_t i = 0; i < size;)
    {
        const unsigned c = p[i];
        if (c == 0)
            return false;
        if (c < 0x80)
        {
            ++i;
            continue;
        }

        size_t extra = 0;
        char32_t value = 0, least = 0;
        if ((c & 0xe0) == 0xc0)
            extra = 1, value = c & 0x1f, least = 0x80;
        else if ((c & 0xf0) == 0xe0)
            extra = 2, value = c & 0x0f, least = 0x800;
        else if ((c & 0xf8) == 0xf0)
            extra = 3, value = c & 0x07, least = 0x10000;
        else
            return false;

        // The bytes left must exceed extra: a two-byte lead as the last byte leaves size - i = 1,
        // which is not more than 1, so it fails.
        if (size - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k)
        {
            if ((p[i + k] & 0xc0) != 0x80)
                return false;
            value = (value << 6) | (p[i + k] & 0x3f);
        }
        // least rejects overlong forms: C0 80 decodes to 0, below 0x80, so it is refused.
        if (value < least || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}

bool nestingWithin (const char* text, size_t size, int maxDepth) noexcept
{
    int depth = 0;
    bool inString = false, escaped = false;
    for (size_t i = 0; i < size; ++i)
    {
        const char c = text[i];
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return false;
        }
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    // Unbalanced or unterminated input also passes; only the depth bound is checked.
    return true;
}
} // namespace zq2::feedback
