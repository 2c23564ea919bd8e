#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>
#include <vector>

/** A problem the user can fix: one line of text and the exit code to leave with. */
struct ToolError : std::runtime_error
{
    ToolError (const juce::String& message, int code = 2) : std::runtime_error (message.toStdString()), exitCode (code)
    {
    }
    int exitCode;
};

enum ExitCode
{
    exitOk = 0,
    exitLearnFailed = 1,
    exitBadInput = 2,
    exitWriteFailed = 3
};

struct RenderOptions
{
    bool help = false;
    bool version = false;
    bool demo = false;
    juce::File demoDir;

    juce::File input, sidechain, kick, output;
    juce::File stateIn, stateOut, plot;
    std::vector<std::pair<juce::String, juce::String>> settings; // --set id=value, in order

    bool learn = false;
    bool quiet = false;
    int blockSize = 512;
    int bitDepth = 32;
};

/** Parses the command line (without the program name). Throws ToolError. */
RenderOptions parseOptions (const juce::StringArray& args, const juce::File& cwd);

/** The --help text. */
juce::String usageText();
