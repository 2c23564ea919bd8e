#pragma once

#include "feedback/ReplyJudge.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

/** How long a feedback request may take and how much of a reply is read. */
struct FeedbackLimits
{
    int connectTimeoutMs = 10000; // name look-up, connection and TLS handshake
    int deadlineMs = 20000; // the whole request, reading included
    int maxReplyBytes = 64 * 1024;
};

/** Where feedback requests go and the key replies are signed with. An empty
    endpoint means the one this build was configured with, unscrambled on the
    request's thread only when a request is made. */
struct FeedbackEndpoint
{
    juce::String host; // host name, optionally with ":port"
    juce::String signingKey;
    FeedbackLimits limits {};
};

namespace zq2::feedback
{
class Watchdog;
} // namespace zq2::feedback

/** One feedback request to the maker's service, on a thread of its own. The
    client deletes itself on the message thread when done, after handing its
    result to the completion callback there. Replies are accepted only with a
    valid HMAC-SHA-256 signature. Nothing is logged.

    Whatever the network does, a request ends: the connection has a time-out,
    the whole request a deadline, the reply a size limit, and no redirect is
    followed. While a request runs the module keeps itself loaded, so the
    host never waits for it when the last instance goes. */
class FeedbackClient : private juce::Thread
{
public:
    using Result = FeedbackResult;
    using Completion = std::function<void (const Result&)>;

    using Limits = FeedbackLimits;
    using Endpoint = FeedbackEndpoint;

    /** Starts a request with the category key and message text, adding the
        system information; the caller keeps no pointer. A non-empty endpoint
        replaces the build's (for tests against a stand-in service). */
    static void startFeedbackRequest (const juce::String& categoryKey,
                                      const juce::String& message,
                                      Completion completion,
                                      Endpoint endpoint = {});

    /** The request body: category and message, then the system information,
        as one JSON object that is valid whatever the message holds. */
    static juce::String makeBody (const juce::String& categoryKey, const juce::String& message);

    /** The user-facing text for a result code or a service message. */
    static juce::String describeError (const juce::String& code);

    /** Asks every running request to stop without a result; each is deleted
        on the message thread once its thread has ended. Never waits: the
        connections are cancelled on the requests' own threads. */
    static void cancelAllRequests();

    /** How many requests are alive, and how many of them still run their
        threads (tests). */
    static int liveRequests();
    static int runningRequests();

    /** The endpoint this build was configured with. */
    static Endpoint buildEndpoint();

    // The request's parts, also reachable through the client; each lives in
    // its own unit (Hmac.h, JsonWriter.h, ReplyChecks.h, ReplyJudge.h).
    static void appendJsonString (std::string& out, std::u32string_view text);
    static juce::String hmacSha256Hex (const juce::String& key, const juce::String& text);
    static bool verifyReply (const juce::var& reply, const juce::String& key);
    static Result judgeReply (int statusCode, const juce::MemoryBlock& body, const juce::String& key);
    static bool nestingWithin (const char* text, size_t size, int maxDepth) noexcept;
    static bool isStrictUtf8 (const char* text, size_t size) noexcept;
    static constexpr int maxReplyNesting = zq2::feedback::maxReplyNesting;

    ~FeedbackClient() override;

private:
    FeedbackClient (juce::String body, Completion completion, Endpoint endpoint);

    void run() override;
    void startDeadline (int ms);
    void deadlineReached();
    void endDeadline();
    std::optional<Result> perform (const Endpoint& ep);
    void post (std::optional<Result> result);
    void postResultOnly (Result result);
    void cancelConnection();
    void stop();

    /** Deletes a client on the message thread, if it is still registered. */
    static void finish (FeedbackClient* client, std::optional<Result> result);

    juce::String body;
    std::atomic<bool> cancelled { false };
    std::atomic<bool> timedOut { false };
    std::atomic<bool> delivered { false }; // a result went out: at most one
    Completion completion;
    Endpoint endpoint;
    juce::CriticalSection connectionLock;
    juce::WebInputStream* connection = nullptr;

    // The deadline's watchdog while the thread runs. Stopping a request
    // wakes it early, so that the connection is cancelled on its thread:
    // the network stack's clean-up may wait (libcurl joins a name look-up).
    juce::CriticalSection deadlineLock;
    std::unique_ptr<zq2::feedback::Watchdog> deadline;

    // Under the registry's lock: the message-thread session this client's
    // end was posted to (0: none could take it).
    int postedTo = 0;

    friend class FeedbackRegistry;

    // No leak detector: a client whose end could not be delivered is left to
    // the end of the process on purpose.
    JUCE_DECLARE_NON_COPYABLE (FeedbackClient)
};
