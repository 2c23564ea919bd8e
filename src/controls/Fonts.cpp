/*
 * Builds the interface's two fonts from typeface data compiled into the binary, parsing each
 * typeface once and returning fonts that share it at any requested height.
 */
#include "controls/Fonts.h"

#include "ZQ2BinaryData.h"

namespace
{
juce::Typeface::Ptr regularTypeface()
{
    // Function-local statics: created once, thread-safely, kept until unload.
    static const juce::Typeface::Ptr typeface =
        juce::Typeface::createSystemTypefaceFor (ZQ2Resources::Inter18ptRegular_ttf,
                                                 (size_t) ZQ2Resources::Inter18ptRegular_ttfSize);
    return typeface;
}

juce::Typeface::Ptr boldTypeface()
{
    static const juce::Typeface::Ptr typeface =
        juce::Typeface::createSystemTypefaceFor (ZQ2Resources::Inter18ptBold_ttf,
                                                 (size_t) ZQ2Resources::Inter18ptBold_ttfSize);
    return typeface;
}
} // namespace

// Each call makes a new font object over the shared typeface; only the height differs.
juce::Font makeRegularFont (float height) { return juce::Font (regularTypeface()).withHeight (height); }

juce::Font makeBoldFont (float height) { return juce::Font (boldTypeface()).withHeight (height); }
