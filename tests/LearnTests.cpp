/*
 * Exercises Learn end to end: the spectrum analyser's loud-frame countdown and framing, its static
 * weighting and search helpers, a Bass processor learning from looped material, and the
 * suggestions it then writes into its parameters. Most processor tests build a prepared Bass with
 * makeBass, then drive it through learnOn, which feeds material block by block until
 * learnCompleted is raised. The tests then read the stored atomics, call computeLearnSuggestions
 * or applyLearnResults, or save and restore the state. Kick instances are run in the same loop as
 * a Bass, block for block, when a test needs the Bass to hear a group's kick rather than a
 * side-chain.
 */
#include "Material.h" // tools/common
#include "SignalHelpers.h"
#include "TestHelpers.h"

#include "engine/Learn.h"
#include "engine/SpectrumAnalyser.h"

using namespace zq2test;

namespace juce
{
// The framework's own step of the message loop (as a host's event loop runs it).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
/** Runs a Bass instance with Learn on over looped material until Learn
    completes or the time runs out; the side-chain gets `sidechain` if given.
    Returns whether Learn completed. */
bool learnOn (ZQ2AudioProcessor& p,
              const juce::AudioBuffer<float>& main,
              const juce::AudioBuffer<float>* sidechain,
              double maxSeconds,
              int blockSize = 512)
{
    // Learn must be on before the first block, since completion is only checked after each
    // processBlock.
    setParam (p, "learn", 1.0f);
    juce::MidiBuffer midi;
    // At 48 kHz, 8 seconds gives 384000 samples, so 750 blocks of 512 at most.
    const int total = (int) (maxSeconds * p.getSampleRate());
    // The buffer takes every input channel the processor has: two normally, four once makeBass has
    // enabled the side-chain bus.
    juce::AudioBuffer<float> buffer (p.getTotalNumInputChannels(), blockSize);

    for (int done = 0; done < total; done += blockSize)
    {
        buffer.clear();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                // The index wraps around the material's length, so a 4-second clip loops
                // seamlessly for any time limit.
                const int at = (done + i) % main.getNumSamples();
                // jmin lets mono material fill both output channels by reading its only channel
                // twice.
                buffer.setSample (ch, i, main.getSample (juce::jmin (ch, main.getNumChannels() - 1), at));
                // Side-chain samples go to channels 2 and 3 only if the buffer has them; otherwise
                // the side-chain is silently dropped.
                if (sidechain != nullptr && buffer.getNumChannels() > 2 + ch)
                    buffer.setSample (2 + ch,
                                      i,
                                      sidechain->getSample (juce::jmin (ch, sidechain->getNumChannels() - 1), at));
            }
        p.processBlock (buffer, midi);
        // Returns at the first block that raises the flag, so the caller can count on the state
        // being exactly as Learn left it.
        if (p.learnCompleted.load())
            return true;
    }
    return false;
}

// Builds a processor prepared for 512-sample blocks at rate sr.
std::unique_ptr<ZQ2AudioProcessor> makeBass (double sr, bool withSideChain = false)
{
    auto p = std::make_unique<ZQ2AudioProcessor>();
    // Input bus 1 is enabled before prepare, so the prepared channel layout includes the
    // side-chain.
    if (withSideChain)
        p->getBus (true, 1)->enable (true);
    prepare (*p, sr, 512);
    return p;
}
} // namespace

//==============================================================================
TEST (Analyser, CountdownNeedsFiveSecondsOfLoudFrames)
{
    SpectrumAnalyser a;
    a.prepare (48000.0);
    // 5 seconds at 48 kHz is 240000 samples.
    EXPECT_EQ (a.getLearnCountdown(), 240000);

    // 93.75 Hz at 48 kHz lasts 512 samples, so each 1024-sample block holds exactly two cycles.
    const auto tone = makeSine (1, 1024, 48000.0, 93.75, 0.5f); // whole cycles per hop
    int samples = 0;
    while (a.getLearnCountdown() > 0 && samples < 48000 * 10)
    {
        a.process (tone.getReadPointer (0), tone.getReadPointer (0), 1024, true, 0.0f);
        samples += 1024;
    }
    // The first frame needs a full 4096-sample window, then each 1024-sample block adds one frame;
    // 235 is the first frame count whose hops reach 240000 (234 × 1024 = 239616, 235 × 1024 =
    // 240640).
    EXPECT_EQ (a.getLearnFrames(), 235);
    EXPECT_EQ (samples, 4096 + 234 * 1024);

    // reset must restore both the countdown and the frame count to their prepared values.
    a.reset();
    EXPECT_EQ (a.getLearnCountdown(), 240000);
    EXPECT_EQ (a.getLearnFrames(), 0);
}

TEST (Analyser, SpectrumOfASineAndTheSingleTransformShortcut)
{
    const double sr = 48000.0;
    // 64 × 48000 / 4096 = 750 Hz, so the tone sits on a bin centre and leaks no energy.
    const double hz = 64 * sr / 4096.0; // exactly bin 64
    const auto tone = makeSine (1, 4096 * 8, sr, hz, 0.5f);
    const auto copy = tone;

    SpectrumAnalyser same, separate;
    same.prepare (sr);
    separate.prepare (sr);
    // Passing the same pointer for input and output takes the single-transform path; the copy
    // below forces two separate transforms for comparison.
    same.process (tone.getReadPointer (0), tone.getReadPointer (0), tone.getNumSamples(), false, 0.0f);
    separate.process (tone.getReadPointer (0), copy.getReadPointer (0), tone.getNumSamples(), false, 0.0f);

    // A Hann window normalised to unit mean gives half the amplitude at the bin.
    EXPECT_NEAR (same.spectrumInAt (64), 0.25f, 0.005f);
    // Bin 80 is 16 bins from the tone, far outside the Hann window's main lobe.
    EXPECT_LT (same.spectrumInAt (80), 0.001f);
    for (int m = 0; m < SpectrumAnalyser::numBins; ++m)
    {
        ASSERT_EQ (same.spectrumInAt (m), separate.spectrumInAt (m));
        ASSERT_EQ (same.spectrumOutAt (m), separate.spectrumOutAt (m));
        // Because both inputs carry identical samples, the input and output spectra must match
        // exactly, not just approximately.
        ASSERT_EQ (same.spectrumInAt (m), same.spectrumOutAt (m));
    }
}

TEST (Analyser, InputsThatMeetAndPartAgainKeepEveryFrame)
{
    // One buffer for both inputs in some blocks (a Kick), two in others (a
    // Bass), against two buffers always, with the same samples throughout:
    // every spectrum must be the same, so no frame lost samples on the way.
    const double sr = 44100.0;
    juce::AudioBuffer<float> in (1, 4096 * 8);
    juce::Random random (7);
    for (int i = 0; i < in.getNumSamples(); ++i)
        in.setSample (0, i, (random.nextFloat() - 0.5f) * (float) (1 + i / 3000));
    const auto copy = in;

    SpectrumAnalyser switching, always;
    switching.prepare (sr);
    always.prepare (sr);
    // The odd sizes straddle the 1024-sample hop and the 4096-sample window in different ways;
    // they add up to 31797 samples, inside the 32768-sample buffer.
    const int pieces[] = { 700, 1500, 333, 3000, 1024, 2048, 4097, 999, 5000, 4096, 6000, 3000 };
    int at = 0;
    bool one = false;
    for (int n : pieces)
    {
        // Clamping keeps the last piece inside the buffer; with these sizes it never shortens one.
        n = juce::jmin (n, in.getNumSamples() - at);
        const float* x = in.getReadPointer (0, at);
        // one starts false, so the first block uses separate buffers, and the blocks then
        // alternate between shared and separate.
        switching.process (x, one ? x : copy.getReadPointer (0, at), n, false, 0.0f);
        always.process (x, copy.getReadPointer (0, at), n, false, 0.0f);
        at += n;
        one = ! one;

        for (int m = 0; m < SpectrumAnalyser::numBins; ++m)
        {
            ASSERT_EQ (switching.spectrumInAt (m), always.spectrumInAt (m)) << "bin " << m << " at " << at;
            ASSERT_EQ (switching.spectrumOutAt (m), always.spectrumOutAt (m)) << "bin " << m << " at " << at;
        }
    }
}

TEST (Analyser, LearnWeightAndHarmonicRatio)
{
    // The pairs pin the weight to 0 at 20 Hz and below, to 1 from 100 to 250 Hz, to 0 at 800 Hz
    // and above, and to 0.5 at one point on each slope.
    const std::pair<float, float> weights[] = {
        { 10.0f, 0.0f },  { 20.0f, 0.0f },  { 40.0f, 0.5f },  { 100.0f, 1.0f },
        { 250.0f, 1.0f }, { 525.0f, 0.5f }, { 800.0f, 0.0f }, { 900.0f, 0.0f }
    };
    for (const auto& [hz, w] : weights)
        EXPECT_NEAR (SpectrumAnalyser::learnWeightFor (hz), w, 1e-6f) << hz;

    // A lone peak: the centroid is the peak itself, ratio 1.
    std::vector<float> mags (2048, 0.0f);
    // 48000 / 4096 = 11.71875 Hz per bin, so bin 10 is about 117 Hz, inside the 25 to 320 Hz
    // range.
    const double d = 48000.0 / 4096.0;
    mags[10] = 1.0f;
    mags[9] = mags[11] = 0.5f;
    EXPECT_NEAR (SpectrumAnalyser::harmonicRatio (mags.data(), d), 1.0, 0.01);

    // Equal partials at 1x to 4x: centroid 2.5 times the fundamental.
    for (int h = 2; h <= 4; ++h)
    {
        // Partials at bins 20, 30 and 40, each with the same half-height neighbours as bin 10; the
        // mean of 10, 20, 30 and 40 is 25, which is 2.5 × 10.
        mags[(size_t) (10 * h)] = 1.0f;
        mags[(size_t) (10 * h - 1)] = mags[(size_t) (10 * h + 1)] = 0.5f;
    }
    EXPECT_NEAR (SpectrumAnalyser::harmonicRatio (mags.data(), d), 2.5, 0.05);

    // Silence, or a first peak outside 25..320 Hz, says nothing.
    std::vector<float> silent (2048, 0.0f);
    // A negative ratio is the "no answer" result.
    EXPECT_LT (SpectrumAnalyser::harmonicRatio (silent.data(), d), 0.0);
}

//==============================================================================
TEST (KickFundamental, SearchRules)
{
    const float fs = 48000.0f;
    std::vector<float> x (2048, 0.0f);
    auto at = [&x] (int k) { return x[(size_t) k]; };

    // 150 Hz is the fallback both on silence and when there are too few bins to search.
    EXPECT_EQ (findKickFundamental (at, 2048, fs), 150.0f); // silent
    EXPECT_EQ (findKickFundamental (at, 3, fs), 150.0f); // too few bins

    // A peak at bin 10 (117 Hz) falling below a quarter after bin 12.
    x[10] = 1.0f;
    x[11] = 0.6f;
    x[12] = 0.3f;
    x[13] = 0.2f;
    // Bin 12 (0.3) is the last bin at or above a quarter of the peak, since bin 13 (0.2) is below
    // it, so the result is 12 × 48000 / 4096 = 140.625 Hz.
    EXPECT_NEAR (findKickFundamental (at, 2048, fs), 12 * fs / 4096.0f, 1e-3f);

    // Clamped to 90..250 Hz.
    std::fill (x.begin(), x.end(), 0.0f);
    // Bin 4 is 46.875 Hz, below the lower limit, so it is clamped up to 90 Hz.
    x[4] = 1.0f; // 47 Hz
    EXPECT_EQ (findKickFundamental (at, 2048, fs), 90.0f);
    // A flat spectrum never falls below a quarter, so the search stops at bin 21 (246.1 Hz), the
    // last bin at or below 250 Hz; bin 22 would be 257.8 Hz.
    std::fill (x.begin(), x.end(), 1.0f); // flat: walks to the 250 Hz bin
    EXPECT_NEAR (findKickFundamental (at, 2048, fs), 21 * fs / 4096.0f, 1e-3f);
}

//==============================================================================
TEST (BassLearn, NearSilenceNeverCompletes)
{
    auto p = makeBass (48000.0);
    const auto quiet = material::bass (48000.0, 2.0, 3, 0.0005f); // about -70 dBFS
    EXPECT_FALSE (learnOn (*p, quiet, nullptr, 10.0));
    // The countdown never moved, so quiet frames do not count towards Learn.
    EXPECT_EQ (p->getEngine().getAnalyser().getLearnCountdown(), 240000);
    EXPECT_FALSE (p->agLearned.load());
}

TEST (BassLearn, CompletesAndStoresResultsAtBothRates)
{
    for (double sr : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (sr);
        auto p = makeBass (sr);
        // Starting at 1 makes it visible that a completed Learn sets the version to 2.
        p->dspVersion = 1;
        const auto bassLine = material::bass (sr, 4.0, 3);

        ASSERT_TRUE (learnOn (*p, bassLine, nullptr, 8.0));
        EXPECT_EQ (p->dspVersion.load(), 2);
        EXPECT_TRUE (p->agLearned.load());
        // The stored level must lie within 1.5 dB of channel 0's RMS over the whole clip.
        EXPECT_NEAR (p->agRmsDb.load(),
                     20.0f * std::log10 (rms (bassLine.getReadPointer (0), bassLine.getNumSamples())),
                     1.5f);
        // With no side-chain and no kick instance, no kick level is stored and the polarity stays
        // at 1.
        EXPECT_EQ (p->agKick.load(), 0.0f);
        EXPECT_EQ (p->phasePolarity.load(), 1.0f);

        // The band energies sit where the bass is, below 400 Hz, not above 1 kHz.
        float low = 0.0f, high = 0.0f;
        // The bands are indexed 0 to 23, the same 24 that are saved and restored in
        // ResultsSurviveSaveAndLoad.
        for (int i = 0; i < 16; ++i)
            low += p->agBands[(size_t) i].load();
        for (int i = 21; i < 24; ++i)
            high += p->agBands[(size_t) i].load();
        EXPECT_GT (low, 100.0f * high);
    }
}

TEST (BassLearn, PolarityAgainstASideChainKick)
{
    const double sr = 48000.0;
    const auto kick = material::kick (sr, 4.0);
    const auto bassLine = material::bass (sr, 4.0, 2, 0.15f);

    for (float sign : { 1.0f, -1.0f })
    {
        SCOPED_TRACE (sign);
        // The bass track carries the kick's low end, in phase or inverted.
        auto mixed = bassLine;
        // The kick is mixed into the bass track at 0.6 × sign, so when sign is −1 the bass track
        // carries the kick inverted relative to the side-chain.
        for (int ch = 0; ch < 2; ++ch)
            mixed.addFrom (ch, 0, kick, ch, 0, kick.getNumSamples(), 0.6f * sign);

        auto p = makeBass (sr, true);
        setParam (*p, "tp_safe", 0.0f);
        // The clean kick goes to the side-chain, so polarity is found by comparing it with the
        // kick inside the bass track.
        ASSERT_TRUE (learnOn (*p, mixed, &kick, 8.0));
        EXPECT_EQ (p->phasePolarity.load(), sign);
        EXPECT_NEAR (p->agKick.load(), 0.5f, 0.3f); // the low-passed kick's peak

        // The output then glides to the found polarity.
        setParam (*p, "learn", 0.0f);
        // Four silent channels match the side-chain layout; 30 blocks of 512 give about 0.32 s for
        // the glide to settle.
        juce::AudioBuffer<float> block (4, 512);
        block.clear();
        juce::MidiBuffer midi;
        for (int i = 0; i < 30; ++i)
            p->processBlock (block, midi);
        EXPECT_NEAR (p->getEngine().getPolarity().getPolarityNow(), sign, 0.01f);
    }
}

TEST (BassLearn, GroupKickLeavesPolarityAlone)
{
    const double sr = 48000.0;
    const auto kick = material::kick (sr, 4.0);
    auto inverted = material::bass (sr, 4.0, 2, 0.15f);
    for (int ch = 0; ch < 2; ++ch)
        inverted.addFrom (ch, 0, kick, ch, 0, kick.getNumSamples(), -0.6f);

    ZQ2AudioProcessor kickInstance;
    setParam (kickInstance, "role", 0.0f);
    prepare (kickInstance, sr, 512);
    auto bass = makeBass (sr);
    // The Bass gets no side-chain here, so any kick it hears can only come from the kick instance
    // in the same loop.
    setParam (*bass, "learn", 1.0f);

    juce::MidiBuffer midi;
    for (int done = 0; done < (int) (sr * 8) && ! bass->learnCompleted.load(); done += 512)
    {
        juce::AudioBuffer<float> k (2, 512), b (2, 512);
        for (int ch = 0; ch < 2; ++ch)
        {
            // 4 s at 48 kHz is 192000 samples, exactly 375 blocks, so each 512-sample copy stays
            // inside the clip.
            k.copyFrom (ch, 0, kick, ch, done % kick.getNumSamples(), 512);
            b.copyFrom (ch, 0, inverted, ch, done % inverted.getNumSamples(), 512);
        }
        // The kick instance runs before the Bass within each block.
        kickInstance.processBlock (k, midi);
        bass->processBlock (b, midi);
    }

    ASSERT_TRUE (bass->learnCompleted.load());
    // Polarity stays at 1 even though the Bass's own track carries the kick inverted.
    EXPECT_EQ (bass->phasePolarity.load(), 1.0f);
    EXPECT_GT (bass->agKick.load(), 0.1f); // the group's kick was heard
}

//==============================================================================
TEST (LearnSuggestions, PureAndRichBassTiltOppositeWays)
{
    const double sr = 44100.0;

    auto pure = makeBass (sr);
    // The pure and rich clips differ only in material::bass's third argument, 1 here against 12
    // below.
    ASSERT_TRUE (learnOn (*pure, material::bass (sr, 4.0, 1), nullptr, 8.0));
    const auto pureSuggestion = pure->computeLearnSuggestions();
    EXPECT_NEAR (pureSuggestion.gravity, 13.0f, 1.0f);

    auto rich = makeBass (sr);
    ASSERT_TRUE (learnOn (*rich, material::bass (sr, 4.0, 12), nullptr, 8.0));
    const auto richSuggestion = rich->computeLearnSuggestions();
    EXPECT_LT (richSuggestion.gravity, 0.0f);

    // The pivot follows the bass's centroid: higher for the richer sound.
    EXPECT_GE (pureSuggestion.pivot, 40.0f);
    EXPECT_LT (pureSuggestion.pivot, 100.0f);
    EXPECT_GT (richSuggestion.pivot, pureSuggestion.pivot);
    EXPECT_LE (richSuggestion.pivot, 300.0f);
    EXPECT_FALSE (pureSuggestion.setDucking); // no kick anywhere
    EXPECT_FALSE (richSuggestion.setDucking);
}

TEST (LearnSuggestions, AppliedWithoutAKickLeavesDuckingAlone)
{
    auto p = makeBass (48000.0);
    // Ducking and its settings are given values different from what Learn would choose, and
    // autogain is switched off, so any parameter that Learn changes shows up.
    setParam (*p, "dyn_on", 0.0f);
    setParam (*p, "dyn_thresh", -12.0f);
    setParam (*p, "sc_ratio", 7.0f);
    setParam (*p, "autogain", 0.0f);

    ASSERT_TRUE (learnOn (*p, material::bass (48000.0, 4.0, 3), nullptr, 8.0));
    const auto expected = p->computeLearnSuggestions();
    // Applying consumes the result: learnCompleted is cleared, so a second call returns false.
    ASSERT_TRUE (p->applyLearnResults());
    EXPECT_FALSE (p->learnCompleted.load());
    EXPECT_FALSE (p->applyLearnResults()); // taken once

    EXPECT_NEAR (getParam (*p, "pivot"), expected.pivot, 0.006f);
    EXPECT_NEAR (getParam (*p, "gravity"), expected.gravity, 0.006f);
    EXPECT_FLOAT_EQ (getParam (*p, "slope"), 1.0f);
    EXPECT_EQ (getParam (*p, "autogain"), 1.0f);
    EXPECT_FLOAT_EQ (getParam (*p, "hpf_freq"), 30.0f);
    EXPECT_EQ (getParam (*p, "hpf_on"), 1.0f);
    // The gain is set to whatever autoGainDb reports after applying.
    EXPECT_NEAR (getParam (*p, "gain"), p->autoGainDb(), 0.006f);
    EXPECT_EQ (getParam (*p, "learn"), 0.0f);

    EXPECT_EQ (getParam (*p, "dyn_on"), 0.0f);
    EXPECT_FLOAT_EQ (getParam (*p, "dyn_thresh"), -12.0f);
    EXPECT_FLOAT_EQ (getParam (*p, "sc_ratio"), 7.0f);
}

TEST (LearnSuggestions, AKickSetsTheDucking)
{
    const double sr = 48000.0;
    const auto kick = material::kick (sr, 4.0);
    auto p = makeBass (sr, true);
    ASSERT_TRUE (learnOn (*p, material::bass (sr, 4.0, 3), &kick, 8.0));

    const auto s = p->computeLearnSuggestions();
    ASSERT_TRUE (s.setDucking);
    // The threshold sits 6 dB below the loudest kick level heard, converted to dB.
    EXPECT_NEAR (s.dynThresh, 20.0f * std::log10 (p->getEngine().getAnalyser().getMaxKickLevel()) - 6.0f, 0.01f);
    EXPECT_EQ (s.scRatio, 3.0f); // the side-chain leaves no group spectrum to overlap with

    p->applyLearnResults();
    EXPECT_EQ (getParam (*p, "dyn_on"), 1.0f);
    EXPECT_NEAR (getParam (*p, "dyn_thresh"), s.dynThresh, 0.006f);
}

TEST (LearnSuggestions, HostSeesCompleteGestures)
{
    struct GestureCounter : juce::AudioProcessorListener
    {
        int begins = 0, ends = 0, changes = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }
    };

    auto p = makeBass (48000.0);
    ASSERT_TRUE (learnOn (*p, material::bass (48000.0, 4.0, 3), nullptr, 8.0));

    GestureCounter counter;
    p->addListener (&counter);
    p->applyLearnResults();
    p->removeListener (&counter);

    EXPECT_EQ (counter.begins, 8); // seven suggestions and Learn off
    EXPECT_EQ (counter.ends, 8);
    // At least one change per gesture; a parameter may report more than one change.
    EXPECT_GE (counter.changes, 8);
}

//==============================================================================
TEST (KickLearn, GroupLearnFindsTheKicksFundamental)
{
    for (double sr : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (sr);
        // A kick settling near 120 Hz.
        const auto kick = material::kick (sr, 4.0, 220.0, 120.0);

        ZQ2AudioProcessor kickInstance, otherGroup;
        setParam (kickInstance, "role", 0.0f);
        setParam (otherGroup, "role", 0.0f);
        // The other kick is placed in group 2, while kickInstance's group is left as it is, so
        // only kickInstance should take part in the Bass's Learn.
        setParam (otherGroup, "group", 2.0f);
        prepare (kickInstance, sr, 512);
        prepare (otherGroup, sr, 512);
        auto bass = makeBass (sr);

        juce::MidiBuffer midi;
        juce::AudioBuffer<float> silence (2, 512);
        silence.clear();
        setParam (*bass, "learn", 1.0f);
        // One silent block with Learn on, before any kick audio, is what starts the group Learn;
        // the Bass is not run again in the loop.
        bass->processBlock (silence, midi);

        int done = 0;
        while (! kickInstance.learnCompleted.load() && done < (int) (sr * 9))
        {
            juce::AudioBuffer<float> k (2, 512);
            for (int ch = 0; ch < 2; ++ch)
                k.copyFrom (ch, 0, kick, ch, done % (kick.getNumSamples() - 512), 512);
            auto k2 = k;
            kickInstance.processBlock (k, midi);
            otherGroup.processBlock (k2, midi);
            done += 512;
        }

        ASSERT_TRUE (kickInstance.learnCompleted.load());
        EXPECT_LT (done, (int) (sr * 8)); // within the eight-second window
        EXPECT_FALSE (otherGroup.learnCompleted.load());
        EXPECT_EQ (kickInstance.dspVersion.load(), 2);
        EXPECT_GT (kickInstance.detectHz.load(), 110.0f);
        EXPECT_LT (kickInstance.detectHz.load(), 200.0f);

        // The kick low-pass follows on the next block; the Kick's Learn switches off.
        kickInstance.processBlock (silence, midi);
        // The engine takes up the detected frequency only on the block after completion, which is
        // why one silent block is processed first.
        EXPECT_EQ (kickInstance.getEngine().getKickLowPassHz(), kickInstance.detectHz.load());
        EXPECT_TRUE (kickInstance.applyLearnResults());
        EXPECT_EQ (getParam (kickInstance, "learn"), 0.0f);
        EXPECT_FALSE (kickInstance.getEngine().isGroupLearnActive());
    }
}

TEST (Learn, ResultsSurviveSaveAndLoad)
{
    auto p = makeBass (48000.0);
    ASSERT_TRUE (learnOn (*p, material::bass (48000.0, 4.0, 3), nullptr, 8.0));
    // A snapshot of the fields that state saving covers, taken before the state is written out.
    const auto learned = p->getSavedFields();
    ASSERT_TRUE (learned.agLearned);

    juce::MemoryBlock state;
    p->getStateInformation (state);
    ZQ2AudioProcessor restored;
    ASSERT_TRUE (restored.restoreState (state.getData(), (int) state.getSize()));

    const auto loaded = restored.getSavedFields();
    EXPECT_EQ (loaded.dspVersion, 2);
    EXPECT_TRUE (loaded.agLearned);
    EXPECT_FLOAT_EQ (loaded.agRmsDb, learned.agRmsDb);
    EXPECT_FLOAT_EQ (loaded.phasePolarity, learned.phasePolarity);
    for (size_t i = 0; i < 24; ++i)
        EXPECT_NEAR (loaded.agBands[i], learned.agBands[i], std::abs (learned.agBands[i]) * 1e-5f);
    EXPECT_NEAR (restored.autoGainDb(), p->autoGainDb(), 1e-3f);
}

TEST (BassLearn, AnalyserRunsOnlyForLearnOrAnOpenEditor)
{
    // 8 × 48000 / 4096 = 93.75 Hz, so the tone lands on bin 8.
    const auto tone = makeSine (2, 48000, 48000.0, 93.75, 0.5f); // FFT bin 8
    auto spectrumAfter = [&tone] (bool learn, bool editorOpen)
    {
        auto p = makeBass (48000.0);
        setParam (*p, "learn", learn ? 1.0f : 0.0f);
        p->editorOpen = editorOpen;
        render (*p, tone, 512);
        return p->getEngine().getAnalyser().spectrumInAt (8);
    };

    // With Learn off and no editor the analyser never runs, so the bin stays exactly 0.
    EXPECT_EQ (spectrumAfter (false, false), 0.0f);
    EXPECT_GT (spectrumAfter (false, true), 0.1f);
    EXPECT_GT (spectrumAfter (true, false), 0.1f);
}

// With no window open the processor ends a completed Learn itself, from the
// message loop (the audio thread only raises a flag), so the host hears of
// the learned values; with a window open it leaves that to the window.
TEST (LearnSuggestions, WithNoEditorTheProcessorAppliesACompletedLearnItself)
{
    // Dispatches queued messages until the condition holds or the time runs out, sleeping 2 ms
    // whenever the queue is empty, and returns whether the condition finally holds.
    auto pumpUntil = [] (auto&& condition, int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        while (! condition() && juce::Time::getMillisecondCounter() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (2);
        return condition();
    };

    for (const bool editorOpen : { false, true })
    {
        SCOPED_TRACE (editorOpen ? "editor open" : "no editor");
        auto p = makeBass (48000.0);
        p->editorOpen = editorOpen;
        // hpf_on starts off, so seeing it switched on shows that the learned results were applied.
        setParam (*p, "hpf_on", 0.0f);
        ASSERT_TRUE (learnOn (*p, material::bass (48000.0, 4.0, 3), nullptr, 8.0));

        const bool applied = pumpUntil ([&] { return getParam (*p, "learn") == 0.0f; }, 3000);
        EXPECT_EQ (applied, ! editorOpen);
        // With an editor open, learnCompleted stays raised because nothing has taken the result.
        EXPECT_EQ (p->learnCompleted.load(), editorOpen);
        EXPECT_EQ (getParam (*p, "hpf_on"), editorOpen ? 0.0f : 1.0f);
    }
}
