// The fast engine against the straightforward reference engine kept in
// tests/reference: the same material, settings and block sizes through
// both, and every output sample compared.

#include "engine/Engine.h"
#include "engine/FastTanh.h"
#include "engine/RealFft.h"
#include "reference/Engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace
{
// -120 dBFS.
constexpr float sampleBound = 1.0e-6f;

// The test materials run through both engines; nameOf gives each one its trace label.
enum class Signal
{
    sweep,
    noise,
    impulses,
    silence,
    fullScale
};

const char* nameOf (Signal s)
{
    switch (s)
    {
        case Signal::sweep:
            return "sweep";
        case Signal::noise:
            return "noise";
        case Signal::impulses:
            return "impulses";
        case Signal::silence:
            return "silence";
        case Signal::fullScale:
            return "full scale";
    }
    // Reached only for a value outside the listed enumerators.
    return "?";
}

/** Two channels of test material, the right one different from the left. */
juce::AudioBuffer<float> makeSignal (Signal s, double sr, int length)
{
    juce::AudioBuffer<float> b (2, length);
    b.clear();
    // A fixed seed makes the noise repeatable. Each signal is built once and reused for every
    // block size and for both engines.
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    const double twoPi = juce::MathConstants<double>::twoPi;

    for (int i = 0; i < length; ++i)
    {
        const double t = i / sr;
        float l = 0.0f, r = 0.0f;
        switch (s)
        {
            case Signal::sweep:
            {
                // 20 Hz up to a quarter of the rate, exponentially.
                const double top = sr * 0.25, seconds = length / sr, k = std::log (top / 20.0) / seconds;
                // The phase is the integral of the instantaneous frequency 20·e^(k·t), which gives
                // 2π·20·(e^(k·t) − 1)/k. The frequency therefore reaches top exactly at t =
                // seconds. At 48000 Hz, top is 12000 and k = ln(600)/seconds.
                const double phase = twoPi * 20.0 * (std::exp (k * t) - 1.0) / k;
                l = (float) (0.5 * std::sin (phase));
                // The right channel is quieter and offset by 0.7 rad, so the two channels stay
                // distinct.
                r = (float) (0.4 * std::sin (phase + 0.7));
                break;
            }
            case Signal::noise:
                l = 0.5f * uniform (rng);
                r = 0.5f * uniform (rng);
                break;
            case Signal::impulses:
                // Impulses repeat every 997 samples on the left and every 613 on the right. Both
                // periods are prime, so the impulses land at varying offsets inside each block
                // size tested.
                l = i % 997 == 3 ? 1.0f : 0.0f;
                r = i % 613 == 11 ? -1.0f : 0.0f;
                break;
            case Signal::silence:
                break;
            case Signal::fullScale:
                // A 55 Hz square at full scale: the ceiling's curve works hard.
                l = std::sin (twoPi * 55.0 * t) >= 0.0 ? 1.0f : -1.0f;
                r = (float) std::sin (twoPi * 110.0 * t);
                break;
        }
        b.setSample (0, i, l);
        b.setSample (1, i, r);
    }
    return b;
}

/** A kick on the beat: the side-chain and the group's Kick instance. */
juce::AudioBuffer<float> makeKick (double sr, int length)
{
    juce::AudioBuffer<float> b (2, length);
    double phase = 0.0;
    for (int i = 0; i < length; ++i)
    {
        // beat is the time since the last beat, with beats 0.125 s apart.
        const double beat = std::fmod (i / sr, 0.125);
        // At each beat the pitch starts at 150 Hz and falls toward 50 Hz. The phase is accumulated
        // rather than recomputed from t, so the changing frequency causes no jumps.
        phase += juce::MathConstants<double>::twoPi * (50.0 + 100.0 * std::exp (-beat * 30.0)) / sr;
        // The amplitude decays from 0.8 as exp(−12·beat), and both channels are identical.
        const auto v = (float) (0.8 * std::exp (-beat * 12.0) * std::sin (phase));
        b.setSample (0, i, v);
        b.setSample (1, i, v);
    }
    return b;
}

// Engine configurations that each parameterised test runs for every sample rate.
enum class Setup
{
    bassDefaults,
    bassMono,
    bassEverythingOn, // side-chain ducking, tilt, sub-cut, analyser, controls moving
    bassWithGroupKick
};

const char* nameOf (Setup s)
{
    switch (s)
    {
        case Setup::bassDefaults:
            return "Bass defaults";
        case Setup::bassMono:
            return "Bass mono";
        case Setup::bassEverythingOn:
            return "Bass everything on";
        case Setup::bassWithGroupKick:
            return "Bass with group Kick";
    }
    return "?";
}

// bassDefaults and bassMono get default BlockParams. The other two switch everything on, with some
// values depending on progress = position/length. At progress 0.5, gravity = 12·sin(3) ≈ 1.69, the
// high-pass is on, polarity is still +1 and scFocus is 1.2. Position is a block start, so values
// change only at block boundaries, and each block size follows its own automation steps. Both
// engines get the same steps for a given block size.
BlockParams paramsFor (Setup setup, int position, int length)
{
    BlockParams p;
    if (setup == Setup::bassEverythingOn || setup == Setup::bassWithGroupKick)
    {
        const float progress = (float) position / (float) length;
        p.dynOn = true;
        p.dynThreshDb = -30.0f;
        p.scRatio = 6.0f;
        p.gravity = 12.0f * std::sin (6.0f * progress); // automated
        p.pivot = 120.0f;
        p.slope = 1.0f;
        p.hpfOn = progress > 0.3f;
        p.hpfFreq = 40.0f;
        p.volumeDb = 3.0f;
        p.autogain = false;
        p.gainDb = -2.0f;
        p.phasePolarity = progress > 0.6f ? -1.0f : 1.0f;
        p.tpCeilingDb = -1.0f;
        p.editorOpen = true;
        p.scFocus = progress > 0.8f ? 2.0f : 1.2f;
    }
    return p;
}

/** Runs one engine type over the material in blocks; returns the output. */
template <typename EngineType>
struct EngineRun
{
    // sharedData is declared before shared, and members are initialised in declaration order, so
    // the pointer exists before it is dereferenced.
    std::unique_ptr<InterPluginSharedData> sharedData = std::make_unique<InterPluginSharedData>();
    InterPluginSharedData& shared = *sharedData;
    EngineType bass, kick;
    juce::AudioBuffer<float> out;
    // Starts at 0 dB and keeps the deepest duck seen after any block.
    float largestDuckDb = 0.0f;
    std::vector<float> kickPeaks;
    std::vector<std::array<float, grouplink::numBins>> kickSpectra; // published by the Kick, in order

    /** With replaySpectra, each spectrum the Kick publishes is replaced with
        the one recorded from another run before the Bass reads it. */
    EngineRun (Setup setup,
               double sr,
               int blockSize,
               const juce::AudioBuffer<float>& input,
               const juce::AudioBuffer<float>& kickIn,
               const std::vector<std::array<float, grouplink::numBins>>* replaySpectra = nullptr)
    {
        // Denormals are flushed for the whole run, the same floating-point mode as on the audio
        // thread.
        juce::ScopedNoDenormals noDenormals; // as on the audio thread
        const int length = input.getNumSamples();
        // Only bassMono runs the bass on one channel; the kick is always stereo.
        const int channels = setup == Setup::bassMono ? 1 : 2;
        // Only bassEverythingOn passes audio on the side-chain. bassWithGroupKick gets its kick
        // through the shared data instead.
        const bool sideChain = setup == Setup::bassEverythingOn;
        const bool groupKick = setup == Setup::bassWithGroupKick;

        // Both engines point at the same shared data, so the Kick's published values are what the
        // Bass reads.
        bass.setSharedData (&shared);
        kick.setSharedData (&shared);
        auto params = paramsFor (setup, 0, length);
        bass.prepare (sr, blockSize, channels, params);
        BlockParams kickParams;
        kickParams.roleIndex = 0;
        kick.prepare (sr, blockSize, 2, kickParams);

        out = juce::AudioBuffer<float> (channels, length);
        // The work buffers hold a full block. A shorter last block is handled by views of n
        // samples.
        juce::AudioBuffer<float> block (channels, blockSize), sc (2, blockSize), kickBlock (2, blockSize);

        for (int start = 0; start < length; start += blockSize)
        {
            // The last block can be shorter. With 12288 samples in blocks of 31, there are 396
            // full blocks and a final block of 12.
            const int n = std::min (blockSize, length - start);
            params = paramsFor (setup, start, length);
            for (int c = 0; c < channels; ++c)
                block.copyFrom (c, 0, input, c, start, n);
            for (int c = 0; c < 2; ++c)
            {
                sc.copyFrom (c, 0, kickIn, c, start, n);
                kickBlock.copyFrom (c, 0, kickIn, c, start, n);
            }

            if (groupKick)
            {
                // Wraps the first n samples of kickBlock without copying, so the kick processes a
                // short last block at its real length.
                juce::AudioBuffer<float> view (kickBlock.getArrayOfWritePointers(), 2, 0, n);
                auto& member = shared.slots[0].members[0];
                // snapshotsDone before processing marks where this block's new snapshots begin.
                const auto before = member.snapshotsDone.load();
                kick.processKick (view, 2, kickParams);
                kickPeaks.push_back (member.peak.load());

                // Each spectrum the Kick published in this block, in order.
                for (auto s = before; s < member.snapshotsDone.load(); ++s)
                {
                    // snapshotIndex maps the running count s to the slot where that snapshot is
                    // stored.
                    auto& bins = member.snapshots[grouplink::snapshotIndex (member, s)];
                    auto& published = kickSpectra.emplace_back();
                    for (size_t b = 0; b < published.size(); ++b)
                    {
                        published[b] = bins[b].load();
                        // Index kickSpectra.size() − 1 pairs this run's k-th published spectrum
                        // with the k-th recorded one. The stored bins are overwritten before
                        // processBass below reads them.
                        if (replaySpectra != nullptr)
                            bins[b].store ((*replaySpectra)[kickSpectra.size() - 1][b]);
                    }
                }
            }

            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), channels, 0, n);
            // A default-constructed SideChain is used when no side-chain is passed.
            typename EngineType::SideChain side;
            if (sideChain)
                side = { sc.getArrayOfWritePointers(), 2 };
            bass.processBass (view, channels, side, params);
            // duckDepthDb is read after every block, so a short dip between blocks is still
            // caught.
            largestDuckDb = std::max (largestDuckDb, bass.display.duckDepthDb.load());

            for (int c = 0; c < channels; ++c)
                out.copyFrom (c, start, block, c, 0, n);
        }
    }
};

// Returns infinity as soon as either buffer holds a non-finite sample, so EXPECT_LT against any
// bound fails. b must have at least a's channels and samples.
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float d = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const float x = a.getSample (c, i), y = b.getSample (c, i);
            if (! std::isfinite (x) || ! std::isfinite (y))
                return INFINITY;
            d = std::max (d, std::abs (x - y));
        }
    return d;
}

// Parameterised over a Setup and a sample rate; the test body loops over signals and block sizes
// itself.
class AgainstReference : public ::testing::TestWithParam<std::tuple<Setup, double>>
{
};
} // namespace

TEST_P (AgainstReference, EverySignalAndBlockSizeWithinMinus120dBFS)
{
    const auto [setup, sr] = GetParam();
    const int length = 12288; // three analyser hops past the first frame
    const auto kickIn = makeKick (sr, length);

    for (auto signal : { Signal::sweep, Signal::noise, Signal::impulses, Signal::silence, Signal::fullScale })
    {
        const auto input = makeSignal (signal, sr, length);
        // Block sizes cover single samples, 31, 32 and 33 around 32, and two large sizes. All runs
        // must meet the same bound.
        for (int blockSize : { 1, 31, 32, 33, 512, 4096 })
        {
            SCOPED_TRACE (std::string (nameOf (setup)) + ", " + nameOf (signal) + ", " + std::to_string (sr)
                          + " Hz, blocks of " + std::to_string (blockSize));

            // The reference runs first, because its recorded kick spectra are replayed into the
            // fast run.
            EngineRun<reference::Engine> slow (setup, sr, blockSize, input, kickIn);
            // The group's Kick publishes a spectrum from its FFT, which rounds
            // differently from the reference's (checked below); the Bass is
            // compared on the reference's spectrum so that its output must
            // match to the same -120 dBFS as everywhere else.
            EngineRun<Engine> fast (setup, sr, blockSize, input, kickIn, &slow.kickSpectra);

            EXPECT_LT (largestDifference (slow.out, fast.out), sampleBound);
            // Duck depth is compared in dB, to 1e-4 dB.
            EXPECT_NEAR (slow.largestDuckDb, fast.largestDuckDb, 1.0e-4f);
            EXPECT_NEAR (slow.bass.display.peakLevel.load(), fast.bass.display.peakLevel.load(), sampleBound);
            // One peak is pushed per block only in bassWithGroupKick; in the other setups both
            // vectors are empty.
            ASSERT_EQ (slow.kickPeaks.size(), fast.kickPeaks.size());
            for (size_t i = 0; i < slow.kickPeaks.size(); ++i)
                ASSERT_NEAR (slow.kickPeaks[i], fast.kickPeaks[i], sampleBound) << i;

            // Spectra go through different FFTs (FFTW against the framework's):
            // each bin differs by the rounding of a 4096-point sum, a few parts
            // in a million of the largest bin of the frame.
            const auto spectrumBound = [] (auto&& valueAt, auto&& otherAt, int count)
            {
                // Starting largest at 1e-12 keeps the ratio finite for an all-zero spectrum such
                // as silence. A difference of 3e-6 against a largest bin of 2.0 gives 1.5e-6,
                // under the 1e-5 bound.
                float largest = 1.0e-12f, diff = 0.0f;
                for (int m = 0; m < count; ++m)
                {
                    largest = std::max (largest, std::abs (valueAt (m)));
                    diff = std::max (diff, std::abs (valueAt (m) - otherAt (m)));
                }
                return diff / largest;
            };
            const auto& a = slow.bass.getAnalyser();
            const auto& b = fast.bass.getAnalyser();
            const int bins = SpectrumAnalyser::numBins;
            EXPECT_LT (spectrumBound ([&] (int m) { return a.spectrumInAt (m); },
                                      [&] (int m) { return b.spectrumInAt (m); },
                                      bins),
                       1.0e-5f);
            EXPECT_LT (spectrumBound ([&] (int m) { return a.spectrumOutAt (m); },
                                      [&] (int m) { return b.spectrumOutAt (m); },
                                      bins),
                       1.0e-5f);
            // The counts must match before spectra are compared pair by pair.
            ASSERT_EQ (slow.kickSpectra.size(), fast.kickSpectra.size());
            for (size_t k = 0; k < slow.kickSpectra.size(); ++k)
                ASSERT_LT (spectrumBound ([&] (int m) { return slow.kickSpectra[k][(size_t) m]; },
                                          [&] (int m) { return fast.kickSpectra[k][(size_t) m]; },
                                          grouplink::numBins),
                           1.0e-5f)
                    << "spectrum " << k;
        }
    }
}

// 4 setups times 5 rates gives 20 instances, each running 5 signals at 6 block sizes.
INSTANTIATE_TEST_SUITE_P (Table,
                          AgainstReference,
                          ::testing::Combine (::testing::Values (Setup::bassDefaults,
                                                                 Setup::bassMono,
                                                                 Setup::bassEverythingOn,
                                                                 Setup::bassWithGroupKick),
                                              ::testing::Values (22050.0, 44100.0, 48000.0, 96000.0, 192000.0)));

TEST (AgainstReference, LearnGivesTheSameResults)
{
    const double sr = 48000.0;
    // 5.6 s at 48000 Hz is 268800 samples, exactly 525 blocks of 512.
    const int length = (int) (sr * 5.6);
    const auto input = makeSignal (Signal::sweep, sr, length);
    const auto kickIn = makeKick (sr, length);

    // A generic lambda, so one body drives both engine types; decltype names the matching Kind
    // enum for each completion type.
    auto learn = [&] (auto& engine, auto& completion)
    {
        auto shared = std::make_unique<InterPluginSharedData>();
        engine.setSharedData (shared.get());
        BlockParams p;
        p.learn = true;
        engine.prepare (sr, 512, 2, p);
        juce::AudioBuffer<float> block (2, 512), sc (2, 512);
        // Only full 512-sample blocks are processed. The loop stops at the first block after which
        // the completion kind is no longer none.
        for (int start = 0; start + 512 <= length && completion.kind == decltype (completion.kind)::none; start += 512)
        {
            for (int c = 0; c < 2; ++c)
            {
                block.copyFrom (c, 0, input, c, start, 512);
                sc.copyFrom (c, 0, kickIn, c, start, 512);
            }
            engine.processBass (block, 2, { sc.getArrayOfWritePointers(), 2 }, p);
            completion = engine.getLearnCompletion();
        }
    };

    reference::Engine slow;
    reference::LearnCompletion slowResult;
    Engine fast;
    LearnCompletion fastResult;
    learn (slow, slowResult);
    learn (fast, fastResult);

    // The reference only has to finish; the fast engine must finish as bass.
    ASSERT_NE (slowResult.kind, reference::LearnCompletion::Kind::none);
    ASSERT_EQ (fastResult.kind, LearnCompletion::Kind::bass);
    EXPECT_NEAR (fastResult.agRmsDb, slowResult.agRmsDb, 1.0e-4f);
    EXPECT_NEAR (fastResult.agKick, slowResult.agKick, 1.0e-5f);
    EXPECT_EQ (fastResult.phasePolarity, slowResult.phasePolarity);
    for (size_t b = 0; b < fastResult.agBands.size(); ++b)
        EXPECT_NEAR (fastResult.agBands[b], slowResult.agBands[b], 1.0e-4f * (1.0f + std::abs (slowResult.agBands[b])))
            << b;
}

//==============================================================================
TEST (FastTanh, ErrorBoundOverTheWholeFloatRange)
{
    // Every 16th float from 0 up to where tanh is 1 in single precision,
    // then beyond: the largest error against double-precision tanh, and the
    // odd symmetry. The bound is what the ceiling's comparison relies on.
    double largest = 0.0;
    // 0x7f800000 is the bit pattern of +infinity, so the loop walks positive finite floats in
    // order, every 16th pattern.
    for (std::uint32_t bits = 0; bits < 0x7f800000u; bits += 16)
    {
        float x;
        // memcpy turns the integer's bits into a float without breaking aliasing rules.
        std::memcpy (&x, &bits, sizeof (x));
        const float y = ceiling::fastTanh (x);
        largest = std::max (largest, std::abs ((double) y - std::tanh ((double) x)));
        // Odd symmetry must hold exactly, not just within the bound.
        ASSERT_EQ (ceiling::fastTanh (-x), -y) << x;
        if (x > 10.0f)
            bits += 0x1000; // saturated: sample the rest sparsely
    }
    EXPECT_LT (largest, 5.0e-7);
    // The infinities are outside the loop's range and are checked separately.
    EXPECT_EQ (ceiling::fastTanh (INFINITY), 1.0f);
    EXPECT_EQ (ceiling::fastTanh (-INFINITY), -1.0f);
}

TEST (RealFft, MagnitudesMatchTheFrameworkTransform)
{
    // Order 12 gives a 4096-point transform.
    constexpr int order = 12, n = 1 << order;
    RealFft fft (order);
    juce::dsp::FFT framework (order);
    // work has 2n floats because the framework's frequency-only transform needs an array twice the
    // FFT size. ours gets n/2 magnitudes.
    std::vector<float> work ((size_t) n * 2), ours ((size_t) n / 2);

    std::mt19937 rng (3);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    for (int i = 0; i < n; ++i)
        work[(size_t) i] = fft.input()[i] = uniform (rng) + (float) std::sin (0.05 * i);

    fft.magnitudes (ours.data());
    // true restricts the framework to non-negative frequencies; the loop below compares only the
    // first n/2.
    framework.performFrequencyOnlyForwardTransform (work.data(), true);

    float largest = 0.0f, diff = 0.0f;
    for (int k = 0; k < n / 2; ++k)
    {
        largest = std::max (largest, work[(size_t) k]);
        diff = std::max (diff, std::abs (work[(size_t) k] - ours[(size_t) k]));
    }
    // The bound is relative to the largest magnitude. The message names which backend RealFft
    // used.
    EXPECT_LT (diff, 1.0e-5f * largest) << (RealFft::usesFftw() ? "FFTW" : "framework");
}
