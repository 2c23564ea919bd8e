// Many instances on many threads, as a busy host session runs them: Kick and
// Bass instances change group and role while processing, and a reader polls
// the shared and published values as editors do. Meant to be run under
// ThreadSanitizer as well as in the normal build.

#include "SignalHelpers.h"
#include "TestHelpers.h"

#include <atomic>
#include <cstdlib>
#include <thread>

using namespace zq2test;

namespace
{
// Run length comes from ZQ2_STRESS_SECONDS, with a 0.1 s minimum; text atof cannot parse reads as
// 0 and so becomes 0.1. Without the variable the run lasts 2 s.
double stressSeconds()
{
    if (const char* s = std::getenv ("ZQ2_STRESS_SECONDS"))
        return std::max (0.1, std::atof (s));
    return 2.0;
}
} // namespace

TEST (GroupStress, SixteenInstancesOnSixteenThreads)
{
    constexpr int numThreads = 16;
    constexpr int blockSize = 256;
    const auto duration = std::chrono::duration<double> (stressSeconds());

    std::atomic<bool> stop { false };
    std::atomic<int> ready { 0 };
    std::atomic<long> blocksDone { 0 };
    std::atomic<int> failures { 0 };
    // Keeps the shared object alive after every instance is destroyed, so the final check can
    // still inspect the places.
    auto keepAlive = acquireSharedData(); // the reader below polls it

    // Hosts construct instances on their message thread, then run each on
    // its own audio thread.
    std::vector<std::unique_ptr<ZQ2AudioProcessor>> instances;
    for (int t = 0; t < numThreads; ++t)
        instances.push_back (std::make_unique<ZQ2AudioProcessor>());

    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; ++t)
    {
        threads.emplace_back (
            [&, t]
            {
                auto& p = *instances[(size_t) t];
                // Seeding with t + 1 makes each thread's sequence of parameter changes repeatable
                // and different from the others'.
                juce::Random rng (t + 1);
                // Odd threads are Bass and even are Kick; groups cycle 1 to 4. Learn goes on for
                // threads 1, 5, 9 and 13, all of which are Bass.
                setParam (p, "role", (float) (t % 2));
                setParam (p, "group", (float) (1 + t % 4));
                setParam (p, "dyn_on", 1.0f);
                setParam (p, "dyn_thresh", -40.0f);
                if (t % 4 == 1)
                    setParam (p, "learn", 1.0f);
                prepare (p, 48000.0, blockSize);

                // Sixteen blocks of sine at 50 + 10t Hz, replayed in a loop.
                const auto signal =
                    makeSine (p.getTotalNumInputChannels(), blockSize * 16, 48000.0, 50.0 + 10.0 * t, 0.5f);
                juce::AudioBuffer<float> buffer (p.getTotalNumInputChannels(), blockSize);
                juce::MidiBuffer midi;

                // Counted so the timed run starts only once every thread has prepared.
                ++ready;
                int block = 0;
                while (! stop.load())
                {
                    const int offset = (block % 16) * blockSize;
                    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                        buffer.copyFrom (ch, 0, signal, ch, offset, blockSize);

                    // About one block in 20 changes group and one in 60 changes role, between
                    // blocks on the audio thread.
                    if (rng.nextInt (20) == 0)
                        setParam (p, "group", (float) (1 + rng.nextInt (4)));
                    if (rng.nextInt (60) == 0)
                        setParam (p, "role", (float) rng.nextInt (2));

                    p.processBlock (buffer, midi);
                    if (! allFinite (buffer))
                        ++failures;
                    ++block;
                    ++blocksDone;
                }
            });
    }

    // An editor-like reader polling what the engines publish.
    std::thread reader (
        [&]
        {
            // Summing the reads keeps them from being optimised away. Spectrum is read only for
            // places that are claimed at the time.
            float sink = 0.0f;
            while (! stop.load())
                for (const auto& slot : keepAlive->slots)
                {
                    sink += (float) slot.learnGeneration.load (std::memory_order_relaxed);
                    for (const auto& m : slot.members)
                        sink += m.claimed.load()
                                    ? m.peak.load (std::memory_order_relaxed) + grouplink::latestSpectrum (m, 76)
                                    : 0.0f;
                }
            EXPECT_TRUE (std::isfinite (sink));
        });

    // The clock starts only after all sixteen threads report ready.
    while (ready.load() < numThreads)
        std::this_thread::yield();
    std::this_thread::sleep_for (duration);
    stop = true;

    for (auto& th : threads)
        th.join();
    reader.join();
    // Destroying every instance must give back every place, checked through keepAlive below.
    instances.clear();

    EXPECT_EQ (failures.load(), 0);
    // At least 160 blocks in total, so the run did real work.
    EXPECT_GT (blocksDone.load(), numThreads * 10);

    // Every instance is gone: no place stays claimed.
    for (const auto& slot : keepAlive->slots)
        for (const auto& m : slot.members)
            EXPECT_FALSE (m.claimed.load());
}

// Sixteen threads released together all acquire the object; every one must get the same pointer.
TEST (GroupStress, ConcurrentAcquireGivesOneObject)
{
    constexpr int numThreads = 16;
    std::atomic<bool> go { false };
    std::vector<std::shared_ptr<InterPluginSharedData>> got ((size_t) numThreads);
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back (
            [&, t]
            {
                while (! go.load())
                    std::this_thread::yield();
                got[(size_t) t] = acquireSharedData();
            });

    go = true;
    for (auto& th : threads)
        th.join();

    for (const auto& g : got)
        EXPECT_EQ (g.get(), got.front().get());
}
