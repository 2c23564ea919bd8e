#include "feedback/FeedbackClient.h"

#include "ZQ2FeedbackSecrets.h" // generated at configure time: scrambled settings
#include "feedback/SystemInfo.h"

#include <juce_cryptography/juce_cryptography.h>
#include <juce_events/juce_events.h>

#include "feedback/ModulePin.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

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

/** Compares two hex digests without regard to case, in time independent of
    where they differ. */
bool sameDigest (const juce::String& a, const juce::String& b)
{
    const auto x = a.toLowerCase(), y = b.toLowerCase();
    if (x.getNumBytesAsUTF8() != y.getNumBytesAsUTF8())
        return false;

    const auto* p = x.toRawUTF8();
    const auto* q = y.toRawUTF8();
    unsigned difference = 0;
    for (size_t i = 0; i < x.getNumBytesAsUTF8(); ++i)
        difference |= (unsigned) (unsigned char) p[i] ^ (unsigned) (unsigned char) q[i];
    return difference == 0;
}
/** Calls a function once a time has passed, unless it is stopped first (its
    destructor stops it and waits for it). */
class Watchdog
{
public:
    Watchdog (int ms, std::function<void()> onExpiry)
        : expire (std::move (onExpiry)), thread ([this, ms] { watch (ms); })
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            stopped = true;
        }
        wake.notify_all();
        thread.join();
    }

private:
    void watch (int ms)
    {
        std::unique_lock<std::mutex> guard (mutex);
        if (! wake.wait_for (guard, std::chrono::milliseconds (ms), [this] { return stopped; }))
        {
            guard.unlock();
            expire();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    bool stopped = false;
    std::function<void()> expire;
    std::thread thread;
};

juce::String fromCodePoints (std::string_view utf8) { return juce::String::fromUTF8 (utf8.data(), (int) utf8.size()); }

std::u32string codePointsOf (const juce::String& text)
{
    std::u32string out;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        out.push_back ((char32_t) p.getAndAdvance());
    return out;
}

void appendUtf8 (std::string& out, char32_t c)
{
    if (c < 0x80)
        out += (char) c;
    else if (c < 0x800)
    {
        out += (char) (0xc0 | (c >> 6));
        out += (char) (0x80 | (c & 0x3f));
    }
    else if (c < 0x10000)
    {
        out += (char) (0xe0 | (c >> 12));
        out += (char) (0x80 | ((c >> 6) & 0x3f));
        out += (char) (0x80 | (c & 0x3f));
    }
    else
    {
        out += (char) (0xf0 | (c >> 18));
        out += (char) (0x80 | ((c >> 12) & 0x3f));
        out += (char) (0x80 | ((c >> 6) & 0x3f));
        out += (char) (0x80 | (c & 0x3f));
    }
}
} // namespace

//==============================================================================
/** Live requests, and whether a message thread is there to take their ends.

    A client is deleted on the message thread by the message its thread posts
    last. When the framework's message thread shuts down (the host's last
    instance went) that message may never be delivered; such clients stay
    here until the next request starts or the process ends, and are deleted
    then, their threads long finished. Nothing ever waits for a running
    request. */
struct FeedbackRegistry
{
    juce::CriticalSection lock;
    std::set<FeedbackClient*> live;
    int messageSession = 0; // the message thread that takes posted ends; 0: none
    int nextSession = 1;

    static FeedbackRegistry& get()
    {
        static FeedbackRegistry instance;
        return instance;
    }

    /** Notices the end of the framework's message thread: deleted, with the
        framework's other shutdown objects, just before it goes. */
    struct SessionWatch : public juce::DeletedAtShutdown
    {
        ~SessionWatch() override
        {
            auto& r = get();
            const juce::ScopedLock sl (r.lock);
            r.messageSession = 0;
        }
    };

    void watchMessageThread()
    {
        const juce::ScopedLock sl (lock);
        if (messageSession == 0)
        {
            new SessionWatch(); // owned by the framework's shutdown list
            messageSession = nextSession++;
        }
    }

    /** Deletes clients whose threads ended with no end message on its way. */
    void reapFinished()
    {
        std::vector<FeedbackClient*> ended;
        {
            const juce::ScopedLock sl (lock);
            for (auto it = live.begin(); it != live.end();)
            {
                auto* c = *it;
                if (! c->isThreadRunning() && (c->postedTo == 0 || c->postedTo != messageSession))
                {
                    ended.push_back (c);
                    it = live.erase (it);
                }
                else
                    ++it;
            }
        }
        for (auto* c : ended)
            delete c;
    }

    ~FeedbackRegistry()
    {
        // The process is ending. Clients whose threads are still running are
        // asked to stop and left alone: nothing may be freed under them.
        std::vector<FeedbackClient*> ended;
        {
            const juce::ScopedLock sl (lock);
            for (auto* c : live)
            {
                if (c->isThreadRunning())
                {
                    c->cancelled = true;
                    c->signalThreadShouldExit();
                }
                else
                    ended.push_back (c);
            }
            live.clear();
        }
        for (auto* c : ended)
            delete c;
    }
};

//==============================================================================
FeedbackClient::Endpoint FeedbackClient::buildEndpoint()
{
    using namespace zq2secrets;
    Endpoint ep;
    ep.host = unscramble (serviceHost, sizeof (serviceHost), hostSalt);
    ep.signingKey = unscramble (signingKey, sizeof (signingKey), keySalt);
    return ep;
}

void FeedbackClient::appendJsonString (std::string& out, std::u32string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (auto c : text)
    {
        if (c == U'"')
            out += "\\\"";
        else if (c == U'\\')
            out += "\\\\";
        else if (c < 0x20)
        {
            out += "\\u00";
            out += hex[(c >> 4) & 0xf];
            out += hex[c & 0xf];
        }
        else
        {
            // Lone surrogates and values beyond Unicode cannot be UTF-8.
            if ((c >= 0xd800 && c <= 0xdfff) || c > 0x10ffff)
                c = 0xfffd;
            appendUtf8 (out, c);
        }
    }
    out += '"';
}

juce::String FeedbackClient::makeBody (const juce::String& categoryKey, const juce::String& message)
{
    juce::DynamicObject object;
    object.setProperty ("category", categoryKey);
    object.setProperty ("message", message);
    addSystemInfo (object);

    // Written here rather than by the framework's writer, whose escapes are
    // not all valid JSON (control characters, characters beyond the BMP).
    std::string out = "{\n";
    const auto& members = object.getProperties();
    for (int i = 0; i < members.size(); ++i)
    {
        out += "  ";
        appendJsonString (out, codePointsOf (members.getName (i).toString()));
        out += ": ";
        appendJsonString (out, codePointsOf (members.getValueAt (i).toString()));
        out += i + 1 < members.size() ? ",\n" : "\n";
    }
    out += "}";
    return fromCodePoints (out);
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
    {
        const juce::ScopedLock sl (r.lock);
        r.live.insert (client);
    }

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

juce::String FeedbackClient::hmacSha256Hex (const juce::String& key, const juce::String& text)
{
    constexpr size_t blockSize = 64;
    juce::MemoryBlock k (key.toRawUTF8(), key.getNumBytesAsUTF8());
    if (k.getSize() > blockSize)
        k = juce::SHA256 (k).getRawData();
    k.setSize (blockSize, true);

    juce::MemoryBlock inner, outer;
    for (size_t i = 0; i < blockSize; ++i)
    {
        const auto b = static_cast<const juce::uint8*> (k.getData())[i];
        const juce::uint8 in = b ^ 0x36, out = b ^ 0x5c;
        inner.append (&in, 1);
        outer.append (&out, 1);
    }
    inner.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    const auto innerDigest = juce::SHA256 (inner).getRawData();
    outer.append (innerDigest.getData(), innerDigest.getSize());
    const auto hex = juce::SHA256 (outer).toHexString();

    k.fillWith (0);
    inner.fillWith (0);
    outer.fillWith (0);
    return hex;
}

bool FeedbackClient::verifyReply (const juce::var& reply, const juce::String& key)
{
    const auto signature = reply["signature"].toString();
    if (signature.isEmpty())
        return false;

    const auto signedText =
        reply["status"].toString() + "|" + reply["message"].toString() + "|" + reply["user"].toString();
    return sameDigest (hmacSha256Hex (key, signedText), signature);
}

bool FeedbackClient::nestingWithin (const char* text, size_t size, int maxDepth) noexcept
{
    int depth = 0;
    bool inString = false, escaped = false;
    for (size_t i = 0; i < size; ++i)
    {
        const char c = text[i];
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return false;
        }
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return true;
}

bool FeedbackClient::isStrictUtf8 (const char* text, size_t size) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (text);
    for (size_t i = 0; i < size;)
    {
        const unsigned c = p[i];
        if (c == 0)
            return false;
        if (c < 0x80)
        {
            ++i;
            continue;
        }

        size_t extra = 0;
        char32_t value = 0, least = 0;
        if ((c & 0xe0) == 0xc0)
            extra = 1, value = c & 0x1f, least = 0x80;
        else if ((c & 0xf0) == 0xe0)
            extra = 2, value = c & 0x0f, least = 0x800;
        else if ((c & 0xf8) == 0xf0)
            extra = 3, value = c & 0x07, least = 0x10000;
        else
            return false;

        if (size - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k)
        {
            if ((p[i + k] & 0xc0) != 0x80)
                return false;
            value = (value << 6) | (p[i + k] & 0x3f);
        }
        if (value < least || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}

FeedbackClient::Result
    FeedbackClient::judgeReply (int statusCode, const juce::MemoryBlock& reply, const juce::String& key)
{
    const Result bad { false, "bad_response" };

    // A redirect is never followed, and its body is not the service's word.
    if (statusCode >= 300 && statusCode < 400)
        return bad;

    // Only a well-formed, shallow text reaches the parser: the framework's
    // parser recurses once per level.
    const auto* text = static_cast<const char*> (reply.getData());
    const auto size = reply.getSize();
    if (size == 0 || ! isStrictUtf8 (text, size) || ! nestingWithin (text, size, maxReplyNesting))
        return bad;

    // The body alone decides; other HTTP statuses are not consulted.
    // An object only: the framework's var counts arrays as objects too.
    const auto parsed = juce::JSON::parse (juce::String::fromUTF8 (text, (int) size));
    if (parsed.getDynamicObject() == nullptr)
        return bad;
    if (! verifyReply (parsed, key))
        return { false, "bad_signature" };

    const auto status = parsed["status"].toString();
    return { status == "ok" || status == "success", parsed["message"].toString() };
}

//==============================================================================
void FeedbackClient::run()
{
    // The build's settings are unscrambled here, on this thread, only now.
    const auto ep = endpoint.host.isNotEmpty() ? endpoint : buildEndpoint();

    std::optional<Result> result;
    try
    {
        // Past the deadline the connection is cancelled, wherever it waits.
        // At the deadline the user hears at once, even where the network
        // stack is slow to give up the blocked call; the thread ends later.
        const Watchdog deadline (ep.limits.deadlineMs,
                                 [this]
                                 {
                                     timedOut = true;
                                     if (! cancelled && ! threadShouldExit() && ! delivered.exchange (true))
                                         postResultOnly ({ false, "timed_out" });
                                     cancelConnection();
                                 });
        result = perform (ep);
    }
    catch (...)
    {
        // No watchdog thread could be made (or memory ran out): no request.
        result = Result { false, "network_unreachable" };
    }

    if (cancelled || threadShouldExit() || (result.has_value() && delivered.exchange (true)))
        result.reset(); // cancelled, or the deadline's result went out already
    post (std::move (result));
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
    return judgeReply (status, reply, ep.signingKey);
}

void FeedbackClient::post (std::optional<Result> result)
{
    auto& r = FeedbackRegistry::get();
    const juce::ScopedLock sl (r.lock);

    // The message thread cannot go while the lock is held with a session
    // open (its end takes the lock first).
    postedTo = 0;
    if (r.messageSession != 0
        && juce::MessageManager::callAsync ([this, result = std::move (result)] { finish (this, result); }))
        postedTo = r.messageSession;
}

void FeedbackClient::postResultOnly (Result result)
{
    // Delivered ahead of the thread's end, which is posted after it: the
    // client is still registered when this runs.
    auto& r = FeedbackRegistry::get();
    const juce::ScopedLock sl (r.lock);
    if (r.messageSession != 0)
        juce::MessageManager::callAsync (
            [this, result]
            {
                {
                    auto& reg = FeedbackRegistry::get();
                    const juce::ScopedLock regLock (reg.lock);
                    if (reg.live.count (this) == 0)
                        return;
                }
                if (completion)
                    completion (result);
            });
}

void FeedbackClient::finish (FeedbackClient* client, std::optional<Result> result)
{
    auto& r = FeedbackRegistry::get();
    {
        const juce::ScopedLock sl (r.lock);
        if (r.live.erase (client) == 0)
            return;
    }

    if (result.has_value() && client->completion)
        client->completion (*result);
    delete client;
}

void FeedbackClient::cancelAllRequests()
{
    std::vector<FeedbackClient*> clients;
    {
        auto& r = FeedbackRegistry::get();
        const juce::ScopedLock sl (r.lock);
        clients.assign (r.live.begin(), r.live.end());
        for (auto* c : clients)
        {
            c->cancelled = true;
            c->signalThreadShouldExit();
        }
    }
    // Their ends are posted by their threads: the clients stay valid until
    // the message thread, which this is, deletes them.
    for (auto* c : clients)
        c->cancelConnection();
}

int FeedbackClient::liveRequests()
{
    auto& r = FeedbackRegistry::get();
    const juce::ScopedLock sl (r.lock);
    return (int) r.live.size();
}

int FeedbackClient::runningRequests()
{
    auto& r = FeedbackRegistry::get();
    const juce::ScopedLock sl (r.lock);
    return (int) std::count_if (r.live.begin(), r.live.end(), [] (auto* c) { return c->isThreadRunning(); });
}
