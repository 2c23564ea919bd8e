#pragma once

// The hostile and broken replies every build of the feedback client must
// survive, and what each must come to: shared by the Linux test (which
// starts the stand-in per case) and the Windows one run under Wine (which
// is handed the stand-ins' ports).

#include "feedback/FeedbackClient.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace hostile
{
struct Case
{
    const char* mode;
    std::vector<const char*> codes; // any of these
};

inline std::vector<Case> cases()
{
    return {
        { "deep-nesting", { "bad_response" } },
        { "huge-length", { "bad_response" } },
        { "huge-body", { "bad_response" } },
        { "trickle", { "timed_out", "network_unreachable" } },
        { "stall", { "timed_out", "network_unreachable" } },
        { "redirect-http", { "bad_response" } },
        { "redirect-https", { "bad_response" } },
        { "empty-body", { "bad_response" } },
        { "invalid-utf8", { "bad_response" } },
        { "plain-text", { "bad_response" } },
    };
}

/** Short limits, so that the stalls end quickly. */
inline FeedbackClient::Limits limits()
{
    FeedbackClient::Limits l;
    l.connectTimeoutMs = 2000;
    l.deadlineMs = 4000;
    return l;
}

inline void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

/** Every result one request delivered, and when the first arrived. */
struct Delivery
{
    std::vector<FeedbackClient::Result> results;
    juce::uint32 elapsedMs = 0;
};

/** Sends one request, waits for its result on the message thread, then a
    little longer to catch a second one. */
inline Delivery sendAndCollect (const FeedbackClient::Endpoint& endpoint, const juce::String& message, int timeoutMs)
{
    auto results = std::make_shared<std::vector<FeedbackClient::Result>>();
    const auto start = juce::Time::getMillisecondCounter();
    FeedbackClient::startFeedbackRequest (
        "bug",
        message,
        [results] (const auto& r) { results->push_back (r); },
        endpoint);
    Delivery d;
    while (results->empty() && juce::Time::getMillisecondCounter() - start < (juce::uint32) timeoutMs)
        pumpMessages (20);
    d.elapsedMs = juce::Time::getMillisecondCounter() - start;
    pumpMessages (100);
    d.results = *results;
    return d;
}

/** Sends to a stand-in in the case's mode and checks that exactly one
    result came, in time, with one of the case's codes and its own text. */
inline void expectOneTimelyResult (const Case& c, const FeedbackClient::Endpoint& endpoint)
{
    const auto d = sendAndCollect (endpoint, "hostile", endpoint.limits.deadlineMs + 3000);
    ASSERT_EQ (d.results.size(), 1u);
    const auto& r = d.results.front();
    EXPECT_FALSE (r.ok);
    EXPECT_NE (std::find_if (c.codes.begin(), c.codes.end(), [&r] (auto* code) { return r.message == code; }),
               c.codes.end())
        << r.message;
    EXPECT_NE (FeedbackClient::describeError (r.message), r.message) << "a code has its own text";
    EXPECT_LE (d.elapsedMs, (juce::uint32) endpoint.limits.deadlineMs + 1500u);
}
} // namespace hostile
