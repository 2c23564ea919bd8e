#pragma once

// Command-line handling shared by the small tools that take at most one
// optional path: --help answers with the usage, an unknown option or a
// second argument is an error. Runs before the framework starts, so that
// --help needs no display.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace zq2tools
{
/** The one optional argument (empty when none was given). Prints the usage
    and exits 0 for --help or -h; exits 2 with a message for anything else
    that starts with '-', or for more than one argument. */
inline std::string optionalPathArgument (int argc, char* argv[], const char* tool, const char* usage)
{
    std::string path;
    for (int i = 1; i < argc; ++i)
    {
        const char* arg = argv[i];
        if (std::strcmp (arg, "--help") == 0 || std::strcmp (arg, "-h") == 0)
        {
            std::printf ("%s", usage);
            std::exit (0);
        }
        if (arg[0] == '-' && arg[1] != '\0')
        {
            std::fprintf (stderr, "%s: unknown option '%s'\n%s", tool, arg, usage);
            std::exit (2);
        }
        if (! path.empty())
        {
            std::fprintf (stderr, "%s: only one path may be given\n%s", tool, usage);
            std::exit (2);
        }
        path = arg;
    }
    return path;
}
} // namespace zq2tools
