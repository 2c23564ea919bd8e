#pragma once

// The user's own settings (the window's zoom) go to a folder of the test
// run's, never to the real user's: set before anything reads them, for the
// plug-in loaded as a bundle too.

#include <cstdlib>
#include <string>

#include <unistd.h>

namespace zq2test
{
inline void usePrivateSettingsFolder()
{
    const std::string folder = "/tmp/zq2-test-settings-" + std::to_string (getpid());
    setenv ("XDG_CONFIG_HOME", folder.c_str(), 1);
}
} // namespace zq2test
