/*
 * Each watchdog gets one thread that waits until the time passes, expireNow sets early, or the
 * destructor sets stopped. It then calls the function unless it was stopped.
 */
#include "feedback/Watchdog.h"

#include <chrono>

namespace zq2::feedback
{
Watchdog::Watchdog (int ms, std::function<void()> onExpiry)
    : expire (std::move (onExpiry)), thread ([this, ms] { watch (ms); })
{
}

Watchdog::~Watchdog()
{
    {
        const std::lock_guard<std::mutex> guard (mutex);
        stopped = true;
    }
    wake.notify_all();
    thread.join();
}

void Watchdog::expireNow()
{
    {
        const std::lock_guard<std::mutex> guard (mutex);
        early = true;
    }
    wake.notify_all();
}

void Watchdog::watch (int ms)
{
    std::unique_lock<std::mutex> guard (mutex);
    wake.wait_for (guard, std::chrono::milliseconds (ms), [this] { return stopped || early; });
    if (! stopped)
    {
        // Unlocked so that expireNow and the destructor are not blocked while the function runs.
        guard.unlock();
        expire();
    }
}
} // namespace zq2::feedback
