/*
 * Tests the side-chain and group-linked ducking, first on a bare Ducking object and then through
 * whole processors. DuckingFixture feeds a Ducking object with a group kick published into member
 * 0 of slot 3 of its own shared-data block. In each runBlock the publisher writes the kick's
 * samples first, then the follower reads them, and then the audio is ducked. This matches a host
 * that runs the Kick before the Bass. The DuckingLaw tests pin the gain law, frame continuity
 * across block sizes, per-band settling and idle skipping. DuckingSource covers the hand-over
 * between side-chain and group. GroupDucking and DisplayData use full processor instances and read
 * their display values.
 */
#include "SignalHelpers.h"
#include "TestHelpers.h"

#include "core/GroupLink.h"
#include "engine/Ducking.h"
#include "engine/Engine.h"

using namespace zq2test;

namespace
{
struct DuckingFixture
{
    static constexpr double sr = 48000.0;

    // Computes the six band centres and their log bins through Engine and prepares the ducking for
    // maxBlock samples. It then claims member 0 of slot 3 so the publisher writes there. No
    // runBlock may be longer than maxBlock, since kickSamples holds exactly that many values.
    explicit DuckingFixture (int maxBlock = 512)
    {
        for (int j = 0; j < 6; ++j)
        {
            freqs[(size_t) j] = Engine::bandFrequency (j);
            bins[(size_t) j] = Engine::logBinFor (freqs[(size_t) j]);
        }
        ducking.prepare (sr, maxBlock, freqs, bins);
        kickSamples.assign ((size_t) maxBlock, 0.0f);
        member().claimed = true;
        publisher.restart (&member());
    }

    ~DuckingFixture() { grouplink::releaseMember (slot(), 0); }

    // runBlock passes this slot together with the same index 3 to the follower.
    grouplink::GroupSlot& slot() { return shared->slots[3]; }
    grouplink::KickMember& member() { return slot().members[0]; }

    /** A group kick of a fixed level with energy only in one band (none
        for a band below 0). */
    void setGroupKick (float peak, int band)
    {
        // The level is only stored here. runBlock fills every block's kick samples with it, so the
        // group kick is a constant at this peak. The spectrum is published once, with a single bin
        // set to 1; for example, band 2 sets bins[2].
        kickLevel = peak;
        std::array<float, grouplink::numBins> spectrum {};
        // A negative band leaves the spectrum all zero, so no band carries kick energy.
        if (band >= 0)
            spectrum[(size_t) bins[(size_t) band]] = 1.0f;
        publisher.publishSpectrum (&member(), spectrum.data());
    }

    /** One block, the group's Kick first (as a host running the two in
        turn), then the ducking; silent audio unless given. */
    void runBlock (int n,
                   const Ducking::Settings& s,
                   juce::AudioBuffer<float>* audio = nullptr,
                   const float* const* sidechain = nullptr,
                   int sidechainChannels = 0)
    {
        // Publishing comes before the follower's beginBlock, which is the order of a host running
        // the Kick instance first. The follower also receives the ducking's current sample
        // position and this block's length n.
        publisher.beginBlock (&member());
        std::fill (kickSamples.begin(), kickSamples.begin() + n, kickLevel);
        publisher.addSamples (&member(), kickSamples.data(), n);
        follower.beginBlock (slot(), 3, 0xfu, ducking.getPosition(), n);

        // With no audio given, silence is ducked instead. The ducking still runs, so its position,
        // envelopes and idle timing advance as usual.
        juce::AudioBuffer<float> silence (2, n);
        silence.clear();
        auto& target = audio != nullptr ? *audio : silence;
        // onFrames calls the lambda with a write pointer f and a count k. Each call ducks those k
        // samples against the side-chain pointers and the follower/slot pair.
        onFrames (target,
                  n,
                  [&] (float* f, int k) {
                      ducking.process (f, nullptr, sidechain, sidechainChannels, k, { &follower, &slot() }, s);
                  });
    }

    std::array<float, 6> freqs {};
    std::array<int, 6> bins {};
    Ducking ducking;
    std::unique_ptr<InterPluginSharedData> shared =
        std::make_unique<InterPluginSharedData>(); // too large for the stack
    grouplink::KickPublisher publisher;
    grouplink::GroupFollower follower;
    std::vector<float> kickSamples;
    float kickLevel = 0.0f;
};
} // namespace

TEST (DuckingLaw, GainComputerExamples)
{
    struct Case
    {
        float overDb, ratio;
        int version;
        float expected;
    };
    // Rules the table pins for version 2. Well above the threshold the reduction is overDb times
    // (1 - 1/ratio): 6 dB at 4:1 gives 4.5, and 3 dB gives 2.25. At the threshold the law is
    // softened, giving 0.5625 at 0 dB over, while 3 dB under gives nothing. 40 dB at 10:1 stops at
    // 18. Version 1 reduces more for the same input: 12 at 6 dB over, 24 at 40 dB over. A ratio of
    // 1 or below never reduces.
    const Case cases[] = {
        { 6.0f, 4.0f, 2, 4.5f },
        { 6.0f, 4.0f, 1, 12.0f },
        { 0.0f, 4.0f, 2, 0.5625f },
        { 0.0f, 4.0f, 1, 1.5f },
        { 3.0f, 4.0f, 2, 2.25f },
        { -3.0f, 4.0f, 2, 0.0f },
        { -20.0f, 10.0f, 1, 0.0f },
        { 40.0f, 1.0f, 2, 0.0f },
        { 40.0f, 10.0f, 2, 18.0f },
        { 40.0f, 10.0f, 1, 24.0f },
        { 2.0f, 2.0f, 2, 3.0f * (5.0f / 6.0f) * (5.0f / 6.0f) * 0.5f },
        { 12.0f, 0.5f, 2, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (Ducking::gainComputerDb (c.overDb, c.ratio, c.version), c.expected, 1e-5f)
            << c.overDb << " dB over, ratio " << c.ratio << ", version " << c.version;
}

TEST (DuckingLaw, FramesRunOnAcrossBlocksOfAnySize)
{
    // The same side-chain kick and bass, once in one block and once cut into
    // odd pieces: the frames, and so the output, are the same.
    const Ducking::Settings s { true, -30.0f, 6.0f, 1.2f, 2 };
    const int total = 2048;
    const auto kick = makeSine (1, total, DuckingFixture::sr, 60.0, 0.8f);
    const auto bass = makeNoise (2, total, 5);

    // Each run uses a fresh fixture sized for the whole signal, so even the single 2048-sample
    // block fits kickSamples. The pieces are views into one copy of the bass, so they write
    // consecutive spans of it.
    auto run = [&] (std::initializer_list<int> pieces)
    {
        DuckingFixture f (total);
        auto audio = bass;
        int start = 0;
        for (int n : pieces)
        {
            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, start, n);
            // The side-chain pointer is offset by start, so each piece sees the kick from where
            // the previous piece stopped.
            const float* sc[] = { kick.getReadPointer (0, start) };
            f.runBlock (n, s, &view, sc, 1);
            start += n;
        }
        EXPECT_EQ (start, total);
        // The position counts every sample processed, whatever the cut: 2048 here.
        EXPECT_EQ (f.ducking.getPosition(), (std::uint64_t) total);
        return audio;
    };

    const auto whole = run ({ 2048 });
    EXPECT_GT (maxDelayedDifference (bass, whole, 0, 0), 1.0e-3f); // it ducked
    // These pieces add up to 2048 (100+28+3+125+1+1+1790). The second cut, 31 then 33, splits a
    // 32-sample frame. Both must match exactly, not just closely.
    EXPECT_EQ (maxDelayedDifference (whole, run ({ 100, 28, 3, 125, 1, 1, 1790 }), 0, 0), 0.0f);
    EXPECT_EQ (maxDelayedDifference (whole, run ({ 31, 33, 32, 1952 }), 0, 0), 0.0f);
    // A default fixture is prepared for 512 samples, and its coefficient length is 32 samples, the
    // frame size used elsewhere in these tests.
    EXPECT_EQ (DuckingFixture().ducking.getCoefLength(), 32);
}

TEST (DuckingLaw, ReductionSettlesInTheKicksBand)
{
    for (int version : { 2, 1 })
    {
        SCOPED_TRACE (version);
        DuckingFixture f;
        const float kick = 0.5f;
        f.setGroupKick (kick, 2);

        // Threshold 6 dB below the kick's level.
        const float thresholdDb = 20.0f * std::log10 (kick + 1.0e-5f) - 6.0f;
        const Ducking::Settings s { true, thresholdDb, 4.0f, 1.2f, version };
        // 200 blocks of 256 samples make 51200 samples, a little over one second at 48 kHz, so the
        // reduction can settle.
        for (int i = 0; i < 200; ++i)
            f.runBlock (256, s);

        const float expected = version == 2 ? 4.5f : 12.0f;
        EXPECT_NEAR (f.ducking.getDuckDepthDb(), expected, 1e-3f);
        EXPECT_NEAR (f.ducking.getBandDuckDb (2), expected, 1e-3f);
        // Only band 2's bin carries kick energy, so every other band must show exactly zero
        // reduction.
        for (int j : { 0, 1, 3, 4, 5 })
            EXPECT_EQ (f.ducking.getBandDuckDb (j), 0.0f);

        // The band's peak filter now cuts its centre by that much.
        auto tone = makeSine (2, 256 * 200, DuckingFixture::sr, f.freqs[2], 0.25f);
        const auto dry = tone;
        for (int start = 0; start < tone.getNumSamples(); start += 256)
        {
            juce::AudioBuffer<float> view (tone.getArrayOfWritePointers(), 2, start, 256);
            f.runBlock (256, s, &view);
        }
        // Compares channel 0's RMS over samples 24000 to 48000 with the dry tone's. This skips the
        // first half second, so the tone has settled in the filter.
        const double cutDb =
            rmsDb (tone.getReadPointer (0, 24000), 24000) - rmsDb (dry.getReadPointer (0, 24000), 24000);
        EXPECT_NEAR (cutDb, -expected, 0.1);
    }
}

TEST (DuckingLaw, NoKickAnywhereNeverReduces)
{
    DuckingFixture f;
    // Zero level and an empty spectrum. Even with a low threshold and a high ratio, noise on the
    // bass itself must never be taken for a kick.
    f.setGroupKick (0.0f, -1);

    const Ducking::Settings s { true, -60.0f, 10.0f, 1.2f, 2 };
    auto noise = makeNoise (2, 256, 3);
    for (int i = 0; i < 50; ++i)
    {
        f.runBlock (256, s, &noise);
        for (int j = 0; j < 6; ++j)
            ASSERT_EQ (f.ducking.getBandWeight (j), 0.0f);
        ASSERT_EQ (f.ducking.getBandDuckDb (0), 0.0f);
    }
}

TEST (DuckingLaw, IdleBandsAreSkippedAfterOneSecond)
{
    DuckingFixture f;
    const Ducking::Settings off { false, 0.0f, 4.0f, 1.2f, 2 };

    int samples = 0;
    // The loop checks before each block, so the ducking is still active after exactly 48000
    // samples (one second at 48 kHz). After the loop 48480 samples have run, and the next block
    // brings the total to 48960, where it must report idle.
    while (samples <= 48000)
    {
        EXPECT_FALSE (f.ducking.isIdle());
        f.runBlock (480, off);
        samples += 480;
    }
    f.runBlock (480, off);
    EXPECT_TRUE (f.ducking.isIdle());

    // Skipped: the audio passes bit for bit.
    auto noise = makeNoise (2, 480, 12);
    const auto dry = noise;
    // While idle the audio must come out bit for bit, not just close.
    f.runBlock (480, off, &noise);
    EXPECT_EQ (maxDelayedDifference (dry, noise, 0, 0), 0.0f);
}

TEST (DuckingSource, SideChainHandsOverToTheGroupAfterOnePointFiveSeconds)
{
    DuckingFixture f;
    f.setGroupKick (0.3f, 1);
    const int n = 480; // 10 ms
    const Ducking::Settings s { true, -30.0f, 4.0f, 1.2f, 2 };

    auto sc = makeSine (1, n, DuckingFixture::sr, 60.0, 0.5f);
    // One block of a 60 Hz side-chain sine is enough for the side-chain to take over from the
    // group's kick.
    f.runBlock (n, s, nullptr, sc.getArrayOfReadPointers(), 1);
    EXPECT_TRUE (f.ducking.usedSideChain());

    juce::AudioBuffer<float> quiet (2, n);
    quiet.clear();
    // A single tiny non-zero sample keeps the side-chain input from being all zeros while staying
    // quiet.
    quiet.setSample (0, 0, 0.9e-4f); // below the activity threshold
    int blocks = 0;
    // The cap of 1000 blocks keeps the loop finite if the hand-over never comes.
    while (f.ducking.usedSideChain() && blocks < 1000)
    {
        f.runBlock (n, s, nullptr, quiet.getArrayOfReadPointers(), 2);
        ++blocks;
    }

    // 1.5 s of 10 ms blocks, give or take the last block's frames.
    EXPECT_GE (blocks, 150);
    EXPECT_LE (blocks, 151);
    f.runBlock (n, s, nullptr, quiet.getArrayOfReadPointers(), 2);
    // Once handed over, the kick detection reads the group's published level exactly. The only
    // band with energy, band 1, gets full weight.
    EXPECT_EQ (f.ducking.getKickDetect()[0], 0.3f); // the group's kick level
    EXPECT_NEAR (f.ducking.getBandWeight (1), 1.0f, 1e-6f);
}

TEST (DuckingSource, SideChainWeightsFollowTheKicksSpectrum)
{
    DuckingFixture f;
    const Ducking::Settings s { true, -30.0f, 4.0f, 1.2f, 2 };
    // A stereo sine at band 1's centre, run as 20 blocks of 480 samples (0.2 s).
    auto sc = makeSine (2, 4800 * 2, DuckingFixture::sr, Engine::bandFrequency (1), 0.5f);
    for (int start = 0; start < sc.getNumSamples(); start += 480)
    {
        const float* block[] = { sc.getReadPointer (0, start), sc.getReadPointer (1, start) };
        f.runBlock (480, s, nullptr, block, 2);
    }

    // The band the kick's energy sits in must weigh exactly 1, and a band far from it must stay
    // below 0.3.
    EXPECT_EQ (f.ducking.getBandWeight (1), 1.0f);
    EXPECT_LT (f.ducking.getBandWeight (4), 0.3f);
    EXPECT_GT (f.ducking.getKickDetectPeak (0, 480), 0.3f);
}

TEST (DuckingSource, SwitchingOffZeroesTheEnvelope)
{
    DuckingFixture f;
    f.setGroupKick (0.5f, 0);
    f.runBlock (256, { true, -30.0f, 4.0f, 1.2f, 2 });
    // With ducking on, the envelope reads the group kick's level after a single block. Switching
    // off zeroes it in the next block, with no decay.
    EXPECT_EQ (f.ducking.getKickEnvelope(), 0.5f);
    f.runBlock (256, { false, -30.0f, 4.0f, 1.2f, 2 });
    EXPECT_EQ (f.ducking.getKickEnvelope(), 0.0f);
}

//==============================================================================
namespace
{
/** Renders a Kick and a Bass instance block by block, as a host would. */
struct KickAndBass
{
    // Role 0 makes the first instance the Kick. The Bass ducks at 8:1 from -30 dB, with tp_safe
    // off. Both are prepared at 48 kHz for blocks of 256 samples.
    KickAndBass (int kickGroup, int bassGroup)
    {
        setParam (kick, "role", 0.0f);
        setParam (kick, "group", (float) kickGroup);
        setParam (bass, "group", (float) bassGroup);
        setParam (bass, "dyn_on", 1.0f);
        setParam (bass, "dyn_thresh", -30.0f);
        setParam (bass, "sc_ratio", 8.0f);
        setParam (bass, "tp_safe", 0.0f);
        prepare (kick, sr, block);
        prepare (bass, sr, block);
    }

    /** Returns the bass output's level during kick hits minus between them (dB). */
    double duckingDepthDb()
    {
        // Four seconds, which is 192000 samples: exactly 750 blocks of 256, so the block copies
        // below never run past the end.
        const int total = (int) sr * 4;
        const auto bassIn = makeSine (2, total, sr, 68.0, 0.4f);
        juce::AudioBuffer<float> kickIn (2, total);
        for (int i = 0; i < total; ++i)
        {
            // A kick every 0.5 s: it starts at 0.8, decays as e^(-12t), and sweeps from 150 Hz
            // down toward 50 Hz.
            const double t = std::fmod (i / sr, 0.5);
            const float k = (float) (0.8 * std::exp (-t * 12.0)
                                     * std::sin (2.0 * juce::MathConstants<double>::pi
                                                 * (50.0 + 100.0 * std::exp (-t * 30.0)) * t));
            kickIn.setSample (0, i, k);
            kickIn.setSample (1, i, k);
        }

        juce::AudioBuffer<float> out (2, total);
        juce::MidiBuffer midi;
        for (int start = 0; start < total; start += block)
        {
            juce::AudioBuffer<float> k (kick.getTotalNumInputChannels(), block),
                b (bass.getTotalNumInputChannels(), block);
            k.clear();
            b.clear();
            for (int ch = 0; ch < 2; ++ch)
            {
                k.copyFrom (ch, 0, kickIn, ch, start, block);
                b.copyFrom (ch, 0, bassIn, ch, start, block);
            }
            // The Kick runs before the Bass in every block, so the Bass can use the same block's
            // kick.
            kick.processBlock (k, midi);
            bass.processBlock (b, midi);
            // Only channel 0 is kept, and only channel 0 is measured below.
            out.copyFrom (0, start, b, 0, 0, block);
        }

        // Last two seconds: 50 ms after each beat against 250 ms after it.
        double hit = 0.0, rest = 0.0;
        // Beats 4 to 7 fall at 2.0, 2.5, 3.0 and 3.5 s. For beat 4, at = 96000: the hit window
        // starts at 96480 and the rest window at 110400, each 2400 samples long.
        for (int beat = 4; beat < 8; ++beat)
        {
            const int at = (int) (beat * 0.5 * sr);
            hit += rms (out.getReadPointer (0, at + (int) (0.01 * sr)), (int) (0.05 * sr));
            rest += rms (out.getReadPointer (0, at + (int) (0.3 * sr)), (int) (0.05 * sr));
        }
        // The ratio of the summed RMS values in dB. 0 dB means no ducking, and a negative value
        // means the bass was quieter during the hits.
        return 20.0 * std::log10 (hit / rest);
    }

    static constexpr double sr = 48000.0;
    static constexpr int block = 256;
    ZQ2AudioProcessor kick, bass;
};
} // namespace

TEST (GroupDucking, KickInTheSameGroupDucksTheBassWithoutRouting)
{
    KickAndBass same (1, 1);
    const double depth = same.duckingDepthDb();
    EXPECT_LT (depth, -3.0);
    EXPECT_GT (same.bass.getEngine().display.kickLevelHold.load(), 0.0f);
    // The Kick must have claimed a member index in the group, since it is the instance the Bass
    // follows.
    EXPECT_GE (same.kick.getMemberIndex(), 0);
}

TEST (GroupDucking, BassInAnotherGroupIsUnaffected)
{
    KickAndBass other (1, 2);
    EXPECT_NEAR (other.duckingDepthDb(), 0.0, 0.2);
    EXPECT_EQ (other.bass.getEngine().display.duckDepthDb.load(), 0.0f);
    EXPECT_EQ (other.bass.getEngine().display.kickLevel.load(), 0.0f);
}

TEST (GroupDucking, SideChainCableDucksTooAndWinsOverTheGroup)
{
    ZQ2AudioProcessor bass;
    bass.getBus (true, 1)->enable (true);
    setParam (bass, "dyn_on", 1.0f);
    setParam (bass, "dyn_thresh", -30.0f);
    prepare (bass, 48000.0, 256);

    // Four channels: 0 and 1 are the bass at 0.3, and 2 and 3 are the side-chain at 0.8, all the
    // same slow sine.
    juce::AudioBuffer<float> b (4, 256);
    b.clear();
    for (int i = 0; i < 256; ++i)
        for (int ch = 0; ch < 4; ++ch)
            b.setSample (ch, i, (ch < 2 ? 0.3f : 0.8f) * std::sin (0.006f * (float) i));
    juce::MidiBuffer midi;
    for (int i = 0; i < 20; ++i)
    {
        // A fresh copy for each block, so every block gets the same input rather than the previous
        // output.
        auto copy = b;
        bass.processBlock (copy, midi);
    }
    EXPECT_TRUE (bass.getEngine().getDucking().usedSideChain());
    EXPECT_GT (bass.getEngine().display.duckDepthDb.load(), 3.0f);
    EXPECT_GT (bass.getEngine().display.kickLevel.load(), 0.3f);
}

//==============================================================================
TEST (DisplayData, SilentBassWithoutKickReadsZero)
{
    ZQ2AudioProcessor p;
    setParam (p, "dyn_on", 1.0f);
    prepare (p, 48000.0, 512);
    juce::AudioBuffer<float> silence (2, 512 * 20);
    silence.clear();
    // Twenty blocks of silence with ducking on and no kick anywhere. Every display value must be
    // exactly zero, not merely small.
    render (p, silence, 512);

    const auto& d = p.getEngine().display;
    EXPECT_EQ (d.peakLevel.load(), 0.0f);
    EXPECT_EQ (d.kickLevel.load(), 0.0f);
    EXPECT_EQ (d.kickLevelHold.load(), 0.0f);
    EXPECT_EQ (d.duckDepthDb.load(), 0.0f);
    for (const auto& b : d.bandDuckDb)
        EXPECT_EQ (b.load(), 0.0f);
}

TEST (DisplayData, BandsAndLogBins)
{
    ZQ2AudioProcessor p;
    prepare (p, 48000.0, 512);

    // Six band centres from 45 to 360 Hz in geometric steps, each about 1.516 times the previous
    // (8 to the power 1/5). Their log bins rise by about 15 each.
    const float freqs[] = { 45.0f, 68.207f, 103.383f, 156.699f, 237.511f, 360.0f };
    const int bins[] = { 30, 45, 61, 76, 92, 107 };
    for (int j = 0; j < 6; ++j)
    {
        EXPECT_NEAR (p.getEngine().display.bandFreqHz[(size_t) j].load(), freqs[j], 1e-3f);
        EXPECT_EQ (Engine::logBinFor (freqs[j]), bins[j]);
    }

    const auto& logBins = p.getEngine().getLogBins();
    // Log bin 0 maps to a single bin, 1. The last of the 256 log bins spans 1661 to 1706, and the
    // low edges never go down.
    EXPECT_EQ (logBins.lowBin (0), 1);
    EXPECT_EQ (logBins.highBin (0), 1);
    EXPECT_EQ (logBins.lowBin (255), 1661);
    EXPECT_EQ (logBins.highBin (255), 1706);
    for (int i = 1; i < 256; ++i)
        EXPECT_GE (logBins.lowBin (i), logBins.lowBin (i - 1));
}

TEST (DisplayData, KickLevelHoldDecaysOverOneSecond)
{
    ZQ2AudioProcessor kick, bass;
    setParam (kick, "role", 0.0f);
    // Neither instance sets a group, so both stay on their default group. The Bass reads the
    // Kick's level without any ducking switched on.
    prepare (kick, 48000.0, 480);
    prepare (bass, 48000.0, 480);

    juce::AudioBuffer<float> hit (2, 480), silence (2, 480);
    silence.clear();
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 480; ++i)
            hit.setSample (ch, i, 0.7f * std::sin (0.01f * (float) i));
    juce::MidiBuffer midi;

    for (int i = 0; i < 10; ++i)
    {
        auto k = hit, b = silence;
        kick.processBlock (k, midi);
        bass.processBlock (b, midi);
    }
    const float held = bass.getEngine().display.kickLevelHold.load();
    ASSERT_GT (held, 0.1f);

    // The kick stops: one second later the hold reads 1/e of its level.
    for (int i = 0; i < 100; ++i)
    {
        auto k = silence, b = silence;
        kick.processBlock (k, midi);
        bass.processBlock (b, midi);
    }
    // 100 blocks of 480 samples make 48000 samples, one second at 48 kHz. The hold must then read
    // held times e^-1, within 1% of held.
    EXPECT_NEAR (bass.getEngine().display.kickLevelHold.load(), held * std::exp (-1.0f), held * 0.01f);
}
