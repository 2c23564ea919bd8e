#pragma once

// The user's own settings (the window's zoom) go to a folder of the test
// run's, never to the real user's: set before anything reads them, for the
// plug-in loaded as a bundle too. (The Windows tests run in a private Wine
// prefix already.)

#if ! defined(_WIN32)
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>
#endif

namespace zq2test
{
inline void usePrivateSettingsFolder()
{
#if ! defined(_WIN32)
    // Emptied first: process IDs come round again, and an earlier run's
    // saved zoom must not open this run's windows at another size.
    const std::string folder = "/tmp/zq2-test-settings-" + std::to_string (getpid());
    std::error_code ignored;
    std::filesystem::remove_all (folder, ignored);
    setenv ("XDG_CONFIG_HOME", folder.c_str(), 1);
#endif
}

/** Forgets what an earlier test of this run saved (the window's zoom, which a
    host resizing the window counts as the user's choice): each test opens its
    windows at the default size, whatever ran before it. */
inline void forgetSavedSettings()
{
#if ! defined(_WIN32)
    if (const char* folder = std::getenv ("XDG_CONFIG_HOME"))
    {
        std::error_code ignored;
        std::filesystem::remove_all (std::filesystem::path (folder) / "Vesk Audio", ignored);
    }
#endif
}
} // namespace zq2test
