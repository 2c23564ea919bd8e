// Runs zq2-render as a user would, as a separate process.

#include "Material.h"
#include "ToolRunning.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace
{
// Every call starts the built zq2-render binary as its own process, with the given arguments.
RunResult runTool (const juce::StringArray& args) { return runProgram (ZQ2_RENDER_PATH, args); }

// Each test gets a new, empty temporary folder that already holds a 2-second, 48 kHz bass file
// named bass.wav.
class RenderTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only yields an unused name; createDirectory turns that name into the
        // folder, and a failed ASSERT here stops the test before its body runs.
        dir = juce::File::createTempFile ("zq2-render-test");
        ASSERT_TRUE (dir.createDirectory());
        bass = dir.getChildFile ("bass.wav");
        writeWav (bass, material::bass (48000.0, 2.0, 3), 48000.0);
    }

    // Deleting the folder recursively also removes anything the tool wrote into subfolders.
    void TearDown() override { dir.deleteRecursively(); }

    /** Files in the folder other than the given ones. */
    juce::StringArray extraFiles (const juce::StringArray& expected) const
    {
        juce::StringArray extra;
        // The search is recursive but compares bare file names, so a file in a subfolder with an
        // expected name is not reported as extra.
        for (const auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories, true))
            if (! expected.contains (f.getFileName()))
                extra.add (f.getFileName());
        return extra;
    }

    juce::File dir, bass;
};
} // namespace

TEST_F (RenderTool, DemoWritesItsFilesAndAReport)
{
    // The demo writes into a demo subfolder that does not yet exist.
    const auto r = runTool ({ "--demo", dir.getChildFile ("demo").getFullPathName(), "--quiet" });
    ASSERT_EQ (r.exitCode, 0) << r.output;

    for (auto name : { "input.wav", "output.wav", "plot.png", "report.txt" })
        EXPECT_TRUE (dir.getChildFile ("demo").getChildFile (name).existsAsFile()) << name;

    EXPECT_TRUE (r.output.contains ("Learn:")) << r.output;
    EXPECT_TRUE (r.output.contains ("true peak")) << r.output;
    EXPECT_TRUE (r.output.contains ("ducking depth")) << r.output;
    EXPECT_TRUE (r.output.contains ("Dyn In: On")) << r.output; // the demo's kick set up the ducking
    // The report file's full text must also appear in the tool's output.
    EXPECT_TRUE (r.output.contains (dir.getChildFile ("demo/report.txt").loadFileAsString()));

    double sr = 0.0;
    const auto in = readWav (dir.getChildFile ("demo/input.wav"), &sr);
    const auto out = readWav (dir.getChildFile ("demo/output.wav"));
    EXPECT_EQ (sr, 48000.0);
    // An 8-second demo input at 48 kHz holds 384000 samples.
    EXPECT_EQ (in.getNumSamples(), 8 * 48000);
    EXPECT_EQ (out.getNumSamples(), in.getNumSamples());
    EXPECT_EQ (out.getNumChannels(), in.getNumChannels());

    // The plot counts only if it decodes as an image.
    auto image = juce::ImageFileFormat::loadFrom (dir.getChildFile ("demo/plot.png"));
    EXPECT_TRUE (image.isValid());
}

TEST_F (RenderTool, NeutralSettingsGiveTheInputBackAligned)
{
    // Mono and stereo inputs go through the same path.
    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        // This 44.1 kHz input replaces the fixture's 48 kHz bass.wav, so the tool has to keep the
        // input's sample rate.
        const auto in = material::bass (44100.0, 2.0, 3, 0.4f, channels);
        writeWav (bass, in, 44100.0);
        const auto out = dir.getChildFile ("out.wav");

        // These settings leave only the oversampling stage in the chain.
        const auto r = runTool ({ bass.getFullPathName(),
                                  "-o",
                                  out.getFullPathName(),
                                  "--set",
                                  "tp_safe=0",
                                  "--set",
                                  "dyn_on=off",
                                  "--set",
                                  "gravity=0",
                                  "--quiet" });
        ASSERT_EQ (r.exitCode, 0) << r.output;
        // Removing the 4 samples of latency is what keeps the output the same length as the input
        // and in line with it.
        EXPECT_TRUE (r.output.contains ("latency removed: 4 samples")) << r.output;

        double sr = 0.0;
        const auto result = readWav (out, &sr);
        EXPECT_EQ (sr, 44100.0);
        ASSERT_EQ (result.getNumChannels(), channels);
        ASSERT_EQ (result.getNumSamples(), in.getNumSamples());

        // Only the oversampling filters remain: equal within their ripple,
        // with no offset in time.
        float worst = 0.0f;
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < in.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (result.getSample (ch, i) - in.getSample (ch, i)));
        // The largest difference over every channel and sample must stay under 0.01.
        EXPECT_LT (worst, 0.01f);
    }
}

TEST_F (RenderTool, SavedStateReproducesTheRenderBitForBit)
{
    const auto kick = dir.getChildFile ("kick.wav");
    writeWav (kick, material::kick (48000.0, 2.0), 48000.0);
    const auto state = dir.getChildFile ("state.bin");
    const auto first = dir.getChildFile ("first.wav");
    const auto second = dir.getChildFile ("second.wav");

    // The first run sets the parameters on the command line and saves the resulting state.
    auto r = runTool ({ bass.getFullPathName(),
                        "--sidechain",
                        kick.getFullPathName(),
                        "-o",
                        first.getFullPathName(),
                        "--set",
                        "gravity=6",
                        "--set",
                        "hpf_on=1",
                        "--set",
                        "dyn_on=1",
                        "--set",
                        "dyn_thresh=-24",
                        "--set",
                        "role=Bass",
                        "--state-out",
                        state.getFullPathName(),
                        "--quiet" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    // The report prints gravity with two decimals.
    EXPECT_TRUE (r.output.contains ("Gravity: 6.00")) << r.output;

    // The second run passes no --set, so matching output shows that the state file alone carries
    // every setting the first run used.
    r = runTool ({ bass.getFullPathName(),
                   "--sidechain",
                   kick.getFullPathName(),
                   "-o",
                   second.getFullPathName(),
                   "--state-in",
                   state.getFullPathName(),
                   "--quiet" });
    ASSERT_EQ (r.exitCode, 0) << r.output;

    // Comparing whole files also compares the WAV headers, not just the samples.
    juce::MemoryBlock a, b;
    ASSERT_TRUE (first.loadFileAsData (a));
    ASSERT_TRUE (second.loadFileAsData (b));
    EXPECT_TRUE (a == b);

    // And the state block is what a host stores: it loads into an instance.
    juce::MemoryBlock stateBytes;
    ASSERT_TRUE (state.loadFileAsData (stateBytes));
    // Only the first byte is checked here; stateXml below skips an 8-byte header before the XML.
    EXPECT_EQ (static_cast<const char*> (stateBytes.getData())[0], 'V');
}

TEST_F (RenderTool, LearnOnQuietMaterialFailsCleanly)
{
    // At a level of 0.0003 the material is too quiet for Learn to finish.
    writeWav (bass, material::bass (48000.0, 2.0, 3, 0.0003f), 48000.0);
    const auto out = dir.getChildFile ("out.wav");
    const auto r = runTool ({ bass.getFullPathName(), "--learn", "-o", out.getFullPathName() });
    // Exit code 1 marks a processing failure, apart from the 2 used for bad input in the next
    // test.
    EXPECT_EQ (r.exitCode, 1);
    EXPECT_TRUE (r.output.contains ("Learn could not complete")) << r.output;
    EXPECT_FALSE (out.exists());
}

TEST_F (RenderTool, BadInputGivesOneLineAndLeavesNoFile)
{
    const auto out = dir.getChildFile ("out.wav");
    const auto other = dir.getChildFile ("other-rate.wav");
    // A 44.1 kHz file, to clash with the 48 kHz bass when used as the side-chain.
    writeWav (other, material::kick (44100.0, 1.0), 44100.0);
    const auto empty = dir.getChildFile ("empty.wav");
    // A valid WAV with zero samples.
    writeWav (empty, juce::AudioBuffer<float> (2, 0), 48000.0);
    const auto garbage = dir.getChildFile ("garbage.wav");
    garbage.replaceWithText ("this is not audio");
    const auto surround = dir.getChildFile ("surround.wav");
    // Six silent channels of 4800 samples.
    writeWav (surround, juce::AudioBuffer<float> (6, 4800), 48000.0);
    const auto badState = dir.getChildFile ("bad.state");
    badState.replaceWithText ("nope");
    // A snapshot of the input, to show at the end that no case changed it.
    const auto bassBefore = bass.loadFileAsString();

    struct Case
    {
        const char* what;
        juce::StringArray args;
        const char* message;
        int exitCode;
    };
    const auto o = out.getFullPathName();
    const auto b = bass.getFullPathName();
    // Every case is a usage or input error and must end with exit code 2.
    const Case cases[] = {
        { "missing file", { dir.getChildFile ("nope.wav").getFullPathName(), "-o", o }, "does not exist", 2 },
        { "not audio", { garbage.getFullPathName(), "-o", o }, "not a readable", 2 },
        { "empty file", { empty.getFullPathName(), "-o", o }, "has no audio", 2 },
        { "too many channels", { surround.getFullPathName(), "-o", o }, "mono or stereo only", 2 },
        { "unknown parameter", { b, "-o", o, "--set", "wobble=3" }, "unknown parameter 'wobble'", 2 },
        { "out of range", { b, "-o", o, "--set", "gravity=60" }, "outside -50..50", 2 },
        { "not a number", { b, "-o", o, "--set", "pivot=abc" }, "is not a number", 2 },
        { "bad switch", { b, "-o", o, "--set", "hpf_on=maybe" }, "not a switch value", 2 },
        { "bad choice", { b, "-o", o, "--set", "role=Drums" }, "is not one of Kick, Bass", 2 },
        { "rates differ", { b, "-o", o, "--sidechain", other.getFullPathName() }, "sample rates differ", 2 },
        { "bad state", { b, "-o", o, "--state-in", badState.getFullPathName() }, "is not a ZQ-2 state", 2 },
        { "unwritable output",
          { b, "-o", dir.getChildFile ("no/such/dir/out.wav").getFullPathName() },
          "does not exist",
          2 },
        { "output is the input", { b, "-o", b }, "will not be overwritten", 2 },
        { "state file is the output", { b, "-o", o, "--state-out", o }, "output and state file both name", 2 },
        { "plot is the state file",
          { b,
            "-o",
            o,
            "--plot",
            dir.getChildFile ("x.png").getFullPathName(),
            "--state-out",
            dir.getChildFile ("x.png").getFullPathName() },
          "plot and state file both name",
          2 },
        { "demo with a missing state",
          { "--demo",
            dir.getChildFile ("demo").getFullPathName(),
            "--state-in",
            dir.getChildFile ("missing.state").getFullPathName() },
          "does not exist",
          2 },
        { "demo output onto its own input",
          { "--demo",
            dir.getChildFile ("demo").getFullPathName(),
            "-o",
            dir.getChildFile ("demo/input.wav").getFullPathName() },
          "output and demo input both name",
          2 },
        { "demo with a bad setting",
          { "--demo", dir.getChildFile ("demo").getFullPathName(), "--set", "gravity=99" },
          "outside -50..50",
          2 },
        { "unknown option", { b, "--frobnicate" }, "unknown option", 2 },
        { "no input", { "-o", o }, "no input file", 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto r = runTool (c.args);
        EXPECT_EQ (r.exitCode, c.exitCode) << r.output;
        EXPECT_TRUE (r.output.contains (c.message)) << r.output;
        // Each message starts with the tool's name and a colon.
        EXPECT_TRUE (r.output.startsWith ("zq2-render: ")) << r.output;
        // trim drops the trailing newline, so any newline that remains means the message ran over
        // more than one line.
        EXPECT_EQ (r.output.trim().indexOfChar ('\n'), -1) << "one line: " << r.output;
        // No case may leave an output file behind, not even a partial one.
        EXPECT_FALSE (out.exists());
    }

    // The recursive check also catches leftovers such as a demo folder, x.png or a bass-zq2.wav
    // from a case that should have stopped earlier.
    EXPECT_EQ (extraFiles ({ "bass.wav", "other-rate.wav", "empty.wav", "garbage.wav", "surround.wav", "bad.state" }),
               juce::StringArray());
    EXPECT_EQ (bass.loadFileAsString(), bassBefore); // the input was never touched
}

TEST_F (RenderTool, HelpAndDefaults)
{
    auto r = runTool ({ "--help" });
    EXPECT_EQ (r.exitCode, 0);
    EXPECT_TRUE (r.output.contains ("usage:"));

    r = runTool ({ "--version" });
    EXPECT_EQ (r.exitCode, 0);
    EXPECT_TRUE (r.output.contains ("ZQ-2 1.0.2"));

    // Without -o the result goes next to the input.
    r = runTool ({ bass.getFullPathName(), "--quiet", "--bits", "24" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    // With no -o, the output name is the input's name with -zq2 added, in the input's folder.
    const auto out = dir.getChildFile ("bass-zq2.wav");
    EXPECT_TRUE (out.existsAsFile());
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (out));
    ASSERT_NE (reader, nullptr);
    // The written file must really use the 24 bits that --bits asked for.
    EXPECT_EQ (reader->bitsPerSample, 24u);
}

TEST_F (RenderTool, ReadsAiffAndFlac)
{
    const auto in = material::bass (48000.0, 1.0, 3);
    std::unique_ptr<juce::AudioFormat> formats[] = { std::make_unique<juce::AiffAudioFormat>(),
                                                     std::make_unique<juce::FlacAudioFormat>() };

    for (auto& format : formats)
    {
        SCOPED_TRACE (format->getFormatName());
        // The first listed extension includes its leading dot, giving names such as bass.aiff or
        // bass.flac.
        const auto file = dir.getChildFile ("bass" + format->getFileExtensions()[0]);
        {
            // The writer owns the stream; leaving this inner scope destroys both and closes the
            // file before the tool reads it.
            std::unique_ptr<juce::AudioFormatWriter> writer (
                format->createWriterFor (new juce::FileOutputStream (file), 48000.0, 2, 24, {}, 0));
            ASSERT_NE (writer, nullptr);
            writer->writeFromAudioSampleBuffer (in, 0, in.getNumSamples());
        }

        const auto out = dir.getChildFile ("out.wav");
        const auto r = runTool ({ file.getFullPathName(), "-o", out.getFullPathName(), "--quiet" });
        ASSERT_EQ (r.exitCode, 0) << r.output;
        EXPECT_EQ (readWav (out).getNumSamples(), in.getNumSamples());
        // Removing out.wav lets the next format write a fresh file rather than find an old one.
        out.deleteFile();
    }
}

namespace
{
/** The saved fields of a state block written by --state-out. */
std::unique_ptr<juce::XmlElement> stateXml (const juce::File& file)
{
    juce::MemoryBlock block;
    // A missing file or a block under 9 bytes returns null, which the caller's ASSERT_NE catches.
    if (! file.loadFileAsData (block) || block.getSize() < 9)
        return {};
    // The text starts after the 8-byte header and leaves out the final byte: a 100-byte block
    // gives 91 bytes of XML.
    return juce::parseXML (
        juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9));
}
} // namespace

TEST_F (RenderTool, LearnWithAKickTrackFinishesTheKicksLearnToo)
{
    // The Kick's window opens a block after the Bass's Learn starts; the
    // render must not stop before the Kick has found its fundamental.
    const auto demo = dir.getChildFile ("demo");
    // The demo's bass comes with a kick track, so its report includes the kick's Learn result.
    auto r = runTool ({ "--demo", demo.getFullPathName(), "--quiet" });
    ASSERT_EQ (r.exitCode, 0) << r.output;

    // Takes the text after "kick learned:" up to the end of that line; " 150 Hz fundamental" gives
    // 150, and a line without the phrase gives -1, which fails the range check.
    auto hzIn = [] (const juce::String& report)
    {
        const auto line =
            report.fromFirstOccurrenceOf ("kick learned:", false, false).upToFirstOccurrenceOf ("\n", false, false);
        return line.contains ("Hz fundamental") ? line.getFloatValue() : -1.0f;
    };
    EXPECT_GT (hzIn (r.output), 110.0f) << r.output;
    EXPECT_LT (hzIn (r.output), 200.0f) << r.output;

    // The same through --learn --kick on files of the user's.
    const auto kick = dir.getChildFile ("kick.wav");
    // Six seconds of each file, so the kick's later Learn window has enough audio to finish.
    writeWav (kick, material::kick (48000.0, 6.0), 48000.0);
    writeWav (bass, material::bass (48000.0, 6.0, 3), 48000.0);
    r = runTool ({ bass.getFullPathName(),
                   "--kick",
                   kick.getFullPathName(),
                   "--learn",
                   "--quiet",
                   "-o",
                   dir.getChildFile ("out.wav").getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_GT (hzIn (r.output), 110.0f) << r.output;
    EXPECT_LT (hzIn (r.output), 200.0f) << r.output;
}

TEST_F (RenderTool, LearnLoopsEveryInputOnTheBassLength)
{
    // The bass carries the kick upside down; the side-chain file holds only
    // the first 1.3 s of that kick. Looped together on the bass's 2 s, kick
    // and bass stay aligned and Learn finds the inverted polarity; looping
    // the side-chain on its own length would smear it away.
    constexpr double rate = 48000.0;
    const auto kick = material::kick (rate, 2.0);
    auto bassLine = material::bass (rate, 2.0, 1, 0.2f);
    // Adding the kick at gain -1 puts an inverted copy of it into both bass channels.
    for (int ch = 0; ch < 2; ++ch)
        bassLine.addFrom (ch, 0, kick, ch, 0, kick.getNumSamples(), -1.0f);
    writeWav (bass, bassLine, rate);

    // 1.3 s at 48 kHz is 62400 samples.
    juce::AudioBuffer<float> shortKick (2, (int) (1.3 * rate));
    for (int ch = 0; ch < 2; ++ch)
        shortKick.copyFrom (ch, 0, kick, ch, 0, shortKick.getNumSamples());
    const auto sidechain = dir.getChildFile ("short-kick.wav");
    writeWav (sidechain, shortKick, rate);

    const auto state = dir.getChildFile ("after.state");
    const auto r = runTool ({ bass.getFullPathName(),
                              "--sidechain",
                              sidechain.getFullPathName(),
                              "--learn",
                              "--state-out",
                              state.getFullPathName(),
                              "-o",
                              dir.getChildFile ("out.wav").getFullPathName(),
                              "--quiet" });
    ASSERT_EQ (r.exitCode, 0) << r.output;

    const auto xml = stateXml (state);
    ASSERT_NE (xml, nullptr);
    // Learn's result is read from the saved state, where an inverted kick shows as a polarity of
    // -1.
    EXPECT_EQ (xml->getDoubleAttribute ("phasePolarity"), -1.0);
}

TEST_F (RenderTool, DemoHonoursOutputAndWritesNothingBeforeItsChecks)
{
    const auto demo = dir.getChildFile ("demo");
    const auto elsewhere = dir.getChildFile ("elsewhere.wav");
    // With -o the rendered audio goes to the named file, not into the demo folder.
    const auto r = runTool ({ "--demo", demo.getFullPathName(), "-o", elsewhere.getFullPathName(), "--quiet" });
    ASSERT_EQ (r.exitCode, 0) << r.output;

    EXPECT_TRUE (elsewhere.existsAsFile());
    // The demo's other files are still written; only output.wav moves to the -o path.
    EXPECT_FALSE (demo.getChildFile ("output.wav").exists());
    for (auto name : { "input.wav", "kick.wav", "plot.png", "report.txt" })
        EXPECT_TRUE (demo.getChildFile (name).existsAsFile()) << name;
    // The output names the file the audio actually went to.
    EXPECT_TRUE (r.output.contains (elsewhere.getFullPathName())) << r.output;
}

TEST_F (RenderTool, DuckingDepthReadsAlikeAtEveryBlockSize)
{
    // The report's ducking depth comes from the display values, which must
    // not fall to nothing at blocks shorter than the ducking's frames.
    const auto kick = dir.getChildFile ("kick.wav");
    writeWav (kick, material::kick (48000.0, 2.0), 48000.0);

    // Each run writes to its own file, named after its block size.
    auto meanDepthAt = [&] (int block)
    {
        const auto r = runTool ({ bass.getFullPathName(),
                                  "--kick",
                                  kick.getFullPathName(),
                                  "--set",
                                  "dyn_on=1",
                                  "--set",
                                  "dyn_thresh=-30",
                                  "--block",
                                  juce::String (block),
                                  "--quiet",
                                  "-o",
                                  dir.getChildFile ("out" + juce::String (block) + ".wav").getFullPathName() });
        EXPECT_EQ (r.exitCode, 0) << r.output;
        // Parses the number after the label; a missing label parses as 0 and fails the 0.3 check
        // at 512.
        return r.output.fromFirstOccurrenceOf ("ducking depth:   mean", false, false).getDoubleValue();
    };

    const double at512 = meanDepthAt (512);
    EXPECT_GT (at512, 0.3);
    // Blocks of 1 to 64 samples must give a mean depth within 0.05 of what 512-sample blocks give.
    for (int block : { 1, 7, 32, 64 })
        EXPECT_NEAR (meanDepthAt (block), at512, 0.05) << "blocks of " << block;
}
