#pragma once

#include <cstddef>

namespace zq2::feedback
{
/** True for well-formed UTF-8 without NUL, overlong forms or surrogates. */
bool isStrictUtf8 (const char* text, size_t size) noexcept;

/** True when the JSON text's arrays and objects nest no deeper than
    maxDepth (strings are skipped). A cheap scan, without recursion. */
bool nestingWithin (const char* text, size_t size, int maxDepth) noexcept;
} // namespace zq2::feedback
