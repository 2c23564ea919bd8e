#include "core/ZQ2AudioProcessor.h"

using namespace zq2;

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

void addFloat (Layout& layout,
               const char* id,
               const char* name,
               float min,
               float max,
               float def,
               int versionHint,
               const char* unit = "")
{
    // A linear range with a 0.01 step, as the (min, max, default)
    // constructor makes it; the unit is the label hosts show beside the
    // value (the value text itself stays the bare number).
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, versionHint },
                                                             name,
                                                             juce::NormalisableRange<float> { min, max, 0.01f },
                                                             def,
                                                             juce::AudioParameterFloatAttributes().withLabel (unit)));
}

void addSwitch (Layout& layout, const char* id, const char* name, bool def, int versionHint, bool automatable = true)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (
        juce::ParameterID { id, versionHint },
        name,
        def,
        juce::AudioParameterBoolAttributes().withAutomatable (automatable)));
}

void addChoice (Layout& layout,
                const char* id,
                const char* name,
                const juce::StringArray& choices,
                int def,
                int versionHint,
                bool automatable = true)
{
    layout.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { id, versionHint },
        name,
        choices,
        def,
        juce::AudioParameterChoiceAttributes().withAutomatable (automatable)));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout ZQ2AudioProcessor::createParameterLayout()
{
    Layout layout;

    // The order here is the order the host shows and automates. Learn starts
    // an analysis and Role and Group rewire the group link: none of them is
    // something to automate, so hosts are told so. Except Learn in a VST3:
    // VST3 hosts such as Ardour drop a parameter that cannot be automated
    // altogether, and the host could then neither start a Learn nor hear
    // that it ended (LV2 hosts keep the control and only leave it out of
    // automation).
    constexpr bool notAutomatable = false;
    const bool learnAutomatable = juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_VST3;
    addSwitch (layout, ParamIDs::learn, "Learn", false, 0, learnAutomatable);
    addFloat (layout, ParamIDs::gravity, "Gravity", -50.0f, 50.0f, 0.0f, 0, "%");
    addFloat (layout, ParamIDs::pivot, "Pivot", 20.0f, 500.0f, 100.0f, 0, "Hz");
    addSwitch (layout, ParamIDs::autogain, "Auto-Gain", true, 0);
    addFloat (layout, ParamIDs::volume, "Output", -24.0f, 24.0f, 0.0f, 1, "dB");
    addFloat (layout, ParamIDs::slope, "Slope", 0.1f, 2.0f, 0.707f, 1);
    addChoice (layout, ParamIDs::role, "Role", { "Kick", "Bass" }, 1, 0, notAutomatable);
    layout.add (std::make_unique<juce::AudioParameterInt> (
        juce::ParameterID { ParamIDs::group, 1 },
        "Group",
        1,
        4,
        1,
        juce::AudioParameterIntAttributes().withAutomatable (notAutomatable)));
    addFloat (layout, ParamIDs::gain, "Gain", -24.0f, 24.0f, 0.0f, 1, "dB");
    addFloat (layout, ParamIDs::hpfFreq, "Sub Cut", 0.0f, 100.0f, 0.0f, 0, "Hz");
    addSwitch (layout, ParamIDs::hpfOn, "HPF On", false, 0);
    addSwitch (layout, ParamIDs::dynOn, "Dyn In", false, 0);
    addFloat (layout, ParamIDs::dynThresh, "Threshold", -60.0f, 0.0f, 0.0f, 0, "dB");
    addFloat (layout, ParamIDs::scRatio, "Ratio", 1.0f, 10.0f, 4.0f, 0, ":1");
    addChoice (layout, ParamIDs::driveAlgo, "Drive Type", { "Cubic", "Tube", "Tape", "Asym" }, 1, 0);
    addChoice (layout, ParamIDs::osFactor, "Oversampling", { "Off", "2x", "4x" }, 0, 0);
    addFloat (layout, ParamIDs::scFocus, "SC Focus", 0.5f, 4.0f, 1.2f, 0);
    addSwitch (layout, ParamIDs::tpSafe, "True-Peak Safe", true, 0);
    addFloat (layout, ParamIDs::tpCeiling, "TP Ceiling", -3.0f, 0.0f, -0.5f, 0, "dB");

    return layout;
}
