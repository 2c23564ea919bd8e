// What a musician's session throws at an instance: bad samples, a Kick that
// stops, re-preparation mid-Learn, oversized blocks.

#include "SignalHelpers.h"
#include "TestHelpers.h"

#include "core/GroupLink.h"

using namespace zq2test;

namespace
{
// Shared by every test in this file except where a test prepares at another rate or block size.
constexpr double sr = 48000.0;
constexpr int blockSize = 512;

/** A Kick and a Bass instance of one group, fed a kick tone and a bass tone
    block by block, as a host with both tracks playing would. */
struct KickAndBass
{
    // Parameters are set before prepare. The kick takes role 0, and the bass has ducking on at −30
    // dB; both join the same group, 1 by default.
    KickAndBass (int group = 1)
    {
        setParam (kick, "role", 0.0f);
        setParam (kick, "group", (float) group);
        setParam (bass, "group", (float) group);
        setParam (bass, "dyn_on", 1.0f);
        setParam (bass, "dyn_thresh", -30.0f);
        prepare (kick, sr, blockSize);
        prepare (bass, sr, blockSize);
    }

    // The three ways the kick track can behave while the bass keeps playing.
    enum class KickIs
    {
        playing,
        bypassed,
        notCalled
    };

    void run (double seconds, KickIs kickIs)
    {
        juce::MidiBuffer midi;
        // The block count is truncated: 1.0 s gives 93 blocks (48000/512 = 93.75), and 0.2 s gives
        // 18.
        const int blocks = (int) (seconds * sr / blockSize);
        // position advances on every block, even when the kick is not called, so both tones
        // continue smoothly across calls to run.
        for (int b = 0; b < blocks; ++b, position += blockSize)
        {
            auto k = tone (kick.getTotalNumInputChannels(), 60.0, 0.8f);
            if (kickIs == KickIs::playing)
                kick.processBlock (k, midi);
            else if (kickIs == KickIs::bypassed)
                kick.processBlockBypassed (k, midi);

            auto x = tone (bass.getTotalNumInputChannels(), 68.0, 0.5f);
            bass.processBlock (x, midi);
        }
    }

    float bassBandCutDb (int band) const { return bass.getEngine().display.bandDuckDb[(size_t) band].load(); }

    juce::AudioBuffer<float> tone (int channels, double hz, float amplitude) const
    {
        juce::AudioBuffer<float> b (channels, blockSize);
        b.clear();
        // Only the first two channels get the tone; any further input channels stay silent.
        for (int ch = 0; ch < juce::jmin (2, channels); ++ch)
            for (int i = 0; i < blockSize; ++i)
                b.setSample (ch, i, amplitude * (float) std::sin (6.283185307 * hz * (position + i) / sr));
        return b;
    }

    ZQ2AudioProcessor kick, bass;
    juce::int64 position = 0;
};
} // namespace

//==============================================================================
TEST (KickThatStops, BypassedKickNoLongerDucksItsGroup)
{
    KickAndBass session;
    session.run (1.0, KickAndBass::KickIs::playing);
    // Band 1 is the band the tests read for the kick's ducking of the bass.
    ASSERT_GT (session.bassBandCutDb (1), 10.0f) << "the kick ducks the bass while it plays";

    // A full second of bypassed kick must bring band 1's cut below 0.01 dB.
    session.run (1.0, KickAndBass::KickIs::bypassed);
    EXPECT_LT (session.bassBandCutDb (1), 0.01f);

    // The place is kept, and the kick ducks again as soon as it plays.
    EXPECT_GE (session.kick.getMemberIndex(), 0);
    session.run (0.2, KickAndBass::KickIs::playing);
    EXPECT_GT (session.bassBandCutDb (1), 10.0f);
}

TEST (KickThatStops, KickTheHostStopsCallingFallsSilentAfterOneAndAHalfSeconds)
{
    KickAndBass session;
    session.run (1.0, KickAndBass::KickIs::playing);
    ASSERT_GT (session.bassBandCutDb (1), 10.0f);

    // Its last values stay published, so the bass is still ducked at first...
    session.run (1.0, KickAndBass::KickIs::notCalled);
    EXPECT_GT (session.bassBandCutDb (1), 10.0f);

    // ...until the Kick has been silent for 1.5 s of the Bass's audio.
    session.run (1.0, KickAndBass::KickIs::notCalled);
    EXPECT_LT (session.bassBandCutDb (1), 0.01f);

    session.run (0.2, KickAndBass::KickIs::playing);
    EXPECT_GT (session.bassBandCutDb (1), 10.0f);
}

//==============================================================================
namespace
{
// A named set of parameter values, plus whether the editor counts as open during the run.
struct Stage
{
    const char* name;
    std::vector<std::pair<const char*, float>> settings;
    bool editorOpen = false;
};

enum class Input
{
    main,
    sidechain
};

/** Applies a stage's settings and prepares with the side-chain bus on. */
void setUp (ZQ2AudioProcessor& p, const Stage& stage, int role, int group)
{
    setParam (p, "role", (float) role);
    setParam (p, "group", (float) group);
    for (const auto& [id, value] : stage.settings)
        setParam (p, id, value);
    // editorOpen is set directly, as an open editor would leave it, without creating one.
    p.editorOpen = stage.editorOpen;
    // Enabling input bus 1 adds the side-chain channels that renderWith fills at indices 2 and 3.
    p.getBus (true, 1)->enable (true);
    prepare (p, sr, blockSize);
}

/** Renders a quarter second of bass (and a kick on the side-chain) with the
    given settings; one sample of one input is replaced by `bad` when asked. */
juce::AudioBuffer<float>
    renderWith (const Stage& stage, int role, Input input, int position, float bad, ZQ2AudioProcessor& p)
{
    setUp (p, stage, role, 3);

    // 24 blocks of 512 is 12288 samples, about 0.256 s.
    const int total = 24 * blockSize;
    const auto bassTone = makeSine (2, total, sr, 55.0, 0.5f);
    const auto kickTone = makeSine (2, total, sr, 70.0, 0.7f);

    juce::AudioBuffer<float> out (2, total);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (p.getTotalNumInputChannels(), blockSize);

    for (int b = 0; b < total / blockSize; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            buffer.copyFrom (ch, 0, bassTone, ch, b * blockSize, blockSize);
            // The kick tone goes onto the side-chain channels in every stage and role, so
            // side-chain bad samples replace a live signal.
            buffer.copyFrom (2 + ch, 0, kickTone, ch, b * blockSize, blockSize);
        }

        // The bad sample arrives in the fourth block.
        if (b == 3)
            buffer.setSample (input == Input::main ? 0 : 2, position, bad);

        p.processBlock (buffer, midi);
        // Only the two main output channels are kept.
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, b * blockSize, buffer, ch, 0, blockSize);
    }
    return out;
}

/** Everything the instance publishes, for comparing two runs. */
std::vector<float> published (const ZQ2AudioProcessor& p)
{
    const auto& d = p.getEngine().display;
    std::vector<float> v { d.peakLevel.load(), d.kickLevel.load(), d.kickLevelHold.load(), d.duckDepthDb.load() };
    for (const auto& x : d.bandDuckDb)
        v.push_back (x.load());
    // Every 7th bin from 0 to 2044 gives 293 values from each analyser spectrum.
    for (int m = 0; m < 2048; m += 7)
    {
        v.push_back (p.getEngine().getAnalyser().spectrumInAt (m));
        v.push_back (p.getEngine().getAnalyser().spectrumOutAt (m));
    }
    // Group values are added only when getMemberIndex is not negative.
    if (p.getMemberIndex() >= 0)
    {
        const auto& member = p.getSharedData().slots[(size_t) p.getSlotIndex()].members[(size_t) p.getMemberIndex()];
        v.push_back (member.peak.load());
        for (int b = 0; b < grouplink::numBins; ++b)
            v.push_back (grouplink::latestSpectrum (member, b));
    }
    return v;
}

const Stage stages[] = {
    { "defaults", {} },
    { "sub-cut", { { "hpf_on", 1.0f }, { "hpf_freq", 60.0f } } },
    { "tilt", { { "gravity", 12.0f }, { "pivot", 150.0f } } },
    { "ducking", { { "dyn_on", 1.0f }, { "dyn_thresh", -40.0f }, { "sc_ratio", 8.0f } } },
    { "learn", { { "learn", 1.0f } } },
    { "editor analyser", {}, true },
    { "ceiling off", { { "tp_safe", 0.0f } } },
    { "ceiling low, gain up", { { "tp_ceiling", -12.0f }, { "gain", 18.0f }, { "autogain", 0.0f } } },
};
} // namespace

TEST (BadSamples, NonFiniteInputIsSilenceInEveryStageRoleInputAndPosition)
{
    // NaN and both infinities each replace one sample.
    const float bads[] = { std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity() };

    // 8 stages × 2 roles × 2 inputs × 3 positions × 3 values gives 288 pairs of renders.
    for (const auto& stage : stages)
        for (int role : { 1, 0 })
            for (auto input : { Input::main, Input::sidechain })
                for (int position : { 0, 257, blockSize - 1 })
                    for (float bad : bads)
                    {
                        SCOPED_TRACE (juce::String (stage.name) + (role == 1 ? ", Bass" : ", Kick")
                                      + (input == Input::main ? ", main" : ", side-chain") + ", sample "
                                      + juce::String (position) + ", " + juce::String (bad));

                        // The same run with silence where the bad sample was.
                        ZQ2AudioProcessor reference, tested;
                        // The reference render puts 0.0 where the bad value goes; everything else
                        // matches.
                        const auto expected = renderWith (stage, role, input, position, 0.0f, reference);
                        const auto got = renderWith (stage, role, input, position, bad, tested);

                        ASSERT_TRUE (allFinite (got));
                        for (int ch = 0; ch < 2; ++ch)
                            for (int i = 0; i < got.getNumSamples(); ++i)
                                ASSERT_EQ (got.getSample (ch, i), expected.getSample (ch, i))
                                    << "channel " << ch << " sample " << i;

                        // Meters, spectra and group values must match the reference's too, not
                        // just the audio.
                        EXPECT_EQ (published (tested), published (reference));
                    }
}

TEST (BadSamples, BypassTurnsNonFiniteInputIntoSilence)
{
    ZQ2AudioProcessor p;
    prepare (p, sr, blockSize);
    auto x = makeSine (2, blockSize * 4, sr, 55.0, 0.5f);
    // One NaN in block 0 of the left channel and one infinity in block 1 of the right channel.
    x.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    x.setSample (1, 700, std::numeric_limits<float>::infinity());
    const auto out = render (p, x, blockSize, true);
    EXPECT_TRUE (allFinite (out));
}

TEST (BadSamples, OverflowingFiltersStartAfreshAndRecover)
{
    // Finite samples near the float limit overflow the filters; the chain
    // must never pass on what comes out and must play normally right after.
    for (const auto& stage : stages)
        for (int role : { 1, 0 })
        {
            SCOPED_TRACE (juce::String (stage.name) + (role == 1 ? ", Bass" : ", Kick"));

            const int total = 40 * blockSize;
            // Four channels, so the side-chain gets the burst as well as the main input.
            const auto clean = makeSine (4, total, sr, 55.0, 0.5f);
            auto burst = clean;
            for (int ch = 0; ch < 4; ++ch)
                for (int i = 3 * blockSize; i < 4 * blockSize; ++i)
                    burst.setSample (ch, i, (i % 2 == 0 ? 3.0e38f : -3.0e38f));

            auto run = [&] (ZQ2AudioProcessor& p, const juce::AudioBuffer<float>& input)
            {
                // Group 2 here, read at slots[1] below.
                setUp (p, stage, role, 2);
                return render (p, input, blockSize);
            };

            ZQ2AudioProcessor p, reference;
            const auto out = run (p, burst);
            const auto expected = run (reference, clean);

            ASSERT_TRUE (allFinite (out));
            for (auto v : published (p))
                ASSERT_TRUE (std::isfinite (v));

            // Half a second later it sounds as if the burst never happened.
            const int tail = total - 8 * blockSize;
            // The tail is the last 8 blocks (4096 samples), starting at sample 16384. That is
            // 14336 samples, about 0.3 s, after the burst's last sample. Only channel 0 is
            // measured.
            const double level = rms (out.getReadPointer (0, tail), 8 * blockSize);
            const double expectedLevel = rms (expected.getReadPointer (0, tail), 8 * blockSize);
            EXPECT_GT (expectedLevel, 0.001);
            // The tail's level must be within 0.5 dB of the clean run's.
            EXPECT_NEAR (20.0 * std::log10 (level / expectedLevel), 0.0, 0.5);

            if (role == 0)
            {
                // And a Kick publishes its kick again.
                EXPECT_GT (p.getSharedData().slots[1].members[(size_t) p.getMemberIndex()].peak.load(), 0.1f);
            }
        }
}

//==============================================================================
TEST (OutputGain, FirstBlockAfterPrepareStartsAtItsTarget)
{
    ZQ2AudioProcessor p;
    setParam (p, "volume", -24.0f);
    setParam (p, "autogain", 0.0f);

    // The second round checks that a second prepare also starts at the target, not from the gain
    // the first run left.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round == 0 ? "first prepare" : "second prepare");
        prepare (p, sr, blockSize);
        const auto out = render (p, makeSine (2, 8 * blockSize, sr, 55.0, 1.0f), blockSize);

        const float first = out.getMagnitude (0, 0, blockSize);
        const float later = out.getMagnitude (0, 4 * blockSize, 4 * blockSize);
        // −24 dB of a full-scale sine is an amplitude of about 0.063.
        EXPECT_NEAR (later, 0.063f, 0.006f); // -24 dB
        // The first block may be at most 5% above the settled level, so there is no audible fall
        // from a louder start.
        EXPECT_LE (first, later * 1.05f);
    }
}

//==============================================================================
namespace
{
// Each block gets a fresh blockSize-long 80 Hz sine, using as many channels as the processor
// reports.
void runBlocks (ZQ2AudioProcessor& p, int blocks, float level = 0.3f)
{
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        auto x = makeSine (p.getTotalNumInputChannels(), blockSize, sr, 80.0, level);
        p.processBlock (x, midi);
    }
}
} // namespace

// Learn is switched on for four blocks and then off again while the instance is a Bass. Turning it
// into a Kick afterwards must not open a group Learn window.
TEST (LearnWindow, BassThatBecomesKickOpensNoWindow)
{
    ZQ2AudioProcessor p;
    prepare (p, sr, blockSize);
    setParam (p, "learn", 1.0f);
    runBlocks (p, 4);
    setParam (p, "learn", 0.0f);
    runBlocks (p, 4);

    setParam (p, "role", 0.0f);
    runBlocks (p, 2);
    EXPECT_FALSE (p.getEngine().isGroupLearnActive());
}

TEST (LearnWindow, KickJoiningAGroupAdoptsItsCounter)
{
    ZQ2AudioProcessor kick, bassInGroup3;
    setParam (kick, "role", 0.0f);
    setParam (bassInGroup3, "group", 3.0f);
    prepare (kick, sr, blockSize);
    prepare (bassInGroup3, sr, blockSize);

    // Group 3 saw a Learn before the Kick arrived.
    setParam (bassInGroup3, "learn", 1.0f);
    runBlocks (bassInGroup3, 2);
    // slots[2] is group 3 here, as slots[1] is group 2 elsewhere; its counter must already have
    // moved.
    ASSERT_GT (kick.getSharedData().slots[2].learnGeneration.load(), 0);

    // The kick runs in its default group first, then joins group 3 and runs two more blocks.
    runBlocks (kick, 2);
    setParam (kick, "group", 3.0f);
    runBlocks (kick, 2);
    EXPECT_FALSE (kick.getEngine().isGroupLearnActive());

    // A Learn started while it is there does open its window.
    setParam (bassInGroup3, "learn", 0.0f);
    runBlocks (bassInGroup3, 1);
    setParam (bassInGroup3, "learn", 1.0f);
    runBlocks (bassInGroup3, 1);
    // The kick processes after the bass, so it sees the counter the bass has just moved.
    runBlocks (kick, 1);
    EXPECT_TRUE (kick.getEngine().isGroupLearnActive());
}

//==============================================================================
namespace
{
/** Seconds of audio until Learn completes, re-preparing at `reprepareAt`
    seconds (never when negative) at the given rate. */
double learnCompletesAfter (double reprepareAt, double newRate, float* maxKickBefore, float* maxKickAfter)
{
    ZQ2AudioProcessor p;
    p.getBus (true, 1)->enable (true);
    prepare (p, sr, blockSize);
    setParam (p, "learn", 1.0f);

    juce::MidiBuffer midi;
    // Up to 2812 blocks of 512 at 48000 Hz (1440000/512 = 2812.5, truncated), about 30 s.
    for (int b = 0; b < 30 * (int) sr / blockSize; ++b)
    {
        // The block index is truncated; a prepare at 4.0 s happens before block 375.
        if (reprepareAt >= 0.0 && b == (int) (reprepareAt * sr / blockSize))
        {
            if (maxKickBefore != nullptr)
                *maxKickBefore = p.getEngine().getAnalyser().getMaxKickLevel();
            prepare (p, newRate, blockSize);
            if (maxKickAfter != nullptr)
                *maxKickAfter = p.getEngine().getAnalyser().getMaxKickLevel();
        }

        juce::AudioBuffer<float> x (4, blockSize);
        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < blockSize; ++i)
                x.setSample (ch, i, (ch < 2 ? 0.4f : 0.7f) * std::sin (0.01f * (float) (b * blockSize + i)));
        p.processBlock (x, midi);

        if (p.learnCompleted.load())
            return (b + 1) * blockSize / sr;
    }
    // −1 means Learn did not complete within the 30 s.
    return -1.0;
}
} // namespace

TEST (LearnAcrossPrepare, PrepareAtTheSameRateKeepsARunningLearn)
{
    const double uninterrupted = learnCompletesAfter (-1.0, sr, nullptr, nullptr);
    ASSERT_GT (uninterrupted, 5.0);
    ASSERT_LT (uninterrupted, 5.2);

    float before = 0.0f, after = 0.0f;
    // A prepare at the same rate may shift completion by at most one block (512/48000 ≈ 10.7 ms);
    // the extra 1e-9 absorbs rounding in the comparison.
    EXPECT_NEAR (learnCompletesAfter (4.0, sr, &before, &after), uninterrupted, blockSize / sr + 1e-9);
    EXPECT_GT (before, 0.5f);
    // The kick level measured before the prepare is kept exactly.
    EXPECT_EQ (after, before);

    // A new rate is a new analysis.
    EXPECT_GT (learnCompletesAfter (4.0, 44100.0, nullptr, nullptr), 8.5);
}

TEST (LearnAcrossPrepare, KickSpectrumSurvivesPrepareAtTheSameRate)
{
    ZQ2AudioProcessor kick;
    setParam (kick, "role", 0.0f);
    setParam (kick, "group", 4.0f);
    prepare (kick, sr, blockSize);
    runBlocks (kick, 20, 0.8f);

    // Group 4 is read at slots[3].
    const auto& member = kick.getSharedData().slots[3].members[(size_t) kick.getMemberIndex()];
    // The bin holding 80 Hz, the frequency runBlocks plays.
    const float bin = grouplink::latestSpectrum (member, Engine::logBinFor (80.0f));
    ASSERT_GT (bin, 0.0f);

    // Same rate, different block size: the prepare must keep the published spectrum.
    prepare (kick, sr, 256);
    runBlocks (kick, 1, 0.8f);
    // After one more block, the bin must hold more than half its earlier value.
    EXPECT_GT (grouplink::latestSpectrum (member, Engine::logBinFor (80.0f)), 0.5f * bin);
}

//==============================================================================
TEST (OversizedBlocks, MetersKeepTheLoudestSlice)
{
    struct Case
    {
        const char* what;
        int role;
        bool sidechainKick;
    };
    const Case cases[] = {
        { "Bass output peak", 1, false },
        { "Bass ducking from a side-chain hit", 1, true },
        { "Kick peak", 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ZQ2AudioProcessor p;
        setParam (p, "role", (float) c.role);
        setParam (p, "group", 2.0f);
        setParam (p, "dyn_on", 1.0f);
        setParam (p, "dyn_thresh", -40.0f);
        setParam (p, "tp_safe", 0.0f);
        p.getBus (true, 1)->enable (true);
        // Prepared for 256-sample blocks, then given a single 4096-sample host block, 16 times
        // that size.
        prepare (p, sr, 256);

        // A 4096-sample host block: a hit in the first 256, quiet after.
        juce::AudioBuffer<float> x (4, 4096);
        x.clear();
        for (int i = 0; i < 4096; ++i)
        {
            const float quiet = 0.01f * std::sin (0.02f * (float) i);
            // The hit lasts only the first 200 samples, inside the first 256, at amplitude 0.9.
            const float hit = i < 200 ? 0.9f * std::sin (0.01f * (float) i) : 0.0f;
            for (int ch = 0; ch < 2; ++ch)
                x.setSample (ch, i, quiet + (c.sidechainKick ? 0.0f : hit));
            for (int ch = 2; ch < 4; ++ch)
                x.setSample (ch, i, c.sidechainKick ? hit : 0.0f);
        }

        juce::MidiBuffer midi;
        p.processBlock (x, midi);

        const auto& d = p.getEngine().display;
        if (c.sidechainKick)
        {
            EXPECT_GT (d.kickLevel.load(), 0.3f);
            EXPECT_GT (d.duckDepthDb.load(), 3.0f);
        }
        else
        {
            // The peak from the early hit must survive the quiet rest of the host block.
            EXPECT_GT (d.peakLevel.load(), 0.5f);
        }

        if (c.role == 0)
        {
            // Group 2 is read at slots[1]; the Kick's published peak must also reflect the early
            // hit.
            EXPECT_GT (p.getSharedData().slots[1].members[(size_t) p.getMemberIndex()].peak.load(), 0.3f);
        }
    }
}
