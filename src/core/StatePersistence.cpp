#include "core/StatePersistence.h"

#include <charconv>

namespace zq2
{
namespace
{
namespace attr
{
const juce::Identifier dspVersion { "dspVersion" };
const juce::Identifier detectHz { "detectHz" };
const juce::Identifier phasePolarity { "phasePolarity" };
const juce::Identifier agLearned { "agLearned" };
const juce::Identifier agRmsDb { "agRmsDb" };
const juce::Identifier agKick { "agKick" };
const juce::Identifier agBands { "agBands" };
} // namespace attr

const juce::Identifier* const allAttributes[] = { &attr::dspVersion, &attr::detectHz, &attr::phasePolarity,
                                                  &attr::agLearned,  &attr::agRmsDb,  &attr::agKick,
                                                  &attr::agBands };
} // namespace

bool SavedFields::operator== (const SavedFields& other) const
{
    return dspVersion == other.dspVersion && detectHz == other.detectHz && phasePolarity == other.phasePolarity
           && agLearned == other.agLearned && agRmsDb == other.agRmsDb && agKick == other.agKick
           && agBands == other.agBands;
}

juce::String formatBandValue (float value)
{
    char buffer[32];
    auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::general, 6);
    return juce::String (buffer, (size_t) (result.ptr - buffer));
}

void writeSavedFields (juce::XmlElement& root, const SavedFields& fields)
{
    // A tree restored from an earlier state still carries these attributes;
    // drop them so the saved order never depends on what was loaded.
    for (auto* name : allAttributes)
        root.removeAttribute (*name);

    root.setAttribute (attr::dspVersion, fields.dspVersion);
    root.setAttribute (attr::detectHz, (double) fields.detectHz);
    root.setAttribute (attr::phasePolarity, (double) fields.phasePolarity);
    root.setAttribute (attr::agLearned, fields.agLearned ? 1 : 0);
    root.setAttribute (attr::agRmsDb, (double) fields.agRmsDb);
    root.setAttribute (attr::agKick, (double) fields.agKick);

    juce::StringArray bands;
    for (auto v : fields.agBands)
        bands.add (formatBandValue (v));

    root.setAttribute (attr::agBands, bands.joinIntoString (" "));
}

SavedFields readSavedFields (const juce::XmlElement& root)
{
    SavedFields f;

    // States written before the version existed keep the older behaviour.
    f.dspVersion =
        root.hasAttribute (attr::dspVersion.toString()) ? root.getStringAttribute (attr::dspVersion).getIntValue() : 1;
    f.dspVersion = juce::jlimit (1, currentDspVersion, f.dspVersion);

    f.detectHz = (float) root.getDoubleAttribute (attr::detectHz, 150.0);

    f.phasePolarity =
        root.hasAttribute (attr::phasePolarity.toString()) && root.getDoubleAttribute (attr::phasePolarity) < 0.0
            ? -1.0f
            : 1.0f;

    f.agLearned =
        root.hasAttribute (attr::agLearned.toString()) && root.getStringAttribute (attr::agLearned).getIntValue() != 0;

    f.agRmsDb = (float) root.getDoubleAttribute (attr::agRmsDb, -100.0);
    f.agKick = (float) root.getDoubleAttribute (attr::agKick, 0.0);

    juce::StringArray tokens;
    tokens.addTokens (root.getStringAttribute (attr::agBands), " ", "");
    tokens.removeEmptyStrings();

    f.agBands.fill (0.0f);
    for (int i = 0; i < juce::jmin (tokens.size(), numAgBands); ++i)
        f.agBands[(size_t) i] = tokens[i].getFloatValue();

    return f;
}

std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return {};

    // Checks the magic number and the stored length, then parses the text.
    auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateRootTag))
        return {};

    return xml;
}
} // namespace zq2
