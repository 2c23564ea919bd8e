#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <optional>
#include <string_view>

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
    missing, unparsable or not finite, and clamping the version to the ones
    this build knows. */
SavedFields readSavedFields (const juce::XmlElement& root);

/** The fields with every value the engine could not use (not finite, a
    version this build does not know, a polarity other than -1 or +1)
    replaced by its default. */
SavedFields sanitised (SavedFields fields) noexcept;

/** Formats one band value: general notation, six significant digits, and
    independent of the host's C locale. */
juce::String formatBandValue (float value);

/** True when the bytes are well-formed UTF-8: no stray continuation bytes,
    truncated sequences, overlong forms, surrogates or code points past
    U+10FFFF. The framework's string classes assume this of their input. */
bool isValidUtf8 (const char* data, size_t numBytes) noexcept;

/** A number at the start of a text (after spaces and an optional sign), as
    the host's locale would never read it: '.' is the decimal point. Empty
    when there is no number or it is not finite in single precision. */
std::optional<float> readFiniteNumber (std::string_view text) noexcept;

/** An optional sign and digits at the start of a text (after spaces),
    saturated to the int range; 0 when there are none. */
int readLeadingInt (std::string_view text) noexcept;

/** Unwraps a host state block (magic, length, XML text) and checks its root.
    Returns null for anything that is not a state this plug-in wrote,
    including text that is not valid UTF-8 before or after parsing. */
std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, int sizeInBytes);
} // namespace zq2
