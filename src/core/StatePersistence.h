#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

namespace zq2
{
inline constexpr int numAgBands = 24;
inline constexpr int currentDspVersion = 2;

/** Tag of the parameter tree and of the saved state's root element. */
inline constexpr const char* stateRootTag = "Parameters";

/** The values saved beside the parameters: the engine behaviour version and
    the results of the last Learn. Field names are the XML attribute names. */
struct SavedFields
{
    int dspVersion = currentDspVersion;
    float detectHz = 150.0f;
    float phasePolarity = 1.0f;
    bool agLearned = false;
    float agRmsDb = -100.0f;
    float agKick = 0.0f;
    std::array<float, numAgBands> agBands {};

    bool operator== (const SavedFields& other) const;
};

/** Sets the seven attributes on the state's root element, after whatever the
    element already carries and always in the same order. */
void writeSavedFields (juce::XmlElement& root, const SavedFields& fields);

/** Reads the seven attributes, giving each its documented default when it is
    missing and clamping the version to the ones this build knows. */
SavedFields readSavedFields (const juce::XmlElement& root);

/** Formats one band value: general notation, six significant digits, and
    independent of the host's C locale. */
juce::String formatBandValue (float value);

/** Unwraps a host state block (magic, length, XML text) and checks its root.
    Returns null for anything that is not a state this plug-in wrote. */
std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, int sizeInBytes);
} // namespace zq2
