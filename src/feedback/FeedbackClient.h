#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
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
    struct Result
    {
        bool ok = false;
        juce::String message; // the service's message, or one of the codes below
    };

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

    /** Appends a JSON string literal for a sequence of code points: quotes,
        backslashes and every control character escaped, lone surrogates
        replaced, everything else written as UTF-8. */
    static void appendJsonString (std::string& out, std::u32string_view text);

    /** The user-facing text for a result code or a service message. */
    static juce::String describeError (const juce::String& code);

    /** Lower-case hex HMAC-SHA-256 (RFC 2104) of a text with a key. */
    static juce::String hmacSha256Hex (const juce::String& key, const juce::String& text);

    /** Checks a parsed reply's signature against the key. */
    static bool verifyReply (const juce::var& reply, const juce::String& key);

    /** What a reply with this HTTP status and body amounts to. Redirects and
        bodies that are not strict UTF-8 or nest deeper than a few levels are
        bad replies; they are never handed to the JSON parser. */
    static Result judgeReply (int statusCode, const juce::MemoryBlock& body, const juce::String& key);

    /** True when the JSON text's arrays and objects nest no deeper than
        maxDepth (strings are skipped). A cheap scan, without recursion. */
    static bool nestingWithin (const char* text, size_t size, int maxDepth) noexcept;

    /** True for well-formed UTF-8 without NUL, overlong forms or surrogates. */
    static bool isStrictUtf8 (const char* text, size_t size) noexcept;

    static constexpr int maxReplyNesting = 8;

    /** Asks every running request to stop without a result; each is deleted
        on the message thread once its thread has ended. Never waits. */
    static void cancelAllRequests();

    /** How many requests are alive, and how many of them still run their
        threads (tests). */
    static int liveRequests();
    static int runningRequests();

    /** The endpoint this build was configured with. */
    static Endpoint buildEndpoint();

    ~FeedbackClient() override;

private:
    FeedbackClient (juce::String body, Completion completion, Endpoint endpoint);

    void run() override;
    std::optional<Result> perform (const Endpoint& ep);
    void post (std::optional<Result> result);
    void postResultOnly (Result result);
    void cancelConnection();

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

    // Under the registry's lock: the message-thread session this client's
    // end was posted to (0: none could take it).
    int postedTo = 0;

    friend struct FeedbackRegistry;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FeedbackClient)
};
