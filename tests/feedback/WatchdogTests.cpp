// The deadline's watchdog: it calls its function once its time has passed,
// on its own thread, unless it is stopped first.

#include "feedback/Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>

using namespace zq2::feedback;
using Clock = std::chrono::steady_clock;

// The promise records when and on which thread the call came. The test waits up to 10 s, then
// checks the call came at least 150 ms after start and not on the test's thread.
TEST (FeedbackWatchdog, CallsOnItsOwnThreadOnceItsTimeHasPassed)
{
    std::promise<std::pair<Clock::time_point, std::thread::id>> called;
    auto call = called.get_future();
    const auto start = Clock::now();
    const Watchdog watchdog (150, [&called] { called.set_value ({ Clock::now(), std::this_thread::get_id() }); });

    ASSERT_EQ (call.wait_for (std::chrono::seconds (10)), std::future_status::ready);
    const auto [when, thread] = call.get();
    EXPECT_GE (when - start, std::chrono::milliseconds (150));
    EXPECT_NE (thread, std::this_thread::get_id());
}

TEST (FeedbackWatchdog, StoppedBeforeItsTimeItNeverCalls)
{
    std::atomic<int> calls { 0 };
    std::optional<Watchdog> watchdog;
    watchdog.emplace (60000, [&calls] { ++calls; });
    const auto start = Clock::now();
    // Resetting destroys the watchdog long before its 60 s. Stopping must neither wait out the
    // time nor call.
    watchdog.reset();
    EXPECT_LT (Clock::now() - start, std::chrono::seconds (5)) << "stopping waits for the time";
    EXPECT_EQ (calls, 0);
}

// expireNow must start the call on the watchdog's thread and return at once. Calling it twice must
// still produce only one call.
TEST (FeedbackWatchdog, ExpiringNowCallsOnceOnItsThreadWithoutWaitingForTheCall)
{
    std::promise<void> release;
    const auto released = release.get_future().share();
    std::promise<std::thread::id> called;
    auto call = called.get_future();
    std::atomic<int> calls { 0 };
    {
        Watchdog watchdog (60000,
                           [&]
                           {
                               // Only the first call sets the promise; a second set_value on a
                               // std::promise would throw.
                               if (calls++ == 0)
                                   called.set_value (std::this_thread::get_id());
                               // The call blocks until released, so an expireNow that waited for
                               // it would break the 1 s check.
                               released.wait_for (std::chrono::seconds (10)); // a slow cancel
                           });
        const auto start = Clock::now();
        watchdog.expireNow();
        watchdog.expireNow();
        EXPECT_LT (Clock::now() - start, std::chrono::seconds (1));

        ASSERT_EQ (call.wait_for (std::chrono::seconds (10)), std::future_status::ready);
        EXPECT_NE (call.get(), std::this_thread::get_id());
        // Releasing the call lets the watchdog's destructor at the scope's end finish.
        release.set_value();
    }
    EXPECT_EQ (calls, 1);
}
