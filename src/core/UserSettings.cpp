#include "core/UserSettings.h"

namespace zq2
{
namespace
{
juce::File& fileOverride()
{
    static juce::File file;
    return file;
}

juce::PropertiesFile::Options options()
{
    juce::PropertiesFile::Options o;
    o.applicationName = "ZQ-2";
    o.filenameSuffix = "settings";
    o.osxLibrarySubFolder = "Application Support";
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.millisecondsBeforeSaving = -1; // saved when asked, never from a timer
    return o;
}

constexpr const char* zoomKey = "zoom";
} // namespace

juce::File UserSettings::file()
{
    if (fileOverride() != juce::File())
        return fileOverride();

    // $XDG_CONFIG_HOME or ~/.config on Linux, %APPDATA% on Windows.
    auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
#if JUCE_LINUX || JUCE_BSD
    // (The framework reads only ~/.config/user-dirs.dirs, not the variable.)
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    if (juce::File::isAbsolutePath (configHome))
        base = juce::File (configHome);
#elif JUCE_MAC
    base = base.getChildFile ("Application Support");
#endif
    return base.getChildFile ("Vesk Audio").getChildFile ("ZQ-2.settings");
}

void UserSettings::setFileForTests (const juce::File& otherFile) { fileOverride() = otherFile; }

float UserSettings::loadZoom()
{
    // A file that does not parse reads as empty.
    juce::PropertiesFile settings (file(), options());
    const auto zoom = (float) settings.getDoubleValue (zoomKey, 1.0);
    return std::isfinite (zoom) && zoom >= minZoom && zoom <= maxZoom ? zoom : 1.0f;
}

void UserSettings::saveZoom (float zoom)
{
    if (! std::isfinite (zoom))
        return;
    file().getParentDirectory().createDirectory();
    juce::PropertiesFile settings (file(), options());
    settings.setValue (zoomKey, (double) juce::jlimit (minZoom, maxZoom, zoom));
    settings.saveIfNeeded();
}
} // namespace zq2
