// Every command-line tool answers --help with its usage and refuses an
// unknown option, without a display and without writing anything.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

TEST (Tools, HelpAndUnknownOptionsWithoutADisplay)
{
    // The folder the tools were built into.
    const juce::File bin (ZQ2_TOOL_DIR);
    const auto work = juce::File::createTempFile ("zq2-tool-help");
    ASSERT_TRUE (work.createDirectory());

    auto run = [&work] (const juce::File& tool, const juce::String& arg)
    {
        juce::ChildProcess process;
        // The shell gets the work folder as $0, the tool as $1 and the argument as $2: it changes
        // into the empty work folder and execs the tool with DISPLAY removed, so the exit code is
        // the tool's and any file written to a relative path lands where the check below sees it.
        const juce::StringArray command { "/bin/sh",
                                          "-c",
                                          "cd \"$0\" && exec env -u DISPLAY \"$1\" \"$2\"",
                                          work.getFullPathName(),
                                          tool.getFullPathName(),
                                          arg };
        EXPECT_TRUE (process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
        const auto output = process.readAllProcessOutput();
        // Waits at most 30 seconds for the tool to end.
        process.waitForProcessToFinish (30000);
        return std::make_pair ((int) process.getExitCode(), output);
    };

    for (const auto* name :
         { "zq2-render", "zq2-inspect", "zq2-gallery", "zq2-artwork", "zq2-screenshot", "zq2-bench" })
    {
        SCOPED_TRACE (name);
        const auto tool = bin.getChildFile (name);
        // Only zq2-bench may be absent; any other missing tool fails the test.
        if (! tool.existsAsFile() && juce::String (name) == "zq2-bench")
            continue; // a build without the benchmark
        ASSERT_TRUE (tool.existsAsFile());

        const auto [helpCode, help] = run (tool, "--help");
        EXPECT_EQ (helpCode, 0);
        EXPECT_TRUE (help.containsIgnoreCase ("usage")) << help;

        const auto [badCode, bad] = run (tool, "--no-such-option");
        EXPECT_NE (badCode, 0);
        EXPECT_TRUE (bad.contains ("--no-such-option")) << bad;

        // The work folder must still be empty after each tool's two runs.
        EXPECT_EQ (work.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "the tool wrote something";
    }
    work.deleteRecursively();
}
