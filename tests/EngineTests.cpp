/*
 * Tests latency reporting, bypass, the Bass and Kick signal chains, and real-time behaviour.
 * Processors are configured with setParam, prepared through the test helpers, and fed sines, noise
 * or impulses with render or direct processBlock calls. Outputs are checked against the input
 * shifted by getLatencySamples, against a reference run, or for finite values. The RealTime suite
 * arms the allocation counter around each block, so any heap allocation made while processing
 * fails that block. Mutex locks are summed and must total zero. RealTimeCounter checks that the
 * counter itself sees both kinds.
 */
#include "AllocationCounter.h"
#include "SignalHelpers.h"
#include "TestHelpers.h"

using namespace zq2test;

namespace
{
// Counts only notifications that have latencyChanged set; other processor changes are ignored.
struct LatencyListener : juce::AudioProcessorListener
{
    int latencyChanges = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++latencyChanges;
    }
};

/** A neutral Bass chain: only the oversampling remains. */
void makeNeutral (ZQ2AudioProcessor& p)
{
    setParam (p, "tp_safe", 0.0f);
    setParam (p, "gravity", 0.0f);
    setParam (p, "hpf_on", 0.0f);
}
} // namespace

TEST (Latency, ReportedByRoleWithOneNotificationPerSwitch)
{
    ZQ2AudioProcessor p;
    prepare (p, 48000.0, 512);
    // In its default Bass role the processor reports exactly the oversampling latency.
    const int osLatency = p.getEngine().getOversamplingLatency();
    EXPECT_GT (osLatency, 0);
    EXPECT_EQ (p.getLatencySamples(), osLatency);

    LatencyListener listener;
    p.addListener (&listener);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    buffer.clear();
    p.processBlock (buffer, midi);
    // A block with no role change must send no latency notification.
    EXPECT_EQ (listener.latencyChanges, 0);

    // The new latency is checked after processing, not right after setParam. The second block
    // shows that a single switch notifies only once.
    setParam (p, "role", 0.0f);
    p.processBlock (buffer, midi);
    p.processBlock (buffer, midi);
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_EQ (listener.latencyChanges, 1);

    setParam (p, "role", 1.0f);
    p.processBlock (buffer, midi);
    p.processBlock (buffer, midi);
    EXPECT_EQ (p.getLatencySamples(), osLatency);
    EXPECT_EQ (listener.latencyChanges, 2);

    p.removeListener (&listener);
}

TEST (Latency, KickInstancePreparedReportsNone)
{
    ZQ2AudioProcessor p;
    setParam (p, "role", 0.0f);
    prepare (p, 44100.0, 256);
    EXPECT_EQ (p.getLatencySamples(), 0);
}

TEST (Bypass, DelaysAnImpulseByTheReportedLatency)
{
    for (int role : { 1, 0 })
    {
        SCOPED_TRACE (role == 1 ? "Bass" : "Kick");
        ZQ2AudioProcessor p;
        setParam (p, "role", (float) role);
        prepare (p, 48000.0, 256);
        const int latency = p.getLatencySamples();
        // Bass reports the oversampling delay and Kick reports none. Either way the impulse below
        // must come out unchanged at that delay.
        EXPECT_EQ (latency, role == 1 ? p.getEngine().getOversamplingLatency() : 0);

        juce::AudioBuffer<float> input (2, 1024);
        input.clear();
        input.setSample (0, 0, 1.0f);
        input.setSample (1, 0, -0.5f);

        const auto out = render (p, input, 256, true);
        for (int i = 0; i < 1024; ++i)
        {
            // Each channel's impulse must arrive with its exact value at sample latency, with
            // every other sample exactly zero.
            ASSERT_EQ (out.getSample (0, i), i == latency ? 1.0f : 0.0f) << i;
            ASSERT_EQ (out.getSample (1, i), i == latency ? -0.5f : 0.0f) << i;
        }
    }
}

TEST (BassChain, NeutralSettingsGiveTheInputDelayedByTheLatency)
{
    for (int channels : { 1, 2 })
        for (double sr : { 44100.0, 48000.0, 96000.0, 192000.0 })
        {
            SCOPED_TRACE (juce::String (channels) + " channels at " + juce::String (sr));
            ZQ2AudioProcessor p;
            makeNeutral (p);
            prepare (p, sr, 512, channels);

            const auto input = makeSine (channels, (int) sr / 4, sr, 220.0, 0.5f);
            // Neutral settings at four sample rates, in mono and stereo. Each output channel must
            // match the 220 Hz input within 0.01 once shifted by the reported latency.
            const auto out = render (p, input, 512);
            for (int ch = 0; ch < channels; ++ch)
                EXPECT_LT (maxDelayedDifference (input, out, ch, p.getLatencySamples(), 2048), 0.01f);
        }
}

TEST (KickChain, AudioIsBitIdentical)
{
    for (int channels : { 1, 2 })
    {
        ZQ2AudioProcessor p;
        setParam (p, "role", 0.0f);
        setParam (p, "gravity", 40.0f);
        setParam (p, "hpf_on", 1.0f);
        setParam (p, "volume", 12.0f);
        prepare (p, 48000.0, 512, channels);

        // Noise at level 1.5, above full scale, must pass the Kick chain bit-identical even with
        // gravity, the high-pass and +12 dB volume set.
        const auto input = makeNoise (channels, 48000, 5, 1.5f);
        const auto out = render (p, input, 512);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (ch, i), input.getSample (ch, i));

        // The meter shows the last block's input peak over every channel.
        EXPECT_EQ (p.getEngine().display.peakLevel.load(), input.getMagnitude (47616, 384));
    }
}

TEST (BassChain, BlockSizeDoesNotChangeTheResult)
{
    // The first block ramps from unity to the output level over its own
    // length, so the comparison starts once every run has settled.
    auto renderWith = [] (int prepared, int block, int channels)
    {
        ZQ2AudioProcessor p;
        setParam (p, "gravity", 9.0f);
        setParam (p, "pivot", 140.0f);
        setParam (p, "hpf_on", 1.0f);
        setParam (p, "hpf_freq", 45.0f);
        setParam (p, "volume", -3.0f);
        prepare (p, 48000.0, prepared, channels);
        return render (p, makeNoise (channels, 12000, 11), block);
    };

    for (int channels : { 1, 2 })
    {
        const auto reference = renderWith (512, 512, channels);
        // Each pair is a prepared size and a block size. The last two run blocks longer than
        // prepared: 1000 against 256, and 4096 against 32.
        const std::pair<int, int> cases[] = { { 4096, 1 },    { 4096, 31 },  { 4096, 32 }, { 4096, 33 },
                                              { 4096, 4096 }, { 256, 1000 }, { 32, 4096 } };

        for (const auto& [prepared, block] : cases)
        {
            SCOPED_TRACE (juce::String (channels) + " ch, prepared " + juce::String (prepared) + ", blocks of "
                          + juce::String (block));
            const auto out = renderWith (prepared, block, channels);
            for (int ch = 0; ch < channels; ++ch)
                EXPECT_LT (maxDelayedDifference (reference, out, ch, 0, 8192), 1e-5f);
        }
    }
}

TEST (BassChain, ExtremeSettingsStayFinite)
{
    struct Setting
    {
        const char* what;
        std::vector<std::pair<const char*, float>> values;
    };
    const Setting settings[] = {
        { "all minimum",
          { { "gravity", -50 },
            { "pivot", 20 },
            { "slope", 0.1f },
            { "volume", -24 },
            { "gain", -24 },
            { "autogain", 0 },
            { "hpf_freq", 0 },
            { "hpf_on", 1 },
            { "tp_safe", 0 },
            { "tp_ceiling", -3 } } },
        { "all maximum",
          { { "gravity", 50 },
            { "pivot", 500 },
            { "slope", 2 },
            { "volume", 24 },
            { "gain", 24 },
            { "autogain", 0 },
            { "hpf_freq", 100 },
            { "hpf_on", 1 },
            { "tp_safe", 1 },
            { "tp_ceiling", 0 } } },
        { "max boost, no ceiling",
          { { "gravity", 50 },
            { "pivot", 20 },
            { "slope", 2 },
            { "volume", 24 },
            { "gain", 24 },
            { "autogain", 0 },
            { "tp_safe", 0 } } },
        { "min boost, ceiling",
          { { "gravity", -50 },
            { "pivot", 500 },
            { "slope", 0.1f },
            { "volume", 24 },
            { "autogain", 1 },
            { "tp_safe", 1 },
            { "tp_ceiling", -3 } } },
    };

    for (double sr : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const auto& s : settings)
        {
            SCOPED_TRACE (juce::String (s.what) + " at " + juce::String (sr));
            ZQ2AudioProcessor p;
            for (const auto& [id, v] : s.values)
                setParam (p, id, v);
            prepare (p, sr, 512);

            auto input = makeNoise (2, (int) sr / 2, 21, 4.0f);
            // A 1000x spike on one sample of channel 0, on top of noise at level 4.
            input.setSample (0, 100, 1000.0f); // a wild spike
            const auto out = render (p, input, 512);
            EXPECT_TRUE (allFinite (out));

            if (getParam (p, "tp_safe") > 0.5f)
            {
                // A ceiling of -3 dB is a gain of about 0.708, so the output peak must stay under
                // about 2.12.
                const float ceilingGain = juce::Decibels::decibelsToGain (getParam (p, "tp_ceiling"));
                // Decimation after the soft clip rings a little over the
                // ceiling, but a 1000x spike is held to a few dB.
                EXPECT_LT (out.getMagnitude (0, out.getNumSamples()), ceilingGain * 3.0f);
            }
        }
}

TEST (BassChain, ParametersSweptWhilePlayingStayFinite)
{
    ZQ2AudioProcessor p;
    prepare (p, 44100.0, 128);
    auto input = makeNoise (2, 128, 1, 1.0f);
    juce::MidiBuffer midi;
    juce::Random rng (77);

    for (int block = 0; block < 2000; ++block)
    {
        changeSomeParameters (p, rng, 8);

        auto buffer = input;
        p.processBlock (buffer, midi);
        // ASSERT stops at the first block with a non-finite sample and reports its index.
        ASSERT_TRUE (allFinite (buffer)) << block;
    }
}

TEST (BassChain, LoadedInversePolarityFadesThroughSilence)
{
    ZQ2AudioProcessor p;
    makeNeutral (p);
    prepare (p, 48000.0, 480, 1);

    // A steady level shows the polarity factor itself after the delay.
    juce::AudioBuffer<float> level (1, 48000);
    juce::FloatVectorOperations::fill (level.getWritePointer (0), 0.5f, 48000);
    // One second of a steady 0.5 settles the chain with the default polarity of +1.
    render (p, level, 480); // settle with +1

    // Set directly on the processor, the same way the RealTime test sets agLearned and agRmsDb.
    p.phasePolarity = -1.0f;
    const auto out = render (p, level, 480);
    const float* y = out.getReadPointer (0);

    // The flip starts where the settled run ended, at 0.5. It must fall without rising by more
    // than 1e-4 per sample, come within 0.005 of zero in the first 4800 samples (0.1 s), and read
    // -0.5 by sample 20000.
    EXPECT_NEAR (y[0], 0.5f, 0.01f);
    float closestToZero = 1.0f;
    for (int i = 1; i < 4800; ++i)
    {
        ASSERT_LE (y[i], y[i - 1] + 1e-4f) << i; // glides, never jumps back
        closestToZero = std::min (closestToZero, std::abs (y[i]));
    }
    EXPECT_LT (closestToZero, 0.005f);
    EXPECT_NEAR (y[20000], -0.5f, 0.005f);
}

TEST (BassChain, PublishesPeakAndGravity)
{
    ZQ2AudioProcessor p;
    setParam (p, "gravity", 20.0f);
    prepare (p, 48000.0, 512);

    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    render (p, silence, 512);
    EXPECT_EQ (p.getEngine().display.peakLevel.load(), 0.0f);
    // On silence the peak reads zero, while gravityNow still shows the set value.
    EXPECT_EQ (p.getEngine().display.gravityNow.load(), 20.0f);

    setParam (p, "gravity", -10.0f);
    const auto loud = makeSine (2, 48000, 48000.0, 1000.0, 0.5f);
    render (p, loud, 512);
    // 1 kHz is well above the 100 Hz pivot: the high shelf gives -5 dB.
    EXPECT_NEAR (p.getEngine().display.peakLevel.load(), 0.5f * juce::Decibels::decibelsToGain (-5.0f), 0.01f);
    EXPECT_EQ (p.getEngine().display.gravityNow.load(), -10.0f);
}

namespace
{
// Each value becomes one instance of the RealTime test through INSTANTIATE_TEST_SUITE_P below.
enum class AudioPath
{
    editorClosed,
    editorOpen, // the analyser runs on both signals
    learning, // the analyser's Learn accumulations, then completion
    randomRoleAndLearn,
    linkedToAKick // a Kick of the same group before or after it, either bypassed at times
};

class RealTime : public ::testing::TestWithParam<AudioPath>
{
};
} // namespace

TEST_P (RealTime, ProcessingNeitherAllocatesNorLocks)
{
    const auto path = GetParam();
    ZQ2AudioProcessor p;
    // With the side-chain enabled, the input noise has four channels, so the side-chain is fed as
    // well.
    p.getBus (true, 1)->enable (true);
    prepare (p, 48000.0, 512);
    // Learned auto-gain data is set directly, so the blocks start as if a Learn had already
    // finished.
    p.agLearned = true;
    p.agRmsDb = -20.0f;
    for (auto& b : p.agBands)
        b = 0.5f;
    p.editorOpen = path == AudioPath::editorOpen;

    // The Kick is always prepared, but it only processes on the linkedToAKick path.
    ZQ2AudioProcessor kick;
    setParam (kick, "role", 0.0f);
    setParam (kick, "group", 2.0f);
    setParam (p, "group", 2.0f);
    prepare (kick, 48000.0, 512);
    const bool linked = path == AudioPath::linkedToAKick;

    juce::MidiBuffer midi;
    const auto input = makeNoise (p.getTotalNumInputChannels(), 2048, 4);
    juce::Random rng (8);
    std::size_t locks = 0;

    // Long enough for a Learn to complete (5 s) with blocks averaging 1024.
    for (int block = 0; block < 400; ++block)
    {
        // Parameter changes (role switches included) arrive between blocks.
        changeSomeParameters (p, rng, 4);
        // Random changes may switch role or Learn. Except on randomRoleAndLearn, they are set back
        // to Bass, with Learn on only for the learning path.
        if (path != AudioPath::randomRoleAndLearn)
        {
            setParam (p, "role", 1.0f);
            setParam (p, "learn", path == AudioPath::learning ? 1.0f : 0.0f);
        }

        // The random changes may have moved the Bass's group, so the linked path puts it back in
        // the Kick's group 2.
        if (linked)
            setParam (p, "group", 2.0f);

        auto buffer = input;
        auto kickBuffer = input;
        // Sizes run from 1 to 2048, while the processors were prepared for 512.
        const int size = 1 + rng.nextInt (2048); // includes blocks longer than prepared
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), 0, size);
        juce::AudioBuffer<float> kickView (kickBuffer.getArrayOfWritePointers(), kickBuffer.getNumChannels(), 0, size);
        const bool kickFirst = rng.nextBool();
        auto runKick = [&]
        {
            if (linked)
                block % 7 == 3 ? kick.processBlockBypassed (kickView, midi) : kick.processBlock (kickView, midi);
        };

        // Armed only after the buffer copies and views above, since those allocate. Only the
        // processing calls are counted.
        alloccount::arm();
        if (kickFirst)
            runKick();
        if (block % 5 == 4)
            p.processBlockBypassed (view, midi);
        else
            p.processBlock (view, midi);
        if (! kickFirst)
            runKick();
        const auto allocations = alloccount::disarm();
        // Allocations fail the block they happen in, while locks are summed and checked once all
        // 400 blocks are done.
        locks += alloccount::locksWhileArmed();

        ASSERT_EQ (allocations, 0u) << "block " << block;
    }
    EXPECT_EQ (locks, 0u);
}

INSTANTIATE_TEST_SUITE_P (Paths,
                          RealTime,
                          ::testing::Values (AudioPath::editorClosed,
                                             AudioPath::editorOpen,
                                             AudioPath::learning,
                                             AudioPath::randomRoleAndLearn,
                                             AudioPath::linkedToAKick));

TEST (RealTimeCounter, SeesEveryKindOfAllocationAndLock)
{
    // Guards the test above: the hook must see operator new and malloc alike.
    alloccount::arm();
    static void* volatile sink = nullptr; // escapes, so the pair cannot be elided
    sink = ::operator new (16);
    ::operator delete (sink);
    // A single new and its delete count as two events.
    EXPECT_EQ (alloccount::disarm(), 2u);

    alloccount::arm();
    {
        juce::HeapBlock<float> block (100); // JUCE's own buffers use malloc
        sink = block.get();
    }
    // HeapBlock's allocation and free must count as two as well.
    EXPECT_EQ (alloccount::disarm(), 2u);

    alloccount::arm();
    {
        std::mutex m;
        const std::lock_guard<std::mutex> hold (m);
    }
    // The lock count is read after disarm, since locksWhileArmed reports the last armed period.
    alloccount::disarm();
    EXPECT_EQ (alloccount::locksWhileArmed(), 1u);
}
