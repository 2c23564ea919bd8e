// The message loop as the plug-in builds it, against the threads a host uses.

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#if JUCE_LINUX
#include "core/WakePipe.h"

#include <poll.h>
#include <unistd.h>
#endif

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

#if JUCE_LINUX
// The pipe that wakes the plug-in's idle message thread to stop it: a wake is
// seen by poll, draining leaves it quiet again, and a process the host
// starts does not inherit it.
TEST (MessageLoop, TheWakePipeWakesAPollAndStaysOutOfChildProcesses)
{
    zq2::WakePipe pipe;
    ASSERT_TRUE (pipe.isOpen());
    EXPECT_NE (::fcntl (pipe.readEnd(), F_GETFD) & FD_CLOEXEC, 0);

    pollfd pfd { pipe.readEnd(), POLLIN, 0 };
    EXPECT_EQ (::poll (&pfd, 1, 0), 0);
    for (int i = 0; i < 100; ++i)
        pipe.wake(); // never blocks, however many
    EXPECT_EQ (::poll (&pfd, 1, 0), 1);
    zq2::WakePipe::drain (pipe.readEnd());
    EXPECT_EQ (::poll (&pfd, 1, 0), 0);
}
#endif
