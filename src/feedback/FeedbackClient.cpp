#include "feedback/FeedbackClient.h"

#include "ZQ2FeedbackSecrets.h" // generated at configure time: scrambled settings
#include "feedback/SystemInfo.h"

#include <juce_cryptography/juce_cryptography.h>
#include <juce_events/juce_events.h>

#include <set>

namespace
{
constexpr const char* feedbackPath = "/v1/zq2/feedback";

/** Live requests, so that the module can stop them before it goes, and so
    that a deletion posted for a request already stopped does nothing. */
struct Registry
{
    juce::CriticalSection lock;
    std::set<FeedbackClient*> live;

    ~Registry() { FeedbackClient::cancelAll(); }
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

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
} // namespace

//==============================================================================
FeedbackClient::Endpoint FeedbackClient::buildEndpoint()
{
    using namespace zq2secrets;
    return { unscramble (serviceHost, sizeof (serviceHost), hostSalt),
             unscramble (signingKey, sizeof (signingKey), keySalt) };
}

juce::String FeedbackClient::makeBody (const juce::String& categoryKey, const juce::String& message)
{
    juce::DynamicObject::Ptr object (new juce::DynamicObject());
    object->setProperty ("category", categoryKey);
    object->setProperty ("message", message);
    addSystemInfo (*object);
    return juce::JSON::toString (juce::var (object.get()));
}

void FeedbackClient::startFeedbackRequest (const juce::String& categoryKey,
                                           const juce::String& message,
                                           Completion completion,
                                           Endpoint endpoint)
{
    auto* client = new FeedbackClient (makeBody (categoryKey, message), std::move (completion), std::move (endpoint));
    {
        const juce::ScopedLock sl (registry().lock);
        registry().live.insert (client);
    }
    client->startThread();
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
    cancelled = true;
    signalThreadShouldExit();
    cancelConnection();
    if (! waitForThreadToExit (1000))
    {
        cancelConnection();
        waitForThreadToExit (500);
    }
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

//==============================================================================
void FeedbackClient::run()
{
    // The build's settings are unscrambled here, on this thread, only now.
    const auto ep = endpoint.host.isNotEmpty() ? endpoint : buildEndpoint();

    const auto url = juce::URL ("https://" + ep.host + feedbackPath)
                         .withPOSTData (juce::MemoryBlock (body.toRawUTF8(), body.getNumBytesAsUTF8()));
    auto stream = std::make_unique<juce::WebInputStream> (url, true);
    stream->withExtraHeaders ("Content-Type: application/json");
    {
        const juce::ScopedLock sl (connectionLock);
        connection = stream.get();
    }

    // A failed connection or TLS handshake leaves no HTTP status.
    const bool opened = stream->connect (nullptr) && stream->getStatusCode() != 0;
    auto forget = [this]
    {
        const juce::ScopedLock sl (connectionLock);
        connection = nullptr;
    };

    if (threadShouldExit() || cancelled)
    {
        forget();
        finishWithoutResult();
        return;
    }

    if (! opened)
    {
        forget();
        deliver ({ false, "network_unreachable" });
        return;
    }

    const auto text = stream->readEntireStreamAsString();
    forget();
    if (threadShouldExit() || cancelled)
    {
        finishWithoutResult();
        return;
    }

    // The body alone decides; the HTTP status is not consulted.
    const auto reply = juce::JSON::parse (text);
    if (! reply.isObject())
        deliver ({ false, "bad_response" });
    else if (! verifyReply (reply, ep.signingKey))
        deliver ({ false, "bad_signature" });
    else
    {
        const auto status = reply["status"].toString();
        deliver ({ status == "ok" || status == "success", reply["message"].toString() });
    }
}

void FeedbackClient::deliver (Result result)
{
    juce::MessageManager::callAsync ([this, result] { finish (this, result); });
}

void FeedbackClient::finishWithoutResult()
{
    juce::MessageManager::callAsync ([this] { finish (this, std::nullopt); });
}

void FeedbackClient::finish (FeedbackClient* client, std::optional<Result> result)
{
    {
        const juce::ScopedLock sl (registry().lock);
        if (registry().live.erase (client) == 0)
            return; // already stopped and deleted by cancelAll
    }

    if (result.has_value() && client->completion)
        client->completion (*result);
    delete client;
}

void FeedbackClient::cancelAll()
{
    std::vector<FeedbackClient*> clients;
    {
        const juce::ScopedLock sl (registry().lock);
        clients.assign (registry().live.begin(), registry().live.end());
        registry().live.clear();
    }
    for (auto* c : clients)
        delete c;
}

int FeedbackClient::liveRequests()
{
    const juce::ScopedLock sl (registry().lock);
    return (int) registry().live.size();
}
