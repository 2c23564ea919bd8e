// zq2-render: runs the ZQ-2 plug-in code on audio files, offline.

#include "AudioFiles.h"
#include "Material.h"
#include "Options.h"
#include "Plot.h"
#include "Render.h"

#include <iostream>
#include <unistd.h>

namespace
{
/** A one-line progress bar on a terminal; silent otherwise. */
class Progress
{
public:
    // Drawing happens only when show is true; the destructor calls finish, so a bar left on screen
    // is cleared when the object leaves scope.
    Progress (const juce::String& label, bool show) : name (label), enabled (show) {}
    ~Progress() { finish(); }

    // Redraws only when the whole percentage changes, clamped to 0..100, as a 30-cell bar; for
    // example 0.456 gives 45 % and 45 * 30 / 100 = 13 filled cells.
    void operator() (double fraction)
    {
        if (! enabled)
            return;
        const int percent = juce::jlimit (0, 100, (int) (fraction * 100.0));
        if (percent == last)
            return;
        last = percent;
        const int filled = percent * 30 / 100;
        std::cerr << "\r" << name << " [" << std::string ((size_t) filled, '#')
                  << std::string ((size_t) (30 - filled), ' ') << "] " << percent << "%" << std::flush;
    }

    void finish()
    {
        // Overwrites the bar with spaces only if something was drawn; name length plus 40 covers
        // the brackets, bar and percentage. It then disables drawing, so a second call or the
        // destructor does nothing.
        if (enabled && last >= 0)
            std::cerr << "\r" << std::string (name.length() + 40, ' ') << "\r" << std::flush;
        enabled = false;
    }

private:
    juce::String name;
    bool enabled;
    int last = -1;
};

// Levels at or below -100 dB print as -inf, the floor that toDb in the render code clamps silence
// to.
juce::String db (float v) { return v <= -100.0f ? "-inf" : juce::String (v, 1); }

/** The demo's material, in memory: a bass line and a kick, eight seconds at
    48 kHz. Written to the demo folder only once every option has been checked. */
void makeDemoTracks (const RenderOptions& o, Track& main, Track& kick)
{
    constexpr double sr = 48000.0;
    auto bassLine = material::bass (sr, 8.0, 4, 0.35f);
    auto kickLine = material::kick (sr, 8.0, 150.0, 50.0, 0.8f);
    // The bass track carries some kick bleed, as recorded tracks do.
    for (int ch = 0; ch < 2; ++ch)
        bassLine.addFrom (ch, 0, kickLine, ch, 0, kickLine.getNumSamples(), 0.1f);

    // The tracks take their paths from the options, which parseOptions points into the demo
    // folder; nothing is written here, so a later failed check leaves that folder untouched.
    main = { o.input, std::move (bassLine), sr };
    kick = { o.kick, std::move (kickLine), sr };
}

/** Every file the run will write, with what it is, for the checks. */
std::vector<std::pair<juce::File, juce::String>> outputsOf (const RenderOptions& o)
{
    // The main output is always listed. In demo mode the input, kick and report are outputs too,
    // since the run writes them.
    std::vector<std::pair<juce::File, juce::String>> outputs { { o.output, "output" } };
    if (o.plot != juce::File())
        outputs.emplace_back (o.plot, "plot");
    if (o.stateOut != juce::File())
        outputs.emplace_back (o.stateOut, "state file");
    if (o.demo)
    {
        outputs.emplace_back (o.input, "demo input");
        outputs.emplace_back (o.kick, "demo kick");
        outputs.emplace_back (o.demoDir.getChildFile ("report.txt"), "demo report");
    }
    return outputs;
}

// Runs the checks before the first write: inputs readable, matching sample rates, outputs writable
// and distinct, state and parameters accepted. It then optionally learns, renders, writes the
// result files and prints the report, returning the exit code or throwing ToolError.
int run (const RenderOptions& o)
{
    if (o.help)
    {
        std::cout << usageText();
        return exitOk;
    }
    if (o.version)
    {
        std::cout << "ZQ-2 " << JucePlugin_VersionString << std::endl;
        return exitOk;
    }

    // Everything that can be checked is checked before anything is written.
    Track main;
    std::optional<Track> sidechain, kick;
    if (o.demo)
    {
        // An existing folder or a missing one is accepted; only a plain file in its place is
        // rejected.
        if (o.demoDir.existsAsFile())
            throw ToolError ("demo folder '" + o.demoDir.getFullPathName() + "' is a file");
        kick.emplace();
        makeDemoTracks (o, main, *kick);
    }
    else
    {
        main = readTrack (o.input, "input");
        if (o.kick != juce::File())
            kick = readTrack (o.kick, "kick");
    }
    if (o.sidechain != juce::File())
        sidechain = readTrack (o.sidechain, "side-chain");

    // Only the tracks present are compared with the main one, and a rate mismatch throws before
    // any output is checked.
    for (const auto* t : { sidechain ? &*sidechain : nullptr, kick ? &*kick : nullptr })
        if (t != nullptr && t->sampleRate != main.sampleRate)
            throw ToolError ("sample rates differ: '" + o.input.getFileName() + "' is " + juce::String (main.sampleRate)
                             + " Hz, '" + t->file.getFileName() + "' is " + juce::String (t->sampleRate) + " Hz");

    const auto outputs = outputsOf (o);
    // In demo mode input and kick are files this run creates, so they are left out of the inputs
    // an output must not overwrite. The demo folder is passed so that its not-yet-existing path is
    // accepted.
    const juce::Array<juce::File> inputs = o.demo ? juce::Array<juce::File> { o.sidechain, o.stateIn }
                                                  : juce::Array<juce::File> { o.input, o.sidechain, o.kick, o.stateIn };
    for (const auto& [file, what] : outputs)
        checkWritable (file, what, inputs, o.demo ? o.demoDir : juce::File());

    // Every pair of outputs is compared, so -o pointing at the same file as --plot is refused
    // before anything is written.
    for (size_t i = 0; i < outputs.size(); ++i)
        for (size_t j = i + 1; j < outputs.size(); ++j)
            if (sameFile (outputs[i].first, outputs[j].first))
                throw ToolError (outputs[i].second + " and " + outputs[j].second + " both name '"
                                 + outputs[i].first.getFullPathName() + "'; give each its own file");

    RenderSession session (main, sidechain ? &*sidechain : nullptr, kick ? &*kick : nullptr, o.blockSize);
    // State is loaded before the --set values, so each --set overrides the loaded state. Settings
    // apply in command-line order, so a repeated id keeps its last value.
    if (o.stateIn != juce::File())
        session.loadState (o.stateIn);
    for (const auto& [id, value] : o.settings)
        session.setParameter (id, value);

    if (o.demo)
    {
        // The demo folder and its two source files are created only now, after every check and
        // every parameter has been accepted.
        if (! o.demoDir.isDirectory() && ! o.demoDir.createDirectory())
            throw ToolError ("cannot create the demo folder '" + o.demoDir.getFullPathName() + "'", exitWriteFailed);
        writeWav (o.input, main.audio, main.sampleRate, 32);
        writeWav (o.kick, kick->audio, kick->sampleRate, 32);
    }

    // The bar shows only when not quiet, when stderr is a terminal and when the input is longer
    // than one second (more samples than the sample rate).
    const bool showProgress = ! o.quiet && isatty (STDERR_FILENO) && main.audio.getNumSamples() > main.sampleRate;

    if (o.learn)
    {
        Progress progress ("Learning ", showProgress);
        if (! session.learn ([&progress] (double f) { progress (f); }))
        {
            // Clears the bar line before throwing.
            progress.finish();
            throw ToolError ("Learn could not complete: the input is too quiet (it needs about 5 s above -60 dBFS)",
                             exitLearnFailed);
        }
    }

    RenderSession::Result result;
    {
        // The inner scope ends this Progress before the output is written, so its destructor
        // clears the bar before the report reaches stdout.
        Progress progress ("Rendering", showProgress);
        result = session.render ([&progress] (double f) { progress (f); });
    }

    // The output keeps the main track's sample rate and the length of the input; --bits picks the
    // sample format.
    writeWav (o.output, result.output, main.sampleRate, o.bitDepth);

    if (o.plot != juce::File())
    {
        const auto image =
            drawRenderPlot (main.audio, result.output, main.sampleRate, result.duckDepthDb, result.secondsPerBlock);
        writeAtomically (o.plot,
                         [&image] (juce::OutputStream& out)
                         { return juce::PNGImageFormat().writeImageToStream (image, out); });
    }

    if (o.stateOut != juce::File())
    {
        juce::MemoryBlock state;
        // Only the bass instance's state is saved; a kick instance's settings are not part of the
        // file.
        session.bass().getStateInformation (state);
        writeAtomically (o.stateOut,
                         [&state] (juce::OutputStream& out) { return out.write (state.getData(), state.getSize()); });
    }

    // The report.
    const auto in = measureLevels (main.audio, main.sampleRate, false);
    // True peak is measured for the output only; the input line reports sample peak and RMS.
    const auto out = measureLevels (result.output, main.sampleRate, true);
    double duckSum = 0.0;
    // duckMax starts at 0, so an empty depth list reports a max of 0 dB, matching the guarded mean
    // below.
    float duckMax = 0.0f;
    for (auto d : result.duckDepthDb)
    {
        duckSum += d;
        duckMax = std::max (duckMax, d);
    }

    juce::String report;
    report << "ZQ-2 render of '" << o.input.getFileName() << "' (" << main.audio.getNumChannels() << " ch, "
           << juce::String (main.sampleRate, 0) << " Hz, "
           << juce::String (main.audio.getNumSamples() / main.sampleRate, 2) << " s)\n";
    if (sidechain)
        report << "  side-chain:      '" << o.sidechain.getFileName() << "'\n";
    if (kick)
        report << "  kick (group):    '" << o.kick.getFileName() << "'\n";
    if (o.learn)
        report << "  Learn:           completed; suggested settings applied\n";
    if (o.learn && kick)
        report << "  kick learned:    "
               << (session.kickLearned()
                       ? juce::String (session.kickFundamentalHz(), 1) + " Hz fundamental (Kick instance)"
                       : juce::String ("no: too quiet within its 8 s window, low-pass left at its last tuning"))
               << "\n";
    report << "  input:           peak " << db (in.peakDb) << " dBFS, RMS " << db (in.rmsDb) << " dBFS\n"
           << "  output:          peak " << db (out.peakDb) << " dBFS, RMS " << db (out.rmsDb)
           << " dBFS, true peak about " << db (out.truePeakDb) << " dBTP\n"
           << "  latency removed: " << result.latency << " samples\n"
           << "  ducking depth:   mean "
           << juce::String (result.duckDepthDb.empty() ? 0.0 : duckSum / (double) result.duckDepthDb.size(), 2)
           << " dB, max " << juce::String (duckMax, 2) << " dB\n"
           << "  written:         " << o.output.getFullPathName() << "\n";
    if (o.plot != juce::File())
        report << "  plot:            " << o.plot.getFullPathName() << "\n";
    if (o.stateOut != juce::File())
        report << "  state:           " << o.stateOut.getFullPathName() << "\n";
    report << "settings:\n";
    for (const auto& line : session.describeSettings())
        report << "  " << line << "\n";

    // The demo keeps its report beside its files.
    if (o.demo)
        writeAtomically (o.demoDir.getChildFile ("report.txt"),
                         [&report] (juce::OutputStream& stream)
                         { return stream.writeText (report, false, false, "\n"); });

    // The report goes to stdout in every run, besides report.txt in demo mode.
    std::cout << report << std::flush;
    return exitOk;
}
} // namespace

int main (int argc, char* argv[])
{
    // Keeps JUCE's GUI-level initialisation alive for the whole run, including the image drawing.
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        // Relative paths on the command line are resolved against the current working directory.
        return run (parseOptions (args, juce::File::getCurrentWorkingDirectory()));
    }
    catch (const ToolError& e)
    {
        std::cerr << "zq2-render: " << e.what() << std::endl;
        return e.exitCode;
    }
    catch (const std::exception& e)
    {
        // Any other standard exception leaves with exit code 3, the code for a failed write.
        std::cerr << "zq2-render: " << e.what() << std::endl;
        return exitWriteFailed;
    }
}
