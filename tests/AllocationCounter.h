#pragma once

#include <cstddef>

/** Counts heap allocations and mutex locks made on the calling thread while armed. The
    counting operator new/delete live in AllocationCounter.cpp. */
namespace alloccount
{
void arm() noexcept;
/** Disarms and returns how many allocations or frees happened while armed. */
std::size_t disarm() noexcept;

/** How many mutex locks (or tries) the calling thread made while last armed. */
std::size_t locksWhileArmed() noexcept;

/** How many writes to a file descriptor (a message posted to the framework's
    queue is one) the calling thread made while last armed. */
std::size_t writesWhileArmed() noexcept;

} // namespace alloccount
