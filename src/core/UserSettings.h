#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <optional>

namespace zq2
{
/** The user's own preferences, kept across instances and projects in a
    small settings file in the platform's usual place (on Linux
    ~/.config/Vesk Audio/ZQ-2.settings, on Windows %APPDATA%\Vesk
    Audio\ZQ-2.settings). Never part of a host project's state. Message
    thread only. */
class UserSettings
{
public:
    /** The zoom steps the window offers, and its limits. */
    static constexpr std::array<float, 6> zoomSteps { 0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f };
    static constexpr float minZoom = 0.75f, maxZoom = 2.0f;

    /** The largest settings file read; a larger one (or anything but a
        regular file) reads as empty. */
    static constexpr int maxFileBytes = 4096;

    /** The zoom last chosen: 1 when the file is missing, damaged, too
        large, not a regular file or holds anything outside the limits. */
    static float loadZoom();

    /** Remembers a zoom (clamped to the limits) for new instances. */
    static void saveZoom (float zoom);

    /** The settings file. */
    static juce::File file();

    /** Points the settings at another file (tests); an empty file goes back
        to the usual place. */
    static void setFileForTests (const juce::File& otherFile);
};
} // namespace zq2
