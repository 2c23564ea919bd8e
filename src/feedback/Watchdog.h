#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace zq2::feedback
{
/** Calls a function on a thread of its own once a time has passed, unless it
    is stopped first (its destructor stops it and waits for a call under way
    to return). The function is called at most once. */
class Watchdog
{
public:
    Watchdog (int ms, std::function<void()> onExpiry);
    ~Watchdog();

    /** Has the function called now instead of at its time, on the watchdog's
        thread: returns at once, however long the function takes. */
    void expireNow();

private:
    void watch (int ms);

    std::mutex mutex;
    std::condition_variable wake;
    bool stopped = false, early = false;
    std::function<void()> expire;
    std::thread thread;

    Watchdog (const Watchdog&) = delete;
    Watchdog& operator= (const Watchdog&) = delete;
};
} // namespace zq2::feedback
