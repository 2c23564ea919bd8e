#include "core/UserSettings.h"

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zq2
{
namespace
{
juce::File& fileOverride()
{
    static juce::File file;
    return file;
}

constexpr const char* zoomKey = "zoom";

/** The file's text if it is a regular file of at most maxBytes; nothing for
    anything else. The framework's properties reader would also try its
    binary formats first (a file starting with gzip's magic bytes is then
    inflated without limit) and would block on a FIFO: this runs on the
    message thread every time a window opens. */
std::optional<juce::String> readSmallRegularFile (const juce::File& f)
{
    constexpr int maxBytes = UserSettings::maxFileBytes;
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    // Opened without blocking (a FIFO would wait for a writer) and checked
    // through the open descriptor, so the check and the read see one file.
    const int fd = ::open (f.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;

    std::optional<juce::String> text;
    struct stat info
    {
    };
    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size <= maxBytes)
    {
        char buffer[maxBytes + 1];
        size_t used = 0;
        for (;;)
        {
            const auto n = ::read (fd, buffer + used, sizeof (buffer) - used);
            if (n <= 0)
                break;
            used += (size_t) n;
            if (used == sizeof (buffer))
                break;
        }
        // (A file that grew past the limit while being read is refused too.)
        if (used <= (size_t) maxBytes)
            text = juce::String::fromUTF8 (buffer, (int) used);
    }
    ::close (fd);
    return text;
#else
    if (! f.existsAsFile() || f.getSize() > maxBytes)
        return std::nullopt;
    juce::FileInputStream in (f);
    if (! in.openedOk())
        return std::nullopt;
    juce::MemoryBlock data;
    in.readIntoMemoryBlock (data, maxBytes + 1);
    if (data.getSize() > (size_t) maxBytes)
        return std::nullopt;
    return juce::String::fromUTF8 (static_cast<const char*> (data.getData()), (int) data.getSize());
#endif
}

/** The file's values, from the framework's XML properties layout:
    <PROPERTIES><VALUE name="..." val="..."/></PROPERTIES>. */
juce::StringPairArray readValues (const juce::File& f)
{
    juce::StringPairArray values;
    const auto text = readSmallRegularFile (f);
    if (! text.has_value())
        return values;

    if (auto xml = juce::parseXMLIfTagMatches (*text, "PROPERTIES"))
        for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
            if (e->hasAttribute ("name"))
                values.set (e->getStringAttribute ("name"), e->getStringAttribute ("val"));
    return values;
}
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
    const auto text = readValues (file())[zoomKey];
    if (text.isEmpty())
        return 1.0f;
    const auto zoom = text.getFloatValue();
    return std::isfinite (zoom) && zoom >= minZoom && zoom <= maxZoom ? zoom : 1.0f;
}

void UserSettings::saveZoom (float zoom)
{
    if (! std::isfinite (zoom))
        return;

    // The other values the file holds (none today) are kept.
    const auto f = file();
    auto values = readValues (f);
    values.set (zoomKey, juce::String ((double) juce::jlimit (minZoom, maxZoom, zoom)));

    juce::XmlElement xml ("PROPERTIES");
    for (const auto& key : values.getAllKeys())
    {
        auto* e = xml.createNewChildElement ("VALUE");
        e->setAttribute ("name", key);
        e->setAttribute ("val", values[key]);
    }

    f.getParentDirectory().createDirectory();
    // Written through a temporary file: a crash leaves the old file whole.
    f.replaceWithText (xml.toString());
}
} // namespace zq2
