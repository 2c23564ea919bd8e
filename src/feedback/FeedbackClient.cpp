#include "feedback/FeedbackClient.h"

#include "ZQ2FeedbackSecrets.h" // generated at configure time: scrambled settings
#include "feedback/FeedbackRegistry.h"
#include "feedback/Hmac.h"
#include "feedback/JsonWriter.h"
#include "feedback/ModulePin.h"
#include "feedback/ReplyChecks.h"
#include "feedback/SystemInfo.h"
#include "feedback/Watchdog.h"

#include <juce_events/juce_events.h>

namespace
{
constexpr const char* feedbackPath = "/v1/zq2/feedback";

/** Undoes the build's masking: one masked byte per character. */
juce::String unscramble (const unsigned char* bytes, size_t size, int salt)
{
    std::string text (size, '\0');
    for (size_t i = 0; i < size; ++i)
    {
        int mask = (((int) i * 151 + salt) ^ 0x5a) & 0xff;
        if (mask == 0)
            mask = 0xa5;
        text[i] = (char) (bytes[i] ^ mask);
    }
    auto result = juce::String::fromUTF8 (text.data(), (int) text.size());
    std::fill (text.begin(), text.end(), '\0');
    return result;
}
} // namespace

//==============================================================================
FeedbackClient::Endpoint FeedbackClient::buildEndpoint()
{
    using namespace zq2secrets;
    Endpoint ep;
    ep.host = unscramble (serviceHost, sizeof (serviceHost), hostSalt);
    ep.signingKey = unscramble (signingKey, sizeof (signingKey), keySalt);
    return ep;
}

juce::String FeedbackClient::makeBody (const juce::String& categoryKey, const juce::String& message)
{
    juce::DynamicObject object;
    object.setProperty ("category", categoryKey);
    object.setProperty ("message", message);
    addSystemInfo (object);
    return zq2::feedback::writeJsonObject (object.getProperties());
}

void FeedbackClient::startFeedbackRequest (const juce::String& categoryKey,
                                           const juce::String& message,
                                           Completion completion,
                                           Endpoint endpoint)
{
    // From now on the module stays loaded while the request runs, however
    // long the network takes, whatever the host unloads.
    pinThisModule();

    auto& r = FeedbackRegistry::get();
    r.watchMessageThread();
    r.reapFinished();

    auto* client = new FeedbackClient (makeBody (categoryKey, message), std::move (completion), std::move (endpoint));
    r.add (client);

    if (! client->startThread())
    {
        // No thread: the request ends at once, as a failed connection.
        client->post (Result { false, "network_unreachable" });
    }
}

FeedbackClient::FeedbackClient (juce::String requestBody, Completion done, Endpoint ep)
    : juce::Thread ("ZQ2_FeedbackClient")
    , body (std::move (requestBody))
    , completion (std::move (done))
    , endpoint (std::move (ep))
{
}

FeedbackClient::~FeedbackClient()
{
    // Only clients whose thread has posted its end are deleted: this waits
    // for nothing more than the thread's last steps.
    cancelled = true;
    signalThreadShouldExit();
    waitForThreadToExit (-1);
}

void FeedbackClient::cancelConnection()
{
    const juce::ScopedLock sl (connectionLock);
    if (connection != nullptr)
        connection->cancel();
}

juce::String FeedbackClient::describeError (const juce::String& code)
{
    if (code == "network_unreachable")
        return "no connection";
    if (code == "timed_out")
        return "no reply in time";
    if (code == "bad_response")
        return "bad server reply";
    if (code == "bad_signature")
        return "verification failed";
    if (code == "db_error")
        return "server error";
    if (code == "rate_limited")
        return "rate limited, try later";
    if (code.isEmpty())
        return "unknown error";
    return code;
}

//==============================================================================
void FeedbackClient::run()
{
    // The build's settings are unscrambled here, on this thread, only now.
    const auto ep = endpoint.host.isNotEmpty() ? endpoint : buildEndpoint();

    std::optional<Result> result;
    try
    {
        startDeadline (ep.limits.deadlineMs);
        result = perform (ep);
    }
    catch (...)
    {
        // No watchdog thread could be made (or memory ran out): no request.
        result = Result { false, "network_unreachable" };
    }
    endDeadline();

    if (cancelled || threadShouldExit() || (result.has_value() && delivered.exchange (true)))
        result.reset(); // cancelled, or the deadline's result went out already
    post (std::move (result));
}

void FeedbackClient::startDeadline (int ms)
{
    // Past the deadline the connection is cancelled, wherever it waits. At
    // the deadline the user hears at once, even where the network stack is
    // slow to give up the blocked call; the thread ends later. A request
    // asked to stop gets there early, without a result.
    auto watchdog = std::make_unique<zq2::feedback::Watchdog> (ms, [this] { deadlineReached(); });
    const juce::ScopedLock sl (deadlineLock);
    deadline = std::move (watchdog);
    if (cancelled)
        deadline->expireNow(); // asked to stop before the watchdog was there
}

void FeedbackClient::deadlineReached()
{
    if (! cancelled && ! threadShouldExit())
    {
        timedOut = true;
        if (! delivered.exchange (true))
            postResultOnly ({ false, "timed_out" });
    }
    cancelConnection();
}

void FeedbackClient::endDeadline()
{
    // Stopped off the lock: this waits for a cancel under way on its thread.
    std::unique_ptr<zq2::feedback::Watchdog> ended;
    {
        const juce::ScopedLock sl (deadlineLock);
        ended = std::move (deadline);
    }
}

std::optional<FeedbackClient::Result> FeedbackClient::perform (const Endpoint& ep)
{
    const auto url = juce::URL ("https://" + ep.host + feedbackPath)
                         .withPOSTData (juce::MemoryBlock (body.toRawUTF8(), body.getNumBytesAsUTF8()));
    auto stream = std::make_unique<juce::WebInputStream> (url, true);
    stream->withExtraHeaders ("Content-Type: application/json")
        .withConnectionTimeout (juce::jmax (1, ep.limits.connectTimeoutMs))
        .withNumRedirectsToFollow (0);
    {
        const juce::ScopedLock sl (connectionLock);
        connection = stream.get();
    }

    auto forget = [this]
    {
        const juce::ScopedLock sl (connectionLock);
        connection = nullptr;
    };
    auto stopped = [this] { return cancelled || timedOut || threadShouldExit(); };
    auto whyStopped = [this]() -> std::optional<Result>
    {
        if (cancelled || threadShouldExit())
            return std::nullopt;
        return Result { false, "timed_out" };
    };

    // A failed connection or TLS handshake leaves no HTTP status.
    const bool opened = ! stopped() && stream->connect (nullptr) && stream->getStatusCode() != 0;
    if (stopped())
    {
        forget();
        return whyStopped();
    }
    if (! opened)
    {
        forget();
        return Result { false, "network_unreachable" };
    }

    // A declared length beyond the limit is refused before reading. The
    // header is read as text too: WinINet's number is only 32 bits wide.
    const int status = stream->getStatusCode();
    const auto limit = (size_t) juce::jmax (0, ep.limits.maxReplyBytes);
    const auto declared = stream->getResponseHeaders()["Content-Length"].trim();
    const bool declaredTooLong = declared.length() > 12 || declared.getLargeIntValue() > (juce::int64) limit
                                 || stream->getTotalLength() > (juce::int64) limit;
    if ((status >= 300 && status < 400) || declaredTooLong)
    {
        forget();
        return Result { false, "bad_response" };
    }

    // Read in small pieces up to the limit; never sized from the headers.
    juce::MemoryBlock reply;
    bool tooLarge = false;
    char chunk[2048];
    while (! stopped())
    {
        const int n = stream->read (chunk, (int) sizeof (chunk));
        if (n <= 0)
            break;
        if (reply.getSize() + (size_t) n > limit)
        {
            tooLarge = true;
            break;
        }
        reply.append (chunk, (size_t) n);
    }
    const bool broken = ! tooLarge && stream->isError();
    forget();

    if (stopped())
        return whyStopped();
    if (tooLarge)
        return Result { false, "bad_response" };
    if (broken)
        return Result { false, "network_unreachable" }; // the reply broke off
    return zq2::feedback::judgeReply (status, reply, ep.signingKey);
}

void FeedbackClient::post (std::optional<Result> result)
{
    FeedbackRegistry::get().post ([this, result = std::move (result)] { finish (this, result); }, this);
}

void FeedbackClient::postResultOnly (Result result)
{
    // Delivered ahead of the thread's end, which is posted after it: the
    // client is still registered when this runs.
    FeedbackRegistry::get().post (
        [this, result]
        {
            if (FeedbackRegistry::get().contains (this) && completion)
                completion (result);
        });
}

void FeedbackClient::finish (FeedbackClient* client, std::optional<Result> result)
{
    if (! FeedbackRegistry::get().remove (client))
        return;

    if (result.has_value() && client->completion)
        client->completion (*result);
    delete client;
}

void FeedbackClient::cancelAllRequests()
{
    FeedbackRegistry::get().forEachLive ([] (FeedbackClient& c) { c.stop(); });
}

void FeedbackClient::stop()
{
    cancelled = true;
    signalThreadShouldExit();
    const juce::ScopedLock sl (deadlineLock);
    if (deadline != nullptr)
        deadline->expireNow();
}

int FeedbackClient::liveRequests() { return FeedbackRegistry::get().liveCount(); }

int FeedbackClient::runningRequests() { return FeedbackRegistry::get().runningCount(); }

//==============================================================================
void FeedbackClient::appendJsonString (std::string& out, std::u32string_view text)
{
    zq2::feedback::appendJsonString (out, text);
}

juce::String FeedbackClient::hmacSha256Hex (const juce::String& key, const juce::String& text)
{
    return zq2::feedback::hmacSha256Hex (key, text);
}

bool FeedbackClient::verifyReply (const juce::var& reply, const juce::String& key)
{
    return zq2::feedback::verifyReply (reply, key);
}

FeedbackClient::Result
    FeedbackClient::judgeReply (int statusCode, const juce::MemoryBlock& body, const juce::String& key)
{
    return zq2::feedback::judgeReply (statusCode, body, key);
}

bool FeedbackClient::nestingWithin (const char* text, size_t size, int maxDepth) noexcept
{
    return zq2::feedback::nestingWithin (text, size, maxDepth);
}

bool FeedbackClient::isStrictUtf8 (const char* text, size_t size) noexcept
{
    return zq2::feedback::isStrictUtf8 (text, size);
}
