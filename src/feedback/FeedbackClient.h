#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

/** One feedback request to the maker's service, on a thread of its own. The
    client deletes itself on the message thread when done, after handing its
    result to the completion callback there. Replies are accepted only with a
    valid HMAC-SHA-256 signature. Nothing is logged. */
class FeedbackClient : private juce::Thread
{
public:
    struct Result
    {
        bool ok = false;
        juce::String message; // the service's message, or one of the codes below
    };

    using Completion = std::function<void (const Result&)>;

    /** Where requests go and the key replies are signed with. A default
        endpoint is the one this build was configured with, unscrambled on
        the client's thread only when a request is made. */
    struct Endpoint
    {
        juce::String host; // host name, optionally with ":port"
        juce::String signingKey;
    };

    /** Starts a request with the category key and message text, adding the
        system information; the caller keeps no pointer. A non-empty endpoint
        replaces the build's (for tests against a stand-in service). */
    static void startFeedbackRequest (const juce::String& categoryKey,
                                      const juce::String& message,
                                      Completion completion,
                                      Endpoint endpoint = {});

    /** The request body: category and message, then the system information. */
    static juce::String makeBody (const juce::String& categoryKey, const juce::String& message);

    /** The user-facing text for a result code or a service message. */
    static juce::String describeError (const juce::String& code);

    /** Lower-case hex HMAC-SHA-256 (RFC 2104) of a text with a key. */
    static juce::String hmacSha256Hex (const juce::String& key, const juce::String& text);

    /** Checks a parsed reply's signature against the key. */
    static bool verifyReply (const juce::var& reply, const juce::String& key);

    /** Cancels every request still running and waits for their threads (a
        bounded time each), deleting them: for the moment the module is about
        to go, when nothing of it may run any more. */
    static void cancelAll();

    /** How many requests are alive (tests). */
    static int liveRequests();

    /** The endpoint this build was configured with. */
    static Endpoint buildEndpoint();

    ~FeedbackClient() override;

private:
    FeedbackClient (juce::String body, Completion completion, Endpoint endpoint);

    void run() override;
    void deliver (Result result);
    void finishWithoutResult();
    void cancelConnection();

    /** Deletes a client on the message thread, if it is still registered. */
    static void finish (FeedbackClient* client, std::optional<Result> result);

    juce::String body;
    std::atomic<bool> cancelled { false };
    Completion completion;
    Endpoint endpoint;
    juce::CriticalSection connectionLock;
    juce::WebInputStream* connection = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FeedbackClient)
};
