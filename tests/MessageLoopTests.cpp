// The message loop as the plug-in builds it, against the threads a host uses.

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>

namespace juce
{
// The framework's own step of the message loop (as a host's event loop runs it).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

#if JUCE_LINUX
// A host's GUI thread registers a descriptor (through its run loop, for a
// VST3 editor) while the plug-in's message thread waits idle for the next
// event: it must not wait for that sleep, which lasts up to two seconds.
TEST (MessageLoop, RegisteringADescriptorNeverWaitsForTheIdleLoop)
{
    std::atomic<bool> waiting { false };
    std::thread idle (
        [&waiting]
        {
            waiting = true;
            juce::dispatchNextMessageOnSystemQueue (false); // sleeps until an event
        });
    while (! waiting)
        std::this_thread::yield();
    std::this_thread::sleep_for (std::chrono::milliseconds (200)); // well inside its wait

    int fds[2];
    ASSERT_EQ (::pipe (fds), 0);
    const auto start = std::chrono::steady_clock::now();
    juce::LinuxEventLoop::registerFdCallback (fds[0], [] (int) {});
    const auto took = std::chrono::steady_clock::now() - start;
    juce::LinuxEventLoop::unregisterFdCallback (fds[0]);

    // A message ends the wait.
    juce::MessageManager::callAsync ([] {});
    idle.join();
    ::close (fds[0]);
    ::close (fds[1]);

    EXPECT_LT (std::chrono::duration_cast<std::chrono::milliseconds> (took).count(), 1000)
        << "the registration waited for the idle loop's sleep";
}
#endif
