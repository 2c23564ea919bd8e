// The feedback client's limits with the Windows network stack (WinINet), run
// under Wine against stand-in services on loopback that
// run-feedback-under-wine.sh started (their ports come in ZQ2_STANDIN_PORTS
// as "mode:port;..."), trusting only the throwaway test CA.

#include "feedback/FeedbackClient.h"

#include "../feedback/HostileReplies.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
juce::String env (const char* name) { return juce::SystemStats::getEnvironmentVariable (name, {}); }

std::map<juce::String, int> standInPorts()
{
    std::map<juce::String, int> ports;
    for (const auto& entry : juce::StringArray::fromTokens (env ("ZQ2_STANDIN_PORTS"), ";", {}))
        if (entry.contains (":"))
            ports[entry.upToFirstOccurrenceOf (":", false, false)] =
                entry.fromFirstOccurrenceOf (":", false, false).getIntValue();
    return ports;
}

FeedbackClient::Endpoint endpointFor (int port)
{
    return { "localhost:" + juce::String (port), env ("ZQ2_STANDIN_KEY"), hostile::limits() };
}

/** True when a signed reply arrives through the test CA: Wine trusts it. */
bool wineTrustsTheTestCa (const std::map<juce::String, int>& ports)
{
    const auto d = hostile::sendAndCollect (endpointFor (ports.at ("ok")), "from Windows", 20000);
    return d.results.size() == 1 && d.results.front().message != "network_unreachable";
}
} // namespace

TEST (WindowsFeedback, ASignedReplyIsAcceptedThroughTheTestCa)
{
    const auto ports = standInPorts();
    if (ports.empty())
        GTEST_SKIP() << "no stand-in services (run through run-feedback-under-wine.sh)";
    ASSERT_EQ (ports.count ("ok"), 1u);

    const auto d = hostile::sendAndCollect (endpointFor (ports.at ("ok")), "from Windows", 20000);
    ASSERT_EQ (d.results.size(), 1u);
    EXPECT_TRUE (d.results.front().ok) << d.results.front().message;
    EXPECT_EQ (d.results.front().message, "stored");
}

TEST (WindowsFeedback, HostileAndBrokenRepliesEachGiveOneResultInTime)
{
    const auto ports = standInPorts();
    if (ports.empty())
        GTEST_SKIP() << "no stand-in services (run through run-feedback-under-wine.sh)";
    if (! wineTrustsTheTestCa (ports))
        GTEST_SKIP() << "this Wine does not trust the throwaway CA: no TLS to test against";

    for (const auto& c : hostile::cases())
    {
        SCOPED_TRACE (c.mode);
        ASSERT_EQ (ports.count (c.mode), 1u) << "no stand-in in this mode";
        hostile::expectOneTimelyResult (c, endpointFor (ports.at (c.mode)));
    }
}
