#include "feedback/FeedbackRegistry.h"

#include "feedback/FeedbackClient.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <vector>

FeedbackRegistry& FeedbackRegistry::get()
{
    // Never destroyed: a request's thread may still be running while the
    // process's static objects go (the module stays loaded until the very
    // end), and it reaches the registry when it wakes.
    static auto* const instance = new FeedbackRegistry();
    return *instance;
}

/** Notices the end of the framework's message thread: deleted, with the
    framework's other shutdown objects, just before it goes. */
struct FeedbackRegistry::SessionWatch : public juce::DeletedAtShutdown
{
    ~SessionWatch() override
    {
        auto& r = get();
        const juce::ScopedLock sl (r.lock);
        r.messageSession = 0;
    }
};

void FeedbackRegistry::watchMessageThread()
{
    const juce::ScopedLock sl (lock);
    if (messageSession == 0)
    {
        new SessionWatch(); // owned by the framework's shutdown list
        messageSession = nextSession++;
    }
}

void FeedbackRegistry::reapFinished()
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

void FeedbackRegistry::add (FeedbackClient* client)
{
    const juce::ScopedLock sl (lock);
    live.insert (client);
}

bool FeedbackRegistry::remove (FeedbackClient* client)
{
    const juce::ScopedLock sl (lock);
    return live.erase (client) != 0;
}

bool FeedbackRegistry::contains (FeedbackClient* client)
{
    const juce::ScopedLock sl (lock);
    return live.count (client) != 0;
}

int FeedbackRegistry::liveCount()
{
    const juce::ScopedLock sl (lock);
    return (int) live.size();
}

int FeedbackRegistry::runningCount()
{
    const juce::ScopedLock sl (lock);
    return (int) std::count_if (live.begin(), live.end(), [] (auto* c) { return c->isThreadRunning(); });
}

void FeedbackRegistry::forEachLive (const std::function<void (FeedbackClient&)>& function)
{
    const juce::ScopedLock sl (lock);
    for (auto* c : live)
        function (*c);
}

bool FeedbackRegistry::post (std::function<void()> call, FeedbackClient* endOf)
{
    const juce::ScopedLock sl (lock);
    const bool posted = messageSession != 0 && juce::MessageManager::callAsync (std::move (call));
    if (endOf != nullptr)
        endOf->postedTo = posted ? messageSession : 0;
    return posted;
}
