// The registry of live requests outlives everything: a request stuck in the
// network when the process ends still finds it, while the process's static
// objects are destroyed, and ends on its own. Runs in the unload test
// program (also under AddressSanitizer).

#include "feedback/FeedbackClient.h"

#include "ExitWhileStuck.h"
#include "StandIn.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace
{
/** Made before the client's first use, so destroyed after the client's own
    static objects: reports whether the stuck request is still registered
    and running by then, and gives it time to end. */
struct ExitWatch
{
    ~ExitWatch()
    {
        const int runningAtExit = FeedbackClient::runningRequests();
        const auto end = juce::Time::getMillisecondCounter() + 10000;
        while (FeedbackClient::runningRequests() > 0 && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (10);
        std::printf ("running at exit: %d; running after: %d\n", runningAtExit, FeedbackClient::runningRequests());
        std::fflush (stdout);
    }
};
} // namespace

void exitWhileStuck (int port)
{
    // The network library sets itself up first, as in a host that used it
    // before: its own clean-up at exit (OpenSSL's) then comes after the
    // watch, as it would after the plug-in's.
    juce::WebInputStream (juce::URL ("https://localhost/"), true);
    static ExitWatch watch;

    // The deadline comes seconds after the process began to end: its
    // watchdog and the request's thread both wake while it ends.
    FeedbackClient::Limits limits;
    limits.connectTimeoutMs = 5000;
    limits.deadlineMs = 2500;

    juce::initialiseJuce_GUI();
    FeedbackClient::startFeedbackRequest ("bug",
                                          "sent as the process ends",
                                          {},
                                          { "localhost:" + juce::String (port), standin::signingKey, limits });
    juce::Thread::sleep (300); // into the stalled handshake

    // The host's last instance goes, then the process ends.
    juce::shutdownJuce_GUI();
    std::exit (0);
}

TEST (FeedbackRegistry, ARequestStuckAsTheProcessEndsStillFindsItsRegistry)
{
    standin::StandIn network ("tls-stall");
    if (network.port <= 0)
        GTEST_SKIP() << "no stand-in network could be made here";

    juce::ChildProcess child;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    ASSERT_TRUE (child.start (juce::StringArray { self, exitWhileStuckFlag, juce::String (network.port) },
                              juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const bool ended = child.waitForProcessToFinish (30000);
    if (! ended)
        child.kill();
    ASSERT_TRUE (ended) << "the process did not end";

    const auto output = child.readAllProcessOutput();
    EXPECT_EQ (child.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("running at exit: 1;")) << output;
    EXPECT_TRUE (output.contains ("running after: 0")) << output;
}
