// The host's block size never changes the sound or what Learn suggests: the
// same material and settings through instances driven in blocks of 1, 7, 32,
// 64, 333, 512 and 4096 samples give the same output, sample for sample, and
// the same learned settings. The linked Kick instance runs first in each
// block, as an offline renderer runs its tracks.

#include "Material.h"
#include "SignalHelpers.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace zq2test;

namespace
{
constexpr double sampleRate = 48000.0;
const int blockSizes[] = { 1, 7, 32, 64, 333, 512, 4096 };

enum class Source
{
    none,
    sideChain,
    group
};

struct Case
{
    const char* what;
    Source source;
    std::vector<std::pair<const char*, float>> settings;
};

/** A ZQ-2 on the bass with its kick on the side-chain or in a second ZQ-2 in
    the Kick role of its group, both prepared for one block size. */
struct Session
{
    Session (const Case& c, int blockSize) : source (c.source), block (blockSize)
    {
        bass.getBus (true, 1)->enable (source == Source::sideChain);
        setParam (bass, "group", 4.0f);
        setParam (kick, "group", 4.0f);
        setParam (kick, "role", 0.0f);
        for (const auto& [id, value] : c.settings)
            setParam (bass, id, value);
        prepare (bass, sampleRate, block);
        if (source == Source::group)
            prepare (kick, sampleRate, block);
    }

    /** Samples [start, start + n) of the material through both instances;
        the bass's output lands in `out` when given. */
    void process (const juce::AudioBuffer<float>& bassIn,
                  const juce::AudioBuffer<float>& kickIn,
                  int start,
                  int n,
                  juce::AudioBuffer<float>* out)
    {
        const int length = bassIn.getNumSamples();
        auto copyLooped = [&] (juce::AudioBuffer<float>& dest, int firstChannel, const juce::AudioBuffer<float>& src)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    dest.setSample (firstChannel + ch, i, src.getSample (ch, (start + i) % length));
        };

        if (source == Source::group)
        {
            juce::AudioBuffer<float> k (kick.getTotalNumInputChannels(), n);
            k.clear();
            copyLooped (k, 0, kickIn);
            kick.processBlock (k, midi);
        }

        juce::AudioBuffer<float> b (bass.getTotalNumInputChannels(), n);
        b.clear();
        copyLooped (b, 0, bassIn);
        if (source == Source::sideChain)
            copyLooped (b, 2, kickIn);
        bass.processBlock (b, midi);

        if (out != nullptr)
            for (int ch = 0; ch < 2; ++ch)
                out->copyFrom (ch, start, b, ch, 0, n);
    }

    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& bassIn, const juce::AudioBuffer<float>& kickIn)
    {
        juce::AudioBuffer<float> out (2, bassIn.getNumSamples());
        for (int start = 0; start < bassIn.getNumSamples(); start += block)
            process (bassIn, kickIn, start, juce::jmin (block, bassIn.getNumSamples() - start), &out);
        return out;
    }

    /** Runs Learn on the looped material as the editor would, then returns
        every parameter of the Bass instance with the suggestions applied. */
    std::vector<float> learn (const juce::AudioBuffer<float>& bassIn, const juce::AudioBuffer<float>& kickIn)
    {
        setParam (bass, "learn", 1.0f);
        const int limit = (int) (sampleRate * 20.0);
        for (int start = 0; start < limit && ! bass.learnCompleted.load(); start += block)
            process (bassIn, kickIn, start, block, nullptr);
        EXPECT_TRUE (bass.learnCompleted.load());
        bass.applyLearnResults();
        return allParameterValues (bass);
    }

    Source source;
    int block;
    ZQ2AudioProcessor bass, kick;
    juce::MidiBuffer midi;
};

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float d = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            d = std::max (d, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return d;
}

const std::pair<const char*, float> ducking[] = { { "dyn_on", 1.0f }, { "dyn_thresh", -30.0f }, { "sc_ratio", 6.0f } };
} // namespace

TEST (EveryBlockSize, TheSameSound)
{
    const auto bassIn = material::bass (sampleRate, 1.5, 3);
    const auto kickIn = material::kick (sampleRate, 1.5);
    std::vector<std::pair<const char*, float>> duck (std::begin (ducking), std::end (ducking));
    auto with = [&duck] (std::vector<std::pair<const char*, float>> more)
    {
        more.insert (more.begin(), duck.begin(), duck.end());
        return more;
    };

    const Case cases[] = {
        { "defaults", Source::none, {} },
        { "side-chain ducking", Source::sideChain, duck },
        { "group-linked Kick", Source::group, duck },
        { "group-linked Kick, focused, with the sub-cut",
          Source::group,
          with ({ { "sc_focus", 4.0f }, { "hpf_on", 1.0f }, { "hpf_freq", 60.0f } }) },
        { "oversampling with drive, the ceiling pushed",
          Source::sideChain,
          with ({ { "os_factor", 2.0f },
                  { "drive_algo", 3.0f },
                  { "tp_ceiling", -3.0f },
                  { "volume", 9.0f },
                  { "gravity", 12.0f } }) },
        { "Kick role", Source::none, { { "role", 0.0f }, { "gravity", 12.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // One session at a time: the group link is the process's.
        const auto expected = Session (c, 512).render (bassIn, kickIn);
        if (c.source != Source::none)
        {
            EXPECT_GT (largestDifference (expected, Session ({ "", Source::none, {} }, 512).render (bassIn, kickIn)),
                       1.0e-3f)
                << "the kick changed nothing";
        }

        for (int block : blockSizes)
        {
            SCOPED_TRACE ("blocks of " + std::to_string (block));
            Session s (c, block);
            EXPECT_LE (largestDifference (expected, s.render (bassIn, kickIn)), 1.0e-6f);
        }
    }
}

TEST (EveryBlockSize, TheSameLearnSuggestions)
{
    const auto bassIn = material::bass (sampleRate, 4.0, 4);
    const auto kickIn = material::kick (sampleRate, 4.0);

    for (auto source : { Source::sideChain, Source::group })
    {
        SCOPED_TRACE (source == Source::group ? "group-linked Kick" : "side-chain");
        const Case c { "", source, {} };
        std::vector<float> expected;
        {
            Session reference (c, 512);
            expected = reference.learn (bassIn, kickIn);
            EXPECT_EQ (getParam (reference.bass, "dyn_on"), 1.0f) << "Learn heard no kick";
        }

        for (int block : blockSizes)
        {
            SCOPED_TRACE ("blocks of " + std::to_string (block));
            Session s (c, block);
            EXPECT_EQ (s.learn (bassIn, kickIn), expected);
        }
    }
}

TEST (EveryBlockSize, TheDuckingDisplayShowsEveryFrameItTouches)
{
    // The ducking works on 32-sample frames: each block shows the largest
    // reduction of the frames it touches, so a block shorter than a frame
    // shows its frame's (not nothing), and the meters read alike at any size.
    const auto bassIn = material::bass (sampleRate, 1.5, 3);
    const auto kickIn = material::kick (sampleRate, 1.5);
    const Case c { "group-linked Kick", Source::group, { std::begin (ducking), std::end (ducking) } };
    constexpr int frame = 32;
    const int length = bassIn.getNumSamples() / frame * frame;

    // Blocks of one frame show that frame's values.
    std::vector<std::array<float, 7>> frames;
    {
        Session s (c, frame);
        for (int start = 0; start < length; start += frame)
        {
            s.process (bassIn, kickIn, start, frame, nullptr);
            const auto& d = s.bass.getEngine().display;
            auto& f = frames.emplace_back();
            f[0] = d.duckDepthDb.load();
            for (size_t j = 0; j < 6; ++j)
                f[j + 1] = d.bandDuckDb[j].load();
        }
    }
    float deepest = 0.0f;
    for (const auto& f : frames)
        deepest = std::max (deepest, f[0]);
    ASSERT_GT (deepest, 3.0f) << "the kick ducked nothing";

    for (int block : { 1, 2, 7, 13, 64, 333 })
    {
        SCOPED_TRACE ("blocks of " + std::to_string (block));
        Session s (c, block);
        for (int start = 0; start + block <= length; start += block)
        {
            s.process (bassIn, kickIn, start, block, nullptr);
            std::array<float, 7> expected {};
            for (int f = start / frame; f <= (start + block - 1) / frame; ++f)
                for (size_t i = 0; i < expected.size(); ++i)
                    expected[i] = std::max (expected[i], frames[(size_t) f][i]);

            const auto& d = s.bass.getEngine().display;
            ASSERT_NEAR (d.duckDepthDb.load(), expected[0], 1.0e-5f) << "at sample " << start;
            for (size_t j = 0; j < 6; ++j)
                ASSERT_NEAR (d.bandDuckDb[j].load(), expected[j + 1], 1.0e-5f) << "band " << j << " at sample " << start;
        }
    }
}
