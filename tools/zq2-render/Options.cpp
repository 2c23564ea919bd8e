/*
 * Turns the command-line words into a RenderOptions in one pass, then fills in the defaults that
 * depend on the mode. Each word is matched in turn against the plain flags, the file-taking
 * options (through a member-pointer table), --set, --block and --bits. A word that does not start
 * with a dash becomes the single input. Errors are thrown as ToolError with the default exit code
 * 2, and --help or --version end parsing before any input is required.
 */
#include "Options.h"

juce::String usageText()
{
    return R"(zq2-render: runs ZQ-2 on audio files, offline.

usage:
  zq2-render BASS.wav [options]
  zq2-render --demo [DIR]

  BASS.wav              the track ZQ-2 is inserted on (WAV, AIFF, FLAC, Ogg)
  -o, --output FILE     where to write the result (default: BASS-zq2.wav)
  --sidechain FILE      feed FILE into the side-chain input
  --kick FILE           run FILE through a second ZQ-2 in the Kick role of the
                        same group (the group link, no side-chain cable)
  --set ID=VALUE        set a parameter in its own units, e.g. --set gravity=6
                        (switches take 0/1 or off/on, choices their text)
  --state-in FILE       start from a saved host state block
  --state-out FILE      save the state block after rendering
  --learn               run Learn on the material first and apply its
                        suggested settings, as the editor does
  --plot FILE.png       draw the spectra and the ducking depth
  --block N             block size (default 512)
  --bits 16|24|32       output sample format (default 32-bit float)
  --quiet               no progress bar
  --demo [DIR]          render a built-in kick-and-bass loop with Learn into
                        DIR (default ./demo); -o and --plot may move the
                        output and the plot elsewhere
  -h, --help            this text
  --version             the plug-in version

exit codes: 0 done, 1 Learn could not complete, 2 bad input, 3 could not write
)";
}

namespace
{
// Only decimal digits are accepted after trimming, so signs and decimals are refused: '-5' and
// '2.5' both throw, while ' 512 ' gives 512.
int parseInt (const juce::String& text, const juce::String& what)
{
    if (! text.trim().containsOnly ("0123456789") || text.trim().isEmpty())
        throw ToolError (what + " must be a whole number, not '" + text + "'");
    return text.trim().getIntValue();
}

/** The member an option that takes a file name sets, or null. */
juce::File* fileOption (RenderOptions& o, const juce::String& option)
{
    // Both -o and --output point at the same member, and a repeated option overwrites the earlier
    // file.
    const std::pair<const char*, juce::File RenderOptions::*> table[] = {
        { "-o", &RenderOptions::output },
        { "--output", &RenderOptions::output },
        { "--sidechain", &RenderOptions::sidechain },
        { "--kick", &RenderOptions::kick },
        { "--state-in", &RenderOptions::stateIn },
        { "--state-out", &RenderOptions::stateOut },
        { "--plot", &RenderOptions::plot },
    };

    for (const auto& [name, member] : table)
        if (option == name)
            return &(o.*member);
    return nullptr;
}
} // namespace

RenderOptions parseOptions (const juce::StringArray& args, const juce::File& cwd)
{
    RenderOptions o;
    // Relative names are taken from cwd; an absolute name stands as given.
    auto fileArg = [&cwd] (const juce::String& s) { return cwd.getChildFile (s); };

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        // Consumes the next word whatever it is, even one starting with a dash, and throws when
        // the option is the last word.
        auto value = [&]() -> juce::String
        {
            if (i + 1 >= args.size())
                throw ToolError (a + " needs a value");
            return args[++i];
        };

        if (a == "-h" || a == "--help")
            o.help = true;
        else if (a == "--version")
            o.version = true;
        else if (a == "--demo")
        {
            o.demo = true;
            // Each --demo resets the folder to ./demo and takes the next word as DIR only when it
            // does not start with a dash.
            o.demoDir = fileArg ("demo");
            if (i + 1 < args.size() && ! args[i + 1].startsWith ("-"))
                o.demoDir = fileArg (args[++i]);
        }
        else if (auto* target = fileOption (o, a))
            *target = fileArg (value());
        else if (a == "--learn")
            o.learn = true;
        else if (a == "--quiet")
            o.quiet = true;
        else if (a == "--set")
        {
            const auto kv = value();
            // The id must be non-empty, but the value may be empty. Both are split at the first
            // '=', so 'a=b=c' sets a to 'b=c'. Checking the value is left to
            // RenderSession::setParameter.
            if (! kv.containsChar ('=') || kv.upToFirstOccurrenceOf ("=", false, false).trim().isEmpty())
                throw ToolError ("--set wants ID=VALUE, not '" + kv + "'");
            o.settings.emplace_back (kv.upToFirstOccurrenceOf ("=", false, false).trim(),
                                     kv.fromFirstOccurrenceOf ("=", false, false).trim());
        }
        else if (a == "--block")
        {
            o.blockSize = parseInt (value(), "--block");
            // Bounds are checked after the digit test, so '0' passes parseInt and fails here.
            if (o.blockSize < 1 || o.blockSize > 65536)
                throw ToolError ("--block must be between 1 and 65536");
        }
        else if (a == "--bits")
        {
            o.bitDepth = parseInt (value(), "--bits");
            if (o.bitDepth != 16 && o.bitDepth != 24 && o.bitDepth != 32)
                throw ToolError ("--bits must be 16, 24 or 32");
        }
        else if (a.startsWith ("-") && a.length() > 1)
            throw ToolError ("unknown option " + a + " (see --help)");
        else if (o.input == juce::File())
            o.input = fileArg (a);
        else
            throw ToolError ("one input file only; '" + a + "' is extra (see --help)");
    }

    // Help and version skip the input checks, so '--help' with no file still succeeds.
    if (o.help || o.version)
        return o;

    if (o.demo)
    {
        if (o.input != juce::File())
            throw ToolError ("--demo makes its own material: give no input file");
        if (o.kick != juce::File())
            throw ToolError ("--demo makes its own kick: give no --kick");
        // The demo always learns and uses the fixed names input.wav and kick.wav inside its
        // folder; output and plot default there only when -o or --plot did not set them.
        o.learn = true;
        o.input = o.demoDir.getChildFile ("input.wav");
        o.kick = o.demoDir.getChildFile ("kick.wav");
        // -o and --plot move those results elsewhere.
        if (o.output == juce::File())
            o.output = o.demoDir.getChildFile ("output.wav");
        if (o.plot == juce::File())
            o.plot = o.demoDir.getChildFile ("plot.png");
        return o;
    }

    if (o.input == juce::File())
        throw ToolError ("no input file (see --help)");

    // The default output sits beside the input: /x/bass.flac gives /x/bass-zq2.wav.
    if (o.output == juce::File())
        o.output = o.input.getSiblingFile (o.input.getFileNameWithoutExtension() + "-zq2.wav");

    return o;
}
