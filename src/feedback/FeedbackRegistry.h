#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <set>

class FeedbackClient;

/** Live requests, and whether a message thread is there to take their ends.

    A client is deleted on the message thread by the message its thread posts
    last. When the framework's message thread shuts down (the host's last
    instance went) that message may never be delivered; such clients stay
    here until the next request starts, and are deleted then, their threads
    long finished. Nothing ever waits for a running request, and the registry
    is never destroyed: what is left at the end goes with the process. */
class FeedbackRegistry
{
public:
    static FeedbackRegistry& get();

    /** From now until the framework's message thread shuts down, posted
        calls go to it. */
    void watchMessageThread();

    /** Deletes clients whose threads ended with no end message on its way. */
    void reapFinished();

    void add (FeedbackClient* client);

    /** Takes a client off; false when it was not there. */
    bool remove (FeedbackClient* client);

    bool contains (FeedbackClient* client);

    int liveCount();
    int runningCount();

    /** Calls a function for every live client, under the lock: it must not
        wait for anything. */
    void forEachLive (const std::function<void (FeedbackClient&)>& function);

    /** Posts a call to the message thread if one takes calls now. The end
        of a client's thread is posted with the client, which then remembers
        where it went: the message thread cannot go while the lock is held
        with a session open (its end takes the lock first). */
    bool post (std::function<void()> call, FeedbackClient* endOf = nullptr);

private:
    FeedbackRegistry() = default;

    struct SessionWatch;

    juce::CriticalSection lock;
    std::set<FeedbackClient*> live;
    int messageSession = 0; // the message thread that takes posted ends; 0: none
    int nextSession = 1;
};
