// An instance's lifetime against the threads a host uses.

#include "SignalHelpers.h"
#include "TestHelpers.h"
#include "UiDriver.h" // tools/common: the message loop's own step

#include <thread>

using namespace zq2test;

// Hosts delete an instance from a thread of their own, while the message
// thread may be applying a Learn that just completed: the instance goes
// only after that, and nothing of it is touched afterwards (in the stress binary, so that both sanitizers see it).
TEST (Processor, DeletedFromAHostThreadWhileItsLearnWatchTicks)
{
    for (int round = 0; round < 12; ++round)
    {
        auto p = std::make_unique<ZQ2AudioProcessor>();
        prepare (*p, 48000.0, 512);
        setParam (*p, "learn", 1.0f);
        p->learnCompleted = true; // a completion the watch applies at its next tick

        std::thread host (
            [&p, round]
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (180 + 13 * round));
                p.reset();
            });
        zq2ui::pump (600);
        host.join();
        EXPECT_EQ (p, nullptr);
    }
    zq2ui::pump (50); // the watches' own deletion
}
