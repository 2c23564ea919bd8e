/*
 * Checks how ZQ2AudioProcessor answers a host. It tests the fixed replies about name, MIDI,
 * latency and programs, and that program calls leave the saved state as it was. It checks that
 * creating and deleting the editor sets and then clears editorOpen, and that an instance processed
 * before any prepare returns its input sample for sample. Last, it checks that slices flagged
 * through setContinuesHostBlock keep the loudest peak of the host block. Each test builds its own
 * processor, so no state passes between tests.
 */
#include "SignalHelpers.h"
#include "TestHelpers.h"

#include "editor/ZQ2AudioProcessorEditor.h"

using namespace zq2test;

// These values are read with no prepare at all: one program named "Default", no latency, no tail
// and no bypass parameter.
TEST (Processor, FixedAnswersToTheHost)
{
    ZQ2AudioProcessor p;

    EXPECT_EQ (p.getName(), "ZQ-2");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_EQ (p.getBypassParameter(), nullptr);

    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
}

TEST (Processor, ProgramCallsChangeNothing)
{
    ZQ2AudioProcessor p;
    // Gravity is moved off its default so the saved state differs from a fresh one, and a program
    // call that reset parameters would change it.
    setParam (p, "gravity", 10.0f);
    const auto before = saveState (p);

    p.setCurrentProgram (0);
    p.changeProgramName (0, "Renamed");

    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_EQ (saveState (p), before);
}

TEST (Processor, EditorSetsAndClearsEditorOpen)
{
    ZQ2AudioProcessor p;
    EXPECT_FALSE (p.editorOpen.load());

    // A second round shows that a new editor sets the flag again after the first editor was
    // deleted.
    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_TRUE (p.editorOpen.load());
        EXPECT_EQ (editor->getWidth(), 982);
        EXPECT_EQ (editor->getHeight(), 520);
        EXPECT_NE (dynamic_cast<ZQ2AudioProcessorEditor*> (editor.get()), nullptr);

        // editorBeingDeleted is called while the editor still exists, then the editor is
        // destroyed; the flag must be false once both have run.
        p.editorBeingDeleted (editor.get());
        editor.reset();
        EXPECT_FALSE (p.editorOpen.load());
    }
}

namespace
{
// Compares exact sample values in the first `channels` channels, using a's length for both
// buffers, so b must be at least as long as a.
bool buffersEqual (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channels)
{
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (ch, i) != b.getSample (ch, i))
                return false;
    return true;
}
} // namespace

TEST (Processor, UnpreparedInstancePassesAudioThrough)
{
    // Some hosts process before preparing; nothing is built yet, so nothing changes.
    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        ZQ2AudioProcessor p;
        const auto set = juce::AudioChannelSet::canonicalChannelSet (channels);
        ASSERT_TRUE (p.setChannelLayoutOfBus (true, 0, set));
        ASSERT_TRUE (p.setChannelLayoutOfBus (false, 0, set));

        juce::MidiBuffer midi;
        for (int bypassed = 0; bypassed < 2; ++bypassed)
        {
            // The seed is 7 for processBlock and 8 for processBlockBypassed, so each path gets its
            // own noise.
            auto input = makeNoise (channels, 512, 7 + bypassed);
            auto buffer = input;
            if (bypassed == 0)
                p.processBlock (buffer, midi);
            else
                p.processBlockBypassed (buffer, midi);

            EXPECT_TRUE (buffersEqual (buffer, input, channels));
        }
    }
}

// A wrapper that cuts one long host block into several calls says which
// calls continue it: the meters then show the loudest moment of the whole
// host block, in either role, and a new host block starts afresh.
TEST (Processor, SlicesOfOneHostBlockShareTheirMeterReading)
{
    for (const float role : { 1.0f, 0.0f })
    {
        SCOPED_TRACE (role == 1.0f ? "Bass" : "Kick");
        ZQ2AudioProcessor p;
        setParam (p, "role", role);
        prepare (p, 48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        auto process = [&] (float level)
        {
            fillSine (buffer, level, 0.05f);
            p.processBlock (buffer, midi);
            return p.getEngine().display.peakLevel.load();
        };
        // Four quiet blocks come first, so quietPeak is read after the output ramp has finished.
        for (int b = 0; b < 4; ++b) // (past the output's first-block ramp)
            process (0.001f);
        const float quietPeak = process (0.001f);

        p.setContinuesHostBlock (false);
        const float loudPeak = process (0.5f);
        // The loud peak must be more than 20 times the quiet one, or the two comparisons below
        // could not tell the cases apart.
        ASSERT_GT (loudPeak, 20.0f * quietPeak);

        p.setContinuesHostBlock (true);
        process (0.001f);
        // Two quiet slices are flagged as continuing the block. The second one still reports
        // exactly loudPeak, so the reading keeps the block's maximum and not the latest slice.
        EXPECT_EQ (process (0.001f), loudPeak) << "the later slices of the same host block";

        // New host blocks start afresh (once the loud block's tail has passed).
        p.setContinuesHostBlock (false);
        // Three quiet blocks let the loud block's tail pass; the fourth must be within 10% of
        // quietPeak.
        for (int b = 0; b < 3; ++b)
            process (0.001f);
        EXPECT_NEAR (process (0.001f), quietPeak, 0.1f * quietPeak) << "later host blocks";
    }
}
