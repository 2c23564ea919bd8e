/*
 * Checks the processor's host-visible parameters against a hand-written table, in host order: ids,
 * names, version hints, unit labels, linear ranges, defaults and their text, and each parameter's
 * framework class. Further tests pin the choice lists in saved index order, keep group to whole
 * numbers from 1 to 4, convert and clamp text typed in a host, and check that the cached atomic
 * pointers are the value tree's own raw values. The param and getParam helpers look a parameter up
 * by id.
 */
#include "TestHelpers.h"

using namespace zq2test;

namespace
{
// The framework class a row's parameter must have, checked by dynamic_cast at the end of the first
// test.
enum class Kind
{
    switchParam,
    floatParam,
    choiceParam,
    intParam
};

struct ParamRow
{
    const char* id;
    const char* name;
    Kind kind;
    // Plain-unit range and default; step also sets the tolerance for the default checks, half a
    // step.
    float min, max, step, def;
    const char* defaultText;
    // Compared with getVersionHint, so it must match what the processor declares.
    int versionHint;
    const char* unit; // the label hosts show beside the value text
};

// The host-visible table, in host order.
const ParamRow table[] = {
    { "learn", "Learn", Kind::switchParam, 0, 1, 1, 0, "Off", 0, "" },
    { "gravity", "Gravity", Kind::floatParam, -50, 50, 0.01f, 0, "0.00", 0, "%" },
    { "pivot", "Pivot", Kind::floatParam, 20, 500, 0.01f, 100, "100.00", 0, "Hz" },
    { "autogain", "Auto-Gain", Kind::switchParam, 0, 1, 1, 1, "On", 0, "" },
    { "volume", "Output", Kind::floatParam, -24, 24, 0.01f, 0, "0.00", 1, "dB" },
    { "slope", "Slope", Kind::floatParam, 0.1f, 2.0f, 0.01f, 0.707f, "0.71", 1, "" },
    { "role", "Role", Kind::choiceParam, 0, 1, 1, 1, "Bass", 0, "" },
    { "group", "Group", Kind::intParam, 1, 4, 1, 1, "1", 1, "" },
    { "gain", "Gain", Kind::floatParam, -24, 24, 0.01f, 0, "0.00", 1, "dB" },
    { "hpf_freq", "Sub Cut", Kind::floatParam, 0, 100, 0.01f, 0, "0.00", 0, "Hz" },
    { "hpf_on", "HPF On", Kind::switchParam, 0, 1, 1, 0, "Off", 0, "" },
    { "dyn_on", "Dyn In", Kind::switchParam, 0, 1, 1, 0, "Off", 0, "" },
    { "dyn_thresh", "Threshold", Kind::floatParam, -60, 0, 0.01f, 0, "0.00", 0, "dB" },
    { "sc_ratio", "Ratio", Kind::floatParam, 1, 10, 0.01f, 4, "4.00", 0, ":1" },
    { "drive_algo", "Drive Type", Kind::choiceParam, 0, 3, 1, 1, "Tube", 0, "" },
    { "os_factor", "Oversampling", Kind::choiceParam, 0, 2, 1, 0, "Off", 0, "" },
    { "sc_focus", "SC Focus", Kind::floatParam, 0.5f, 4.0f, 0.01f, 1.2f, "1.20", 0, "" },
    { "tp_safe", "True-Peak Safe", Kind::switchParam, 0, 1, 1, 1, "On", 0, "" },
    { "tp_ceiling", "TP Ceiling", Kind::floatParam, -3, 0, 0.01f, -0.5f, "-0.50", 0, "dB" },
};
} // namespace

TEST (ParameterSet, MatchesTheTableInHostOrder)
{
    ZQ2AudioProcessor p;
    const auto& params = p.getParameters();
    // The count must match first, because the loop indexes the table by the parameter's index and
    // would read past its end otherwise.
    ASSERT_EQ (params.size(), (int) std::size (table));

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& row = table[i];
        SCOPED_TRACE (row.id);

        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        // Asserts, not expects: both pointers are dereferenced below.
        ASSERT_NE (withId, nullptr);
        ASSERT_NE (ranged, nullptr);

        EXPECT_EQ (withId->paramID, row.id);
        EXPECT_EQ (withId->getName (100), row.name);
        EXPECT_EQ (withId->getVersionHint(), row.versionHint);
        EXPECT_EQ (withId->getLabel(), row.unit);

        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.min);
        EXPECT_FLOAT_EQ (range.end, row.max);
        EXPECT_FLOAT_EQ (range.interval, row.step);
        // Skew 1 means every range maps linearly between plain and normalised values.
        EXPECT_FLOAT_EQ (range.skew, 1.0f);

        // Defaults are snapped to the 0.01 step by the framework (0.707 reads 0.71).
        EXPECT_NEAR (ranged->convertFrom0to1 (ranged->getDefaultValue()), row.def, row.step / 2.0f);
        // Half a step absorbs the framework's snapping: slope's 0.707 becomes 0.71, which is 0.003
        // off, inside 0.005.
        EXPECT_NEAR (getParam (p, row.id), row.def, row.step / 2.0f);
        EXPECT_EQ (ranged->getText (ranged->getDefaultValue(), 100), row.defaultText);
        // A fresh processor has changed nothing, so its current text equals the text at the
        // default.
        EXPECT_EQ (ranged->getCurrentValueAsText(), row.defaultText);

        switch (row.kind)
        {
            case Kind::switchParam:
                EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (ranged), nullptr);
                break;
            case Kind::floatParam:
                EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (ranged), nullptr);
                break;
            case Kind::choiceParam:
                EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (ranged), nullptr);
                break;
            case Kind::intParam:
                EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (ranged), nullptr);
                break;
        }
    }
}

TEST (ParameterSet, ChoiceTextsAreInSavedIndexOrder)
{
    ZQ2AudioProcessor p;
    // A reference dynamic_cast throws std::bad_cast rather than yielding null if the id is not a
    // choice.
    auto choicesOf = [&] (const char* id) { return dynamic_cast<juce::AudioParameterChoice&> (param (p, id)).choices; };

    // Index 1 is "Bass", matching the table's default 1 and its default text "Bass".
    EXPECT_EQ (choicesOf ("role"), juce::StringArray ({ "Kick", "Bass" }));
    EXPECT_EQ (choicesOf ("drive_algo"), juce::StringArray ({ "Cubic", "Tube", "Tape", "Asym" }));
    EXPECT_EQ (choicesOf ("os_factor"), juce::StringArray ({ "Off", "2x", "4x" }));
}

TEST (ParameterSet, GroupOnlyTakesWholeNumbersOneToFour)
{
    ZQ2AudioProcessor p;
    auto& group = param (p, "group");

    // Each normalised value, whatever it is, must land on an integer within 1 to 4.
    for (float norm = 0.0f; norm <= 1.0f; norm += 0.01f)
    {
        group.setValueNotifyingHost (norm);
        const float v = getParam (p, "group");
        EXPECT_EQ (v, std::round (v));
        EXPECT_GE (v, 1.0f);
        EXPECT_LE (v, 4.0f);
    }

    // Text outside the range clamps to its nearest end: "7" reads 4, "0" reads 1.
    EXPECT_EQ (group.convertFrom0to1 (group.getValueForText ("7")), 4.0f);
    EXPECT_EQ (group.convertFrom0to1 (group.getValueForText ("0")), 1.0f);
}

TEST (ParameterSet, HostTextConversionRoundTrips)
{
    ZQ2AudioProcessor p;

    struct Case
    {
        const char* id;
        const char* typed;
        float expected;
    };
    // Some cases test clamping: "-9" for tp_ceiling gives its minimum of -3, and "0.1" for
    // sc_focus gives 0.5. "Kick" is role's index 0.
    const Case cases[] = {
        { "gravity", "12.34", 12.34f }, { "pivot", "250", 250.0f },  { "role", "Kick", 0.0f },
        { "drive_algo", "Asym", 3.0f }, { "hpf_on", "On", 1.0f },    { "tp_ceiling", "-9", -3.0f },
        { "group", "3", 3.0f },         { "sc_focus", "0.1", 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& rp = param (p, c.id);
        rp.setValueNotifyingHost (rp.getValueForText (c.typed));
        // The tolerance covers the float round trip through the normalised value.
        EXPECT_NEAR (getParam (p, c.id), c.expected, 1e-4f);
    }
}

TEST (ParameterSet, CachedPointersCoverTheEngineParameters)
{
    ZQ2AudioProcessor p;
    const auto& ptrs = p.getParameterPointers();

    // Seventeen pointers; the table's drive_algo and os_factor have none here.
    const std::pair<std::atomic<float>*, const char*> expected[] = {
        { ptrs.learn, "learn" },
        { ptrs.gravity, "gravity" },
        { ptrs.pivot, "pivot" },
        { ptrs.autogain, "autogain" },
        { ptrs.volume, "volume" },
        { ptrs.slope, "slope" },
        { ptrs.role, "role" },
        { ptrs.group, "group" },
        { ptrs.gain, "gain" },
        { ptrs.hpfFreq, "hpf_freq" },
        { ptrs.hpfOn, "hpf_on" },
        { ptrs.dynOn, "dyn_on" },
        { ptrs.dynThresh, "dyn_thresh" },
        { ptrs.scRatio, "sc_ratio" },
        { ptrs.scFocus, "sc_focus" },
        { ptrs.tpSafe, "tp_safe" },
        { ptrs.tpCeiling, "tp_ceiling" },
    };

    for (const auto& [ptr, id] : expected)
    {
        SCOPED_TRACE (id);
        // Pointer identity, not equal values: each cached pointer must be the very atomic the
        // value tree hands out for that id.
        EXPECT_EQ (ptr, p.parameters.getRawParameterValue (id));
    }

    // A null pointer reads as the fallback given, here 3.5.
    EXPECT_EQ (zq2::ParameterPointers::read (nullptr, 3.5f), 3.5f);
}
