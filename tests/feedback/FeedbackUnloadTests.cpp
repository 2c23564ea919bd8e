// The host lets go of the plug-in while a feedback request is stuck in the
// network. As a VST3 host does, each case starts the framework's GUI
// support for its instance and shuts it down when the last instance goes;
// the host's thread must get back at once, and the request must end later
// on its own without anything freed under it (this program also runs under
// AddressSanitizer). Run through with-test-ca.sh.

#include "core/ZQ2AudioProcessor.h"
#include "feedback/FeedbackClient.h"

#include "ExitWhileStuck.h"
#include "StandIn.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <memory>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

using namespace standin;

namespace
{
void pump (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

bool waitUntilNoneRuns (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (FeedbackClient::runningRequests() > 0 && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (20);
    return FeedbackClient::runningRequests() == 0;
}
} // namespace

TEST (FeedbackUnload, TheLastInstanceGoesAtOnceWhateverTheNetworkDoes)
{
    FeedbackClient::Limits limits;
    limits.connectTimeoutMs = 3000;
    limits.deadlineMs = 6000;

    struct Case
    {
        const char* name;
        const char* mode;
        juce::StringArray standInArgs;
    };
    const auto dns = env ("ZQ2_TEST_DNS");
    const Case cases[] = {
        { "a name server that never answers", "silent-dns", { "--host", dns, "--port", "53" } },
        { "a TLS handshake that stalls", "tls-stall", {} },
        { "a reply that trickles", "trickle", {} },
    };

    int ran = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const bool dnsCase = juce::String (c.mode) == "silent-dns";
        if (dnsCase && dns.isEmpty())
            continue; // no private resolv.conf here
        StandIn network (c.mode, 0.0, c.standInArgs);
        if (network.port <= 0)
            continue; // no test CA, or port 53 not ours to take
        ++ran;

        auto endpoint = dnsCase ? FeedbackClient::Endpoint { "feedback.zq2-stall.test", signingKey, limits }
                                : network.endpoint (limits);

        // The host's first instance brings up the framework's GUI support.
        juce::initialiseJuce_GUI();
        auto processor = std::make_unique<ZQ2AudioProcessor>();
        processor->getFeedbackSession().send ("bug", "sent while the host closes", endpoint);
        pump (1000);
        ASSERT_EQ (FeedbackClient::runningRequests(), 1) << "the network did not hold the request";

        // The last instance goes, and with it the framework's message thread.
        const auto start = juce::Time::getMillisecondCounter();
        processor.reset();
        juce::shutdownJuce_GUI();
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, 1500u);
        EXPECT_EQ (FeedbackClient::runningRequests(), 1) << "still stuck: nothing waited for it";

        // It ends on its own, with no message thread to take its result.
        EXPECT_TRUE (waitUntilNoneRuns (20000));
    }

    if (ran == 0)
        GTEST_SKIP() << "no stand-in network could be made here (see with-test-ca.sh)";

    // A later session reclaims what the ended requests left.
    juce::initialiseJuce_GUI();
    {
        ZQ2AudioProcessor processor;
        processor.getFeedbackSession().send ("bug", "next session", { "localhost:1", signingKey, limits });
        pump (1500);
    }
    EXPECT_TRUE (waitUntilNoneRuns (5000));
    pump (200);
    EXPECT_EQ (FeedbackClient::liveRequests(), 0);
    juce::shutdownJuce_GUI();
}

TEST (FeedbackUnload, CancellingNeverWaitsForTheNetwork)
{
    const auto dns = env ("ZQ2_TEST_DNS");
    if (dns.isEmpty())
        GTEST_SKIP() << "no private resolv.conf here (see with-test-ca.sh)";
    StandIn nameServer ("silent-dns", 0.0, { "--host", dns, "--port", "53" });
    if (nameServer.port <= 0)
        GTEST_SKIP() << "port 53 not ours to take";

    FeedbackClient::Limits limits;
    limits.connectTimeoutMs = 3000;
    limits.deadlineMs = 6000;

    const juce::ScopedJuceInitialiser_GUI gui;
    auto called = std::make_shared<bool> (false);
    FeedbackClient::startFeedbackRequest ("bug",
                                          "cancelled while the name is looked up",
                                          [called] (const auto&) { *called = true; },
                                          { "feedback.zq2-stall.test", signingKey, limits });
    pump (1000);
    ASSERT_EQ (FeedbackClient::runningRequests(), 1) << "the name server did not hold the request";

    // The network library's clean-up waits for the look-up to give up; the
    // caller (the message thread) must not.
    const auto start = juce::Time::getMillisecondCounter();
    FeedbackClient::cancelAllRequests();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 500u); // asks, never waits

    // It ends on its own, without a result.
    EXPECT_TRUE (waitUntilNoneRuns (20000));
    pump (200);
    EXPECT_EQ (FeedbackClient::liveRequests(), 0);
    EXPECT_FALSE (*called);
}

int main (int argc, char** argv)
{
    if (argc == 3 && juce::String (argv[1]) == exitWhileStuckFlag)
        exitWhileStuck (juce::String (argv[2]).getIntValue());

    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
