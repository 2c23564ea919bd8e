// The group link as real hosts drive it: a Kick and a Bass instance of one
// group run in a fixed order, in an order that changes every block, or on
// threads of their own; either may be bypassed, skipped, re-prepared or
// re-roled for a while; blocks run from 1 sample to 32768 and beyond the
// prepared size. Each kick must duck the bass as deeply as where the Kick
// always runs first (the lockstep reference), and at most one host block
// later. Also built with ThreadSanitizer, with a shorter table.

#include "Material.h"
#include "SignalHelpers.h"
#include "TestHelpers.h"

#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

using namespace zq2test;

namespace
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

enum class Order
{
    kickFirst,
    bassFirst,
    random,
    kickFirstOnce,
    threads
};

enum class Pause
{
    none,
    bassBypassed,
    bassKickAndBack,
    bassReactivated,
    kickBypassed,
    kickSkipped,
    kickReprepared,
    transportStopped
};

struct Scenario
{
    Order order = Order::kickFirst;
    int hostBlock = 512;
    int prepared = 512;
    double rate = 48000.0;
    Pause pause = Pause::none;
    int pauseSamples = 0;
    unsigned seed = 1;
};

const char* name (Order o)
{
    switch (o)
    {
        case Order::kickFirst:
            return "KickFirst";
        case Order::bassFirst:
            return "BassFirst";
        case Order::random:
            return "Random";
        case Order::kickFirstOnce:
            return "KickFirstOnce";
        case Order::threads:
            return "Threads";
    }
    return "";
}

const char* name (Pause p)
{
    switch (p)
    {
        case Pause::none:
            return "";
        case Pause::bassBypassed:
            return "BassBypassed";
        case Pause::bassKickAndBack:
            return "BassToKickAndBack";
        case Pause::bassReactivated:
            return "BassReactivated";
        case Pause::kickBypassed:
            return "KickBypassed";
        case Pause::kickSkipped:
            return "KickSkipped";
        case Pause::kickReprepared:
            return "KickReprepared";
        case Pause::transportStopped:
            return "TransportStopped";
    }
    return "";
}

constexpr int frame = 32;

// How far the measured lateness may stray from the link's own: a ducking
// filter's answer to a change of gain depends a little on the bass's phase
// when the change comes, so the same cut one block later can measure a few
// frames off.
int measureSlack (double rate) { return (int) (rate * 0.0055); }
constexpr int numBeats = 6;

/** Beats far enough apart that one a whole block late is still told apart
    from the next, the first after the first host block (on two threads the
    Kick may take its place while the Bass runs that block). */
int beatPeriod (const Scenario& s) { return (int) (s.rate * std::max (0.6, s.hostBlock / s.rate + 0.5)); }
int firstBeat (const Scenario& s) { return (int) (s.rate * 0.15) + s.hostBlock; }

int lengthOf (const Scenario& s) { return firstBeat (s) + numBeats * beatPeriod (s); }

juce::AudioBuffer<float> kicks (const Scenario& s)
{
    const int n = lengthOf (s), period = beatPeriod (s), first = firstBeat (s);
    juce::AudioBuffer<float> b (2, n);
    b.clear();
    for (int beat = 0; beat < numBeats; ++beat)
    {
        double phase = 0.0;
        for (int i = first + beat * period, k = 0; i < n && k < period; ++i, ++k)
        {
            const double t = k / s.rate;
            phase += material::twoPi * (50.0 + 100.0 * std::exp (-t * 30.0)) / s.rate;
            const float v = 0.8f * (float) (std::exp (-t * 9.0) * std::sin (phase));
            b.setSample (0, i, v);
            b.setSample (1, i, v);
        }
    }
    return b;
}

/** Runs one job at a time on its own thread, as a host's worker does. */
class Worker
{
public:
    Worker() : thread ([this] { loop(); }) {}
    ~Worker()
    {
        {
            std::lock_guard<std::mutex> l (lock);
            quit = true;
        }
        wake.notify_all();
        thread.join();
    }

    void start (std::function<void()> j)
    {
        {
            std::lock_guard<std::mutex> l (lock);
            job = std::move (j);
            pending = true;
        }
        wake.notify_all();
    }

    void wait()
    {
        std::unique_lock<std::mutex> l (lock);
        wake.wait (l, [this] { return ! pending; });
    }

private:
    void loop()
    {
        std::unique_lock<std::mutex> l (lock);
        for (;;)
        {
            wake.wait (l, [this] { return pending || quit; });
            if (quit)
                return;
            l.unlock();
            job();
            l.lock();
            pending = false;
            wake.notify_all();
        }
    }

    std::mutex lock;
    std::condition_variable wake;
    std::function<void()> job;
    bool pending = false, quit = false;
    std::thread thread;
};

constexpr int linkGroup = 3;

void configureBass (ZQ2AudioProcessor& p, int group)
{
    setParam (p, "group", (float) group);
    setParam (p, "dyn_on", 1.0f);
    setParam (p, "dyn_thresh", -30.0f);
    setParam (p, "sc_ratio", 6.0f);
}

/** The bass's output with a linked Kick driven as the scenario says. */
juce::AudioBuffer<float>
    renderLinked (const Scenario& s, const juce::AudioBuffer<float>& bassIn, const juce::AudioBuffer<float>& kickIn)
{
    ZQ2AudioProcessor kick, bass;
    setParam (kick, "group", (float) linkGroup);
    setParam (kick, "role", 0.0f);
    configureBass (bass, linkGroup);
    prepare (kick, s.rate, s.prepared);
    prepare (bass, s.rate, s.prepared);

    const int length = bassIn.getNumSamples();
    juce::AudioBuffer<float> out (2, length);
    juce::AudioBuffer<float> kickBlock (kick.getTotalNumInputChannels(), s.hostBlock);
    juce::AudioBuffer<float> bassBlock (bass.getTotalNumInputChannels(), s.hostBlock);
    juce::MidiBuffer kickMidi, bassMidi;

    std::mt19937 rng (s.seed);
    std::unique_ptr<Worker> kickThread, bassThread;
    if (s.order == Order::threads)
    {
        kickThread = std::make_unique<Worker>();
        bassThread = std::make_unique<Worker>();
    }

    const int pauseStart = firstBeat (s) + 2 * beatPeriod (s) - (int) (0.1 * s.rate);
    const int pauseEnd = pauseStart + s.pauseSamples;
    bool wasPaused = false;

    for (int start = 0, cycle = 0; start < length; start += s.hostBlock, ++cycle)
    {
        const int n = std::min (s.hostBlock, length - start);
        const bool paused = s.pause != Pause::none && start >= pauseStart && start < pauseEnd;
        const bool pauseBegins = paused && ! wasPaused, pauseEnds = ! paused && wasPaused;
        wasPaused = paused;

        // What the user or the host does at the edges of the pause.
        if (pauseBegins && s.pause == Pause::bassKickAndBack)
            setParam (bass, "role", 0.0f);
        if (pauseEnds && s.pause == Pause::bassKickAndBack)
            setParam (bass, "role", 1.0f);
        if (pauseBegins && s.pause == Pause::bassReactivated)
            bass.releaseResources();
        if (pauseEnds && s.pause == Pause::bassReactivated)
            prepare (bass, s.rate, s.prepared);
        if (pauseBegins && s.pause == Pause::kickReprepared)
            prepare (kick, s.rate, s.prepared);

        const bool kickRuns = ! (paused && (s.pause == Pause::kickSkipped || s.pause == Pause::transportStopped));
        const bool bassRuns = ! (paused && (s.pause == Pause::bassReactivated || s.pause == Pause::transportStopped));
        const bool kickBypassed = paused && s.pause == Pause::kickBypassed;
        const bool bassBypassed = paused && s.pause == Pause::bassBypassed;

        juce::AudioBuffer<float> kb (kickBlock.getArrayOfWritePointers(), kickBlock.getNumChannels(), 0, n);
        juce::AudioBuffer<float> bb (bassBlock.getArrayOfWritePointers(), bassBlock.getNumChannels(), 0, n);
        kb.clear();
        bb.clear();
        for (int ch = 0; ch < 2; ++ch)
        {
            kb.copyFrom (ch, 0, kickIn, ch, start, n);
            bb.copyFrom (ch, 0, bassIn, ch, start, n);
        }

        auto runKick = [&, kickRuns, kickBypassed]
        {
            if (kickRuns)
                kickBypassed ? kick.processBlockBypassed (kb, kickMidi) : kick.processBlock (kb, kickMidi);
        };
        auto runBass = [&, bassRuns, bassBypassed]
        {
            if (bassRuns)
                bassBypassed ? bass.processBlockBypassed (bb, bassMidi) : bass.processBlock (bb, bassMidi);
        };

        switch (s.order)
        {
            case Order::kickFirst:
                runKick();
                runBass();
                break;
            case Order::bassFirst:
                runBass();
                runKick();
                break;
            case Order::random:
                if (rng() % 2 == 0)
                {
                    runKick();
                    runBass();
                }
                else
                {
                    runBass();
                    runKick();
                }
                break;
            case Order::kickFirstOnce:
                if (cycle == 0)
                    runKick();
                runBass();
                if (cycle != 0)
                    runKick();
                break;
            case Order::threads:
            {
                // Each worker sometimes starts late, so either may run first
                // or both at once.
                const unsigned delays = rng();
                auto late = [] (unsigned d)
                {
                    for (unsigned i = 0; i < d % 4; ++i)
                        std::this_thread::yield();
                };
                kickThread->start (
                    [&, delays]
                    {
                        late (delays);
                        runKick();
                    });
                bassThread->start (
                    [&, delays]
                    {
                        late (delays >> 2);
                        runBass();
                    });
                kickThread->wait();
                bassThread->wait();
                break;
            }
        }

        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, start, bb, ch, 0, n);
    }
    return out;
}

/** The bass: 60 Hz and its octave, steady, so that the cut at any moment
    depends only on the kick and a late cut is the same cut moved in time.
    60 Hz has a whole number of samples per period at every rate tested. */
constexpr double bassHz = 60.0;

/** Per 32-sample frame, how much of the undisturbed bass's level the output
    has lost: from the mean squares over the last period of the bass, which
    do not ripple with its phase. */
std::vector<float>
    cutByFrame (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& undisturbed, double rate)
{
    const int period = (int) std::lround (rate / bassHz);
    std::vector<float> c ((size_t) (out.getNumSamples() / frame), 0.0f);
    double sumOut = 0.0, sumBass = 0.0;
    for (int i = 0; i < (int) c.size() * frame; ++i)
    {
        const double o = out.getSample (0, i), u = undisturbed.getSample (0, i);
        sumOut += o * o;
        sumBass += u * u;
        if (i >= period)
        {
            const double oo = out.getSample (0, i - period), uu = undisturbed.getSample (0, i - period);
            sumOut -= oo * oo;
            sumBass -= uu * uu;
        }
        if ((i + 1) % frame == 0 && sumBass > 1.0e-9)
            c[(size_t) (i / frame)] = (float) std::max (0.0, 1.0 - std::sqrt (std::max (0.0, sumOut) / sumBass));
    }
    return c;
}

struct BeatResult
{
    int checked = 0, ducked = 0;
    double weakest = 1.0e9; // the smallest depth against the reference's
    double smallest = 1.0e9; // the smallest cut over the beat against the reference's
    int latest = 0; // samples, the latest onset against the reference's
};

/** What the lockstep reference does: the Kick always runs first. */
struct Reference
{
    explicit Reference (const Scenario& s)
    {
        bassIn = juce::AudioBuffer<float> (2, lengthOf (s));
        for (int i = 0; i < bassIn.getNumSamples(); ++i)
        {
            const double t = i / s.rate;
            const float v = (float) (0.35 * std::sin (material::twoPi * bassHz * t)
                                     + 0.15 * std::sin (material::twoPi * 2.0 * bassHz * t));
            bassIn.setSample (0, i, v);
            bassIn.setSample (1, i, v);
        }
        kickIn = kicks (s);
        Scenario lockstep = s;
        lockstep.order = Order::kickFirst;
        lockstep.pause = Pause::none;
        lockstep.hostBlock = lockstep.prepared = 512;
        output = renderLinked (lockstep, bassIn, kickIn);

        // The same bass in a group without a Kick.
        ZQ2AudioProcessor alone;
        configureBass (alone, 1);
        prepare (alone, s.rate, 512);
        undisturbed = zq2test::render (alone, bassIn, 512);
        cut = cutByFrame (output, undisturbed, s.rate);
    }

    juce::AudioBuffer<float> bassIn, kickIn, output, undisturbed;
    std::vector<float> cut;
};

BeatResult compareBeats (const Scenario& s,
                         const Reference& ref,
                         const juce::AudioBuffer<float>& out,
                         int excludeFrom,
                         int excludeTo)
{
    const auto cut = cutByFrame (out, ref.undisturbed, s.rate);
    const int period = beatPeriod (s), first = firstBeat (s);
    BeatResult r;

    for (int beat = 0; beat < numBeats; ++beat)
    {
        const int from = (first + beat * period) / frame, to = std::min ((int) cut.size(), from + period / frame);
        if (first + beat * period < excludeTo && first + (beat + 1) * period > excludeFrom)
            continue;

        float depth = 0.0f;
        double area = 0.0;
        for (int f = from; f < to; ++f)
        {
            depth = std::max (depth, ref.cut[(size_t) f]);
            area += ref.cut[(size_t) f];
        }
        if (depth < 0.1f)
            continue; // the reference did not duck this beat: nothing to compare

        float got = 0.0f;
        double gotArea = 0.0;
        for (int f = from; f < to; ++f)
        {
            got = std::max (got, cut[(size_t) f]);
            gotArea += cut[(size_t) f];
        }

        // How much later the output's cut follows the reference's: the
        // shift that brings the two closest over the beat.
        const int maxShift = (s.hostBlock + 4 * frame) / frame + 8;
        int bestShift = 0;
        double best = 1.0e300;
        for (int shift = -2; shift <= maxShift; ++shift)
        {
            double d = 0.0;
            for (int f = from; f < to; ++f)
            {
                const int g = f + shift;
                d += std::abs (ref.cut[(size_t) f] - (g >= 0 && g < (int) cut.size() ? cut[(size_t) g] : 0.0f));
            }
            if (d < best)
            {
                best = d;
                bestShift = shift;
            }
        }

        ++r.checked;
        const int lateness = bestShift * frame;
        r.weakest = std::min (r.weakest, (double) (got / depth));
        r.smallest = std::min (r.smallest, gotArea / area);
        r.latest = std::max (r.latest, lateness);
        if (got >= 0.8f * depth && gotArea >= 0.8 * area && lateness <= s.hostBlock + measureSlack (s.rate))
            ++r.ducked;
    }
    return r;
}

std::string scenarioName (const Scenario& s)
{
    std::string n = name (s.order);
    n += "_" + std::to_string (s.hostBlock);
    if (s.prepared < s.hostBlock)
        n += "_prepared" + std::to_string (s.prepared);
    n += "_" + std::to_string ((int) s.rate);
    if (s.pause != Pause::none)
        n += std::string ("_") + name (s.pause) + (s.pauseSamples > 0 ? std::to_string (s.pauseSamples) : "");
    if (s.order == Order::random || s.order == Order::threads)
        n += "_seed" + std::to_string (s.seed);
    return n;
}

std::vector<Scenario> scenarios()
{
    std::vector<Scenario> list;
    auto add = [&list] (Scenario s)
    {
        if (s.prepared == 0)
            s.prepared = s.hostBlock;
        list.push_back (s);
    };

    const std::vector<double> rates =
        sanitized ? std::vector<double> { 48000.0 } : std::vector<double> { 44100.0, 48000.0, 96000.0 };
    // Host block and prepared size (smaller: the processor slices).
    const std::vector<std::pair<int, int>> blocks =
        sanitized ? std::vector<std::pair<int, int>> { { 512, 512 }, { 4096, 512 } }
                  : std::vector<std::pair<int, int>> { { 1, 1 },         { 32, 32 },    { 512, 512 },   { 4096, 4096 },
                                                       { 32768, 32768 }, { 4096, 512 }, { 32768, 2048 } };
    const std::vector<Order> orders = sanitized ? std::vector<Order> { Order::threads, Order::random }
                                                : std::vector<Order> { Order::kickFirst,
                                                                       Order::bassFirst,
                                                                       Order::random,
                                                                       Order::kickFirstOnce,
                                                                       Order::threads };

    for (double rate : rates)
        for (const auto& [host, prepared] : blocks)
            for (Order order : orders)
            {
                // Threads in lockstep at one sample per block would only
                // measure the operating system's thread switches.
                if (order == Order::threads && host < 32)
                    continue;
                const int seeds = order == Order::random && ! sanitized ? 2 : 1;
                for (int seed = 1; seed <= seeds; ++seed)
                    add ({ order, host, prepared, rate, Pause::none, 0, (unsigned) seed });
            }

    // Offline renders send blocks far longer than any buffer.
    if (! sanitized)
        for (Order order : { Order::kickFirst, Order::bassFirst, Order::random })
            add ({ order, 131072, 131072, 48000.0, Pause::none, 0, 1 });

    const std::pair<Pause, int> pauses[] = {
        { Pause::bassBypassed, 2048 },    { Pause::bassBypassed, 13000 },    { Pause::bassKickAndBack, 2048 },
        { Pause::bassReactivated, 4096 }, { Pause::kickBypassed, 2048 },     { Pause::kickSkipped, 20795 },
        { Pause::kickReprepared, 1 },     { Pause::transportStopped, 8192 },
    };
    const std::vector<int> pauseBlocks = sanitized ? std::vector<int> { 512 } : std::vector<int> { 512, 4096 };
    for (const auto& [pause, samples] : pauses)
        for (int host : pauseBlocks)
            for (Order order : { Order::kickFirst, Order::random, Order::threads })
                add ({ order, host, host, 48000.0, pause, samples, 3 });
    return list;
}

class GroupTiming : public ::testing::TestWithParam<Scenario>
{
};
} // namespace

TEST_P (GroupTiming, EveryKickDucksTheBassAtMostOneBlockLate)
{
    const auto& s = GetParam();
    const Reference ref (s);
    const auto out = renderLinked (s, ref.bassIn, ref.kickIn);
    ASSERT_TRUE (allFinite (out));

    // Where the Kick always runs first the sound is the reference's exactly,
    // at every block size.
    if (s.order == Order::kickFirst && s.pause == Pause::none)
    {
        float d = 0.0f;
        for (int i = 0; i < out.getNumSamples(); ++i)
            d = std::max (d, std::abs (out.getSample (0, i) - ref.output.getSample (0, i)));
        EXPECT_LE (d, 1.0e-6f) << "lockstep differs from the reference";
    }

    // Beats during a pause (and the block after it) are not judged: a
    // bypassed Bass does not duck, a bypassed Kick publishes silence.
    const int pauseStart = firstBeat (s) + 2 * beatPeriod (s) - (int) (0.1 * s.rate);
    const int excludeTo = s.pause == Pause::none ? 0 : pauseStart + s.pauseSamples + s.hostBlock;
    const auto r = compareBeats (s, ref, out, pauseStart, excludeTo);

    std::printf ("[ timing   ] %-46s beats %d/%d  depth %.2f  cut %.2f  latest %+d samples\n",
                 scenarioName (s).c_str(),
                 r.ducked,
                 r.checked,
                 r.weakest,
                 r.smallest,
                 r.latest);
    EXPECT_GE (r.checked, s.pause == Pause::none ? numBeats : 3);
    EXPECT_EQ (r.ducked, r.checked) << "weakest beat " << r.weakest << " of the reference's depth, " << r.smallest
                                    << " of its cut over the beat, latest " << r.latest
                                    << " samples after the reference (host block " << s.hostBlock << ")";
}

INSTANTIATE_TEST_SUITE_P (HostOrders,
                          GroupTiming,
                          ::testing::ValuesIn (scenarios()),
                          [] (const ::testing::TestParamInfo<Scenario>& info) { return scenarioName (info.param); });
