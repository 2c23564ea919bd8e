#pragma once

#include <atomic>
#include <chrono>

/** A look at the framework's Linux event loop from outside, for tests: each
    registration or removal of a descriptor is reported with how long it
    took, on the thread that made it. In a host, these are the plug-in's
    calls into the host's run loop. Nothing is reported unless a watcher is
    set, and every process (and module) has its own. */
namespace zq2::runloopwatch
{
using Watcher = void (*) (int fd, bool registered, std::chrono::steady_clock::duration took);

inline std::atomic<Watcher> watcher { nullptr };

/** Times one registration or removal, and reports it. */
template <typename Change>
void timed (int fd, bool registered, Change&& change)
{
    const auto start = std::chrono::steady_clock::now();
    change();
    if (auto* w = watcher.load (std::memory_order_acquire))
        w (fd, registered, std::chrono::steady_clock::now() - start);
}
} // namespace zq2::runloopwatch
