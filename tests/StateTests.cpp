/*
 * Tests the processor's saved state: an 8-byte header of four magic bytes and a little-endian text
 * length, then one line of XML under a Parameters root, then a zero byte. Local helpers build a
 * processor moved away from every default, restore from hand-written XML, and wrap attributes in a
 * root that always carries a gravity record. The tests check the exact bytes and text written,
 * round trips between two instances, how each root attribute is parsed, defaulted and clamped, and
 * that malformed blocks change nothing. Each test builds its own processors, so no state passes
 * between tests.
 */
#include "TestHelpers.h"

using namespace zq2test;
using zq2::SavedFields;

namespace
{
// The seven root attributes in the order a save must write them; the format test compares them
// with the last seven attribute names of the saved root.
const char* const savedAttributeOrder[] = { "dspVersion", "detectHz", "phasePolarity", "agLearned",
                                            "agRmsDb",    "agKick",   "agBands" };

// Skips the 8 header bytes and drops the trailing zero: a 100-byte block decodes 91 bytes starting
// at offset 8. The block must hold at least 9 bytes.
juce::String xmlTextOf (const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

// Every field differs from what a fresh instance writes. Bands step by 0.001 from -0.0095 at band
// 0 to 0.0005 at band 10, so none is near zero and signs differ across the array.
SavedFields unusualFields()
{
    SavedFields f;
    // Version 1 differs from the 2 that a fresh instance writes.
    f.dspVersion = 1;
    f.detectHz = 92.5f;
    f.phasePolarity = -1.0f;
    f.agLearned = true;
    f.agRmsDb = -17.25f;
    f.agKick = 0.375f;
    for (size_t i = 0; i < f.agBands.size(); ++i)
        f.agBands[i] = 0.001f * (float) (i + 1) - 0.0105f;
    return f;
}

/** A processor with every parameter and field away from its default. */
void makeUnusual (ZQ2AudioProcessor& p)
{
    for (auto* ap : p.getParameters())
    {
        auto* rp = dynamic_cast<juce::RangedAudioParameter*> (ap);
        // Somewhere between the ends and away from every default.
        const float norm = rp->getDefaultValue() > 0.5f ? 0.1f : 0.9f;
        // A default above the midpoint goes to 0.1 and any other default goes to 0.9. A switch
        // that defaults off, such as Learn, therefore reads back as on.
        rp->setValueNotifyingHost (norm);
    }
    // Fields are set directly after the parameters, not through a saved block.
    p.setSavedFields (unusualFields());
}

// Builds the block with the framework's own wrapper and records a failure if restoreState reports
// false. It returns the processor so that calls can chain.
ZQ2AudioProcessor& loadXml (ZQ2AudioProcessor& p, const juce::String& xml)
{
    const auto block = blockFromXml (xml);
    EXPECT_TRUE (p.restoreState (block.getData(), (int) block.getSize()));
    return p;
}

// The gravity record of 12.5 lets a test confirm that the parameter side still loaded while one
// attribute is bad.
juce::String rootWith (const juce::String& attributes)
{
    return "<Parameters " + attributes + "><PARAM id=\"gravity\" value=\"12.5\"/></Parameters>";
}
} // namespace

//==============================================================================
TEST (StateFormat, HeaderBytesAndSingleLineXml)
{
    ZQ2AudioProcessor p;
    const auto block = saveState (p);
    const auto* bytes = static_cast<const uint8_t*> (block.getData());

    // Room for the 8 header bytes and the terminator must exist before any byte is indexed.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (bytes[0], 0x56); // "VC2!" is the magic 0x21324356, little-endian
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);

    // Bytes 4 to 7 are read little-endian. The length counts only the XML text, not the header or
    // the trailing zero, so it equals the size minus 9.
    const uint32_t n =
        (uint32_t) bytes[4] | ((uint32_t) bytes[5] << 8) | ((uint32_t) bytes[6] << 16) | ((uint32_t) bytes[7] << 24);
    EXPECT_EQ (n, block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = xmlTextOf (block);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE (text.containsChar ('\n'));
}

TEST (StateFormat, RootOfAFreshInstanceIsExact)
{
    ZQ2AudioProcessor p;
    const auto text = xmlTextOf (saveState (p));

    juce::String zeros;
    // Builds 24 zeros separated by single spaces, the band list of a fresh instance.
    for (int i = 0; i < 24; ++i)
        zeros << (i > 0 ? " " : "") << "0";

    // Floats are written with one decimal, the flag as a bare 0, and the bands without decimals.
    const auto expectedRoot = "<Parameters dspVersion=\"2\" detectHz=\"150.0\" phasePolarity=\"1.0\" agLearned=\"0\""
                              " agRmsDb=\"-100.0\" agKick=\"0.0\" agBands=\""
                              + zeros + "\">";
    EXPECT_TRUE (text.contains (expectedRoot)) << text;
}

TEST (StateFormat, ParamRecordsHoldValuesInTheirOwnRange)
{
    ZQ2AudioProcessor p;
    setParam (p, "pivot", 250.0f);
    setParam (p, "role", 0.0f);
    setParam (p, "drive_algo", 3.0f);
    setParam (p, "hpf_on", 1.0f);
    setParam (p, "group", 3.0f);

    const auto block = saveState (p);
    // The framework's reader is used here instead of xmlTextOf, so this check does not depend on
    // the byte layout.
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Parameters");

    std::map<juce::String, juce::String> values;
    // Every child must be a PARAM record. Ids map to their value strings as written, and a
    // repeated id would collapse into one entry.
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        values[child->getStringAttribute ("id")] = child->getStringAttribute ("value");
    }

    // The save must write 19 distinct PARAM ids.
    EXPECT_EQ (values.size(), 19u);
    EXPECT_EQ (values["pivot"].getFloatValue(), 250.0f);
    // Choices and switches are written in their own units with one decimal, not normalised:
    // drive_algo 3 appears as 3.0, and os_factor at its default appears as 0.0.
    EXPECT_EQ (values["role"], "0.0");
    EXPECT_EQ (values["drive_algo"], "3.0");
    EXPECT_EQ (values["hpf_on"], "1.0");
    EXPECT_EQ (values["group"], "3.0");
    EXPECT_EQ (values["os_factor"], "0.0");
}

TEST (StateFormat, SevenAttributesComeLastAndInOrder)
{
    // Loading a state whose attributes are scrambled and whose root carries
    // another attribute must not change the order written on the next save.
    ZQ2AudioProcessor p;
    // The scrambled root also carries custom, an attribute the processor does not own.
    loadXml (p, rootWith ("agBands=\"1 2\" custom=\"x\" agKick=\"3\" dspVersion=\"2\""));

    auto block = saveState (p);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);

    const int count = xml->getNumAttributes();
    ASSERT_GE (count, 7);
    // The foreign attribute is kept and comes first, ahead of the seven owned ones.
    EXPECT_EQ (xml->getAttributeName (0), "custom");
    // The owned attributes take the last seven slots in fixed order, whatever order the load saw.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (xml->getAttributeName (count - 7 + i), savedAttributeOrder[i]);
}

TEST (StateFormat, BandValuesUseSixSignificantDigits)
{
    // Six significant digits in printf's %g style: trailing zeros are dropped, very large or small
    // values use exponent form, and 0.333333343 is cut to 0.333333.
    const std::pair<float, const char*> cases[] = {
        { 0.0f, "0" },
        { 1.0f, "1" },
        { -3.5f, "-3.5" },
        { 0.1f, "0.1" },
        { 1234567.0f, "1.23457e+06" },
        { 1.0e-5f, "1e-05" },
        { 0.333333343f, "0.333333" },
        { -100.0f, "-100" },
    };

    for (const auto& [value, text] : cases)
        EXPECT_EQ (zq2::formatBandValue (value), text);

    SavedFields f;
    f.agBands[0] = 0.5f;
    f.agBands[23] = -2.25f;
    juce::XmlElement root ("Parameters");
    // All bands go into one space-separated attribute, band 0 first, with zeros written as 0.
    zq2::writeSavedFields (root, f);
    EXPECT_EQ (root.getStringAttribute ("agBands"), "0.5 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 -2.25");
}

//==============================================================================
TEST (StateRoundTrip, AllParametersAndFieldsSurvive)
{
    ZQ2AudioProcessor source;
    makeUnusual (source);
    const auto block = saveState (source);

    ZQ2AudioProcessor target;
    // The block saved from the unusual source must restore without error.
    ASSERT_TRUE (target.restoreState (block.getData(), (int) block.getSize()));

    // Every parameter but Learn, which was on: a restored session never runs it.
    ASSERT_EQ (getParam (source, "learn"), 1.0f);
    EXPECT_EQ (getParam (target, "learn"), 0.0f);
    const auto expected = allParameterValues (source);
    const auto actual = allParameterValues (target);
    ASSERT_EQ (actual.size(), expected.size());
    // Index 0 is skipped as Learn's slot. Every other parameter must match within 1e-4 in its own
    // units.
    for (size_t i = 1; i < expected.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 1e-4f) << "parameter " << i;

    const auto fields = target.getSavedFields();
    const auto want = unusualFields();
    EXPECT_EQ (fields.dspVersion, want.dspVersion);
    EXPECT_EQ (fields.detectHz, want.detectHz);
    EXPECT_EQ (fields.phasePolarity, want.phasePolarity);
    EXPECT_EQ (fields.agLearned, want.agLearned);
    EXPECT_EQ (fields.agRmsDb, want.agRmsDb);
    EXPECT_EQ (fields.agKick, want.agKick);
    for (size_t i = 0; i < want.agBands.size(); ++i)
        EXPECT_NEAR (fields.agBands[i], want.agBands[i], std::abs (want.agBands[i]) * 1e-5f) << "band " << i;

    // Saving the restored instance gives the same bytes again.
    EXPECT_EQ (saveState (target), block);
}

TEST (StateRoundTrip, LearnIsNeverSavedOnNorRestoredOn)
{
    // Saved while Learn runs: the block holds it off, the results kept.
    ZQ2AudioProcessor source;
    setParam (source, "learn", 1.0f);
    source.setSavedFields (unusualFields());
    const auto block = saveState (source);
    // The written record shows Learn off, although the parameter is on in the source.
    EXPECT_TRUE (xmlTextOf (block).contains ("<PARAM id=\"learn\" value=\"0.0\"/>")) << xmlTextOf (block);
    EXPECT_EQ (getParam (source, "learn"), 1.0f); // saving leaves the running instance alone

    // Restored into an instance that is learning, from blocks saved on,
    // without the parameter, or by this version.
    for (const auto& xml : { juce::String ("<Parameters><PARAM id=\"learn\" value=\"1.0\"/></Parameters>"),
                             juce::String ("<Parameters/>"),
                             xmlTextOf (block) })
    {
        // Each case starts with Learn on. Loading an explicit on, an empty root, or this version's
        // own block must all leave it off.
        ZQ2AudioProcessor target;
        setParam (target, "learn", 1.0f);
        loadXml (target, xml);
        EXPECT_EQ (getParam (target, "learn"), 0.0f) << xml;
    }

    ZQ2AudioProcessor target;
    // The learned results come back even though Learn itself was dropped.
    ASSERT_TRUE (target.restoreState (block.getData(), (int) block.getSize()));
    EXPECT_EQ (target.getSavedFields().detectHz, unusualFields().detectHz);
    EXPECT_EQ (target.getSavedFields().agRmsDb, unusualFields().agRmsDb);
    EXPECT_TRUE (target.getSavedFields().agLearned);
}

TEST (StateRoundTrip, FreshInstanceStaysVersionTwo)
{
    ZQ2AudioProcessor source;
    const auto block = saveState (source);

    ZQ2AudioProcessor target;
    ASSERT_TRUE (target.restoreState (block.getData(), (int) block.getSize()));
    // A default block restores to fields equal to a default-constructed SavedFields.
    EXPECT_TRUE (target.getSavedFields() == SavedFields());
    // The version stays 2 because the fresh block writes dspVersion 2. A root without the
    // attribute loads as 1, as MissingAttributesTakeTheirDefaults shows.
    EXPECT_EQ (target.dspVersion.load(), 2);
}

TEST (StateRoundTrip, HostCallRestoresToo)
{
    ZQ2AudioProcessor source;
    setParam (source, "gravity", -20.0f);
    source.detectHz = 120.0f;
    const auto block = saveState (source);

    ZQ2AudioProcessor target;
    // The host entry point returns nothing, so success is judged only by the values it sets.
    target.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FLOAT_EQ (getParam (target, "gravity"), -20.0f);
    EXPECT_FLOAT_EQ (target.detectHz.load(), 120.0f);
}

//==============================================================================
TEST (StateLoad, MissingAttributesTakeTheirDefaults)
{
    ZQ2AudioProcessor p;
    makeUnusual (p);
    const float pivotBefore = getParam (p, "pivot");

    // The root has no attributes at all. Every field must go to its default, not keep the unusual
    // values set just before.
    loadXml (p, "<Parameters><PARAM id=\"gravity\" value=\"12.5\"/></Parameters>");

    const auto f = p.getSavedFields();
    EXPECT_EQ (f.dspVersion, 1); // written before the version existed
    EXPECT_EQ (f.detectHz, 150.0f);
    EXPECT_EQ (f.phasePolarity, 1.0f);
    EXPECT_FALSE (f.agLearned);
    EXPECT_EQ (f.agRmsDb, -100.0f);
    EXPECT_EQ (f.agKick, 0.0f);
    for (auto b : f.agBands)
        EXPECT_EQ (b, 0.0f);

    EXPECT_FLOAT_EQ (getParam (p, "gravity"), 12.5f);
    EXPECT_FLOAT_EQ (getParam (p, "pivot"), pivotBefore); // not mentioned: kept
}

TEST (StateLoad, VersionIsReadAsALeadingIntegerAndClamped)
{
    // The leading integer is read, then clamped to 1..2. For example, "2.9" and "2x" give 2, "7"
    // clamps down to 2, and "abc" or "" hold no number and end as 1.
    const std::pair<const char*, int> cases[] = {
        { "0", 1 }, { "-3", 1 }, { "1", 1 }, { "2", 2 }, { "7", 2 }, { "2.9", 2 }, { "abc", 1 }, { "", 1 }, { "2x", 2 },
    };

    for (const auto& [text, expected] : cases)
    {
        SCOPED_TRACE (text);
        ZQ2AudioProcessor p;
        loadXml (p, rootWith ("dspVersion=\"" + juce::String (text) + "\""));
        EXPECT_EQ (p.dspVersion.load(), expected);
    }
}

TEST (StateLoad, PolarityIsMinusOneOnlyBelowZero)
{
    // Any value below zero gives -1. Everything else, including unreadable text, gives 1.
    const std::pair<const char*, float> cases[] = {
        { "-0.5", -1.0f }, { "-1.0", -1.0f }, { "0", 1.0f },   { "1.0", 1.0f },
        { "0.2", 1.0f },   { "abc", 1.0f },   { "-7", -1.0f },
    };

    for (const auto& [text, expected] : cases)
    {
        SCOPED_TRACE (text);
        ZQ2AudioProcessor p;
        loadXml (p, rootWith ("phasePolarity=\"" + juce::String (text) + "\""));
        EXPECT_EQ (p.phasePolarity.load(), expected);
    }

    ZQ2AudioProcessor p;
    p.phasePolarity = -1.0f;
    loadXml (p, rootWith (""));
    // A missing attribute resets polarity to 1 even when the processor held -1 before the load.
    EXPECT_EQ (p.phasePolarity.load(), 1.0f);
}

TEST (StateLoad, LearnedFlagIsANonZeroLeadingInteger)
{
    // "0.9" has a leading integer of 0, so it is false. "-1" is nonzero, so it is true.
    const std::pair<const char*, bool> cases[] = {
        { "1", true }, { "0", false }, { "5", true }, { "-1", true }, { "abc", false }, { "0.9", false },
    };

    for (const auto& [text, expected] : cases)
    {
        SCOPED_TRACE (text);
        ZQ2AudioProcessor p;
        loadXml (p, rootWith ("agLearned=\"" + juce::String (text) + "\""));
        EXPECT_EQ (p.agLearned.load(), expected);
    }
}

TEST (StateLoad, NumbersReadWithDefaultsWhenMissing)
{
    ZQ2AudioProcessor p;
    // These values are exact in float, so exact equality is safe to test.
    loadXml (p, rootWith ("detectHz=\"97.5\" agRmsDb=\"-12.5\" agKick=\"0.25\""));
    EXPECT_EQ (p.detectHz.load(), 97.5f);
    EXPECT_EQ (p.agRmsDb.load(), -12.5f);
    EXPECT_EQ (p.agKick.load(), 0.25f);
}

TEST (StateLoad, NonFiniteOrUnreadableNumbersTakeTheirDefaults)
{
    // The framework's number parser reads "nan" and "inf"; a learned state
    // holding them once muted the output or made it 18 dB louder.
    struct Case
    {
        const char* attributes;
        float detectHz, agRmsDb, agKick, band0, band1;
    };
    // Each row names one bad attribute and the value every field must end with. The bad field
    // takes its default (150, -100, 0, or 0 for that band) while the others keep the good values
    // from the map.
    const Case cases[] = {
        { "detectHz=\"nan\"", 150.0f, -20.0f, 0.5f, 1.0f, 2.0f },
        { "detectHz=\"inf\"", 150.0f, -20.0f, 0.5f, 1.0f, 2.0f },
        { "detectHz=\"-inf\"", 150.0f, -20.0f, 0.5f, 1.0f, 2.0f },
        { "detectHz=\"1e39\"", 150.0f, -20.0f, 0.5f, 1.0f, 2.0f }, // finite only as a double
        { "detectHz=\"abc\"", 150.0f, -20.0f, 0.5f, 1.0f, 2.0f },
        { "agRmsDb=\"nan\"", 97.0f, -100.0f, 0.5f, 1.0f, 2.0f },
        { "agRmsDb=\"-1e300\"", 97.0f, -100.0f, 0.5f, 1.0f, 2.0f },
        { "agKick=\"inf\"", 97.0f, -20.0f, 0.0f, 1.0f, 2.0f },
        { "agKick=\"NaN\"", 97.0f, -20.0f, 0.0f, 1.0f, 2.0f },
        { "agBands=\"inf 2\"", 97.0f, -20.0f, 0.5f, 0.0f, 2.0f },
        { "agBands=\"1 nan\"", 97.0f, -20.0f, 0.5f, 1.0f, 0.0f },
        { "agBands=\"1 -inf\"", 97.0f, -20.0f, 0.5f, 1.0f, 0.0f },
    };

    const std::map<juce::String, juce::String> good = { { "detectHz", "97" },
                                                        { "agRmsDb", "-20" },
                                                        { "agKick", "0.5" },
                                                        { "agBands", "1 2" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        const juce::String bad (c.attributes);
        juce::String attributes = "dspVersion=\"2\" agLearned=\"1\" phasePolarity=\"-1\" " + bad;
        // Adds each good attribute except the one under test, so no name appears twice. For
        // agKick="inf" the root gets agBands, agRmsDb and detectHz from the map.
        for (const auto& [name, value] : good)
            if (! bad.startsWith (name + "="))
                attributes << " " << name << "=\"" << value << "\"";

        ZQ2AudioProcessor p;
        // Autogain is switched on before the load, so the level check below runs with it enabled.
        setParam (p, "autogain", 1.0f);
        loadXml (p, rootWith (attributes));

        const auto f = p.getSavedFields();
        EXPECT_EQ (f.detectHz, c.detectHz);
        EXPECT_EQ (f.agRmsDb, c.agRmsDb);
        EXPECT_EQ (f.agKick, c.agKick);
        EXPECT_EQ (f.agBands[0], c.band0);
        EXPECT_EQ (f.agBands[1], c.band1);

        // The rest of the state still loads.
        EXPECT_TRUE (f.agLearned);
        EXPECT_EQ (f.phasePolarity, -1.0f);
        EXPECT_FLOAT_EQ (getParam (p, "gravity"), 12.5f);

        // Auto-gain stays a usable level: never muted, never past its limits.
        const float level = p.autoGainDb();
        EXPECT_TRUE (std::isfinite (level));
        EXPECT_GE (level, -18.0f);
        EXPECT_LE (level, 18.0f);
    }
}

TEST (StateLoad, ParameterValuesThatAreNotFiniteKeepTheCurrentValue)
{
    // An unreadable, empty or overflowing value must skip only its own record; the gravity record
    // after it still applies.
    const char* const values[] = { "nan", "inf", "-inf", "1e39", "abc", "" };
    for (auto* value : values)
    {
        SCOPED_TRACE (value);
        ZQ2AudioProcessor p;
        setParam (p, "pivot", 250.0f);
        loadXml (p,
                 "<Parameters><PARAM id=\"pivot\" value=\"" + juce::String (value)
                     + "\"/><PARAM id=\"gravity\" value=\"-3\"/></Parameters>");
        EXPECT_FLOAT_EQ (getParam (p, "pivot"), 250.0f);
        EXPECT_FLOAT_EQ (getParam (p, "gravity"), -3.0f);
    }

    // A finite value outside the range is clamped by the parameter.
    ZQ2AudioProcessor p;
    loadXml (p, "<Parameters><PARAM id=\"pivot\" value=\"1e30\"/></Parameters>");
    // 1e30 is finite, so it is applied, and the parameter clamps it to its top of 500.
    EXPECT_FLOAT_EQ (getParam (p, "pivot"), 500.0f);
}

TEST (StateLoad, BandsFillFromTheFront)
{
    // Builds "1.5 2.5 ..." with count numbers.
    auto numbers = [] (int count)
    {
        juce::StringArray s;
        for (int i = 0; i < count; ++i)
            s.add (juce::String (i + 1) + ".5");
        return s.joinIntoString (" ");
    };

    struct Case
    {
        juce::String text;
        int filled;
    };
    // Ten values fill ten bands, thirty stop at 24, and an empty list fills none. Presetting every
    // band to 9 shows that unfilled bands reset to 0 rather than keeping their old values.
    const Case cases[] = { { numbers (10), 10 }, { numbers (24), 24 }, { numbers (30), 24 }, { "", 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        ZQ2AudioProcessor p;
        for (auto& b : p.agBands)
            b = 9.0f;
        loadXml (p, rootWith ("agBands=\"" + c.text + "\""));

        for (int i = 0; i < 24; ++i)
            EXPECT_EQ (p.agBands[(size_t) i].load(), i < c.filled ? (float) (i + 1) + 0.5f : 0.0f) << "band " << i;
    }

    ZQ2AudioProcessor p;
    // An unreadable token leaves its own slot at 0 instead of shifting the next number into it.
    loadXml (p, rootWith ("agBands=\"1 x 3\""));
    EXPECT_EQ (p.agBands[0].load(), 1.0f);
    EXPECT_EQ (p.agBands[1].load(), 0.0f);
    EXPECT_EQ (p.agBands[2].load(), 3.0f);
}

TEST (StateLoad, RootTagIgnoresLetterCase)
{
    ZQ2AudioProcessor p;
    // A lower-case root tag is accepted, and both its attributes and its records load.
    loadXml (p, "<parameters dspVersion=\"2\"><PARAM id=\"gravity\" value=\"-4\"/></parameters>");
    EXPECT_FLOAT_EQ (getParam (p, "gravity"), -4.0f);
    EXPECT_EQ (p.dspVersion.load(), 2);
}

TEST (StateLoad, StoredLengthPastTheEndReadsWhatIsThere)
{
    // The text is the smaller of the stored length and what the block holds.
    const juce::String xml = "<Parameters dspVersion=\"2\"><PARAM id=\"pivot\" value=\"321\"/></Parameters>";
    // No terminator, and a stored length 100 bytes past the text.
    const auto block = rawBlock (0x21324356, (uint32_t) xml.length() + 100, xml, false);

    ZQ2AudioProcessor p;
    EXPECT_TRUE (p.restoreState (block.getData(), (int) block.getSize()));
    EXPECT_FLOAT_EQ (getParam (p, "pivot"), 321.0f);
}

//==============================================================================
TEST (StateLoad, BadBlocksChangeNothing)
{
    const juce::String good =
        "<Parameters dspVersion=\"1\" detectHz=\"60\"><PARAM id=\"gravity\" value=\"33\"/></Parameters>";
    // The header stores a length in UTF-8 bytes, not in characters.
    const auto goodLength = (uint32_t) good.getNumBytesAsUTF8();

    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
    };

    juce::MemoryBlock headerOnly;
    // The header claims 16 bytes of text, but none follow.
    headerOnly.append ("VC2!\x10\0\0\0", 8);

    // 0xffffffff is the negative length, -1 as a signed 32-bit value. The cut block fails only
    // because 33 bytes are not a complete document; the previous test shows that a long length
    // alone is accepted.
    const Case cases[] = {
        { "empty", {} },
        { "five bytes", juce::MemoryBlock ("VC2!x", 5) },
        { "header only", headerOnly },
        { "wrong magic", rawBlock (0x21324357, goodLength, good) },
        { "text without header", juce::MemoryBlock (good.toRawUTF8(), good.getNumBytesAsUTF8()) },
        { "zero length", rawBlock (0x21324356, 0, good) },
        { "negative length", rawBlock (0x21324356, 0xffffffffu, good) },
        { "length past the end of a cut block", rawBlock (0x21324356, goodLength, good.substring (0, 33), false) },
        { "broken XML", rawBlock (0x21324356, 40, "<Parameters dspVersion=\"1\"><PARAM id=") },
        { "not XML", rawBlock (0x21324356, 11, "hello world") },
        { "wrong root",
          blockFromXml ("<PluginState dspVersion=\"1\"><PARAM id=\"gravity\" value=\"33\"/></PluginState>") },
        { "near-miss root",
          blockFromXml ("<Parameter dspVersion=\"1\"><PARAM id=\"gravity\" value=\"33\"/></Parameter>") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ZQ2AudioProcessor p;
        makeUnusual (p);
        const auto paramsBefore = allParameterValues (p);
        const auto fieldsBefore = p.getSavedFields();
        // The saved bytes are compared afterwards to catch any change that the parameters or
        // fields would not show.
        const auto stateBefore = saveState (p);

        // The checked call must report failure. The host call then runs on the same block, and
        // neither may change anything.
        EXPECT_FALSE (p.restoreState (c.block.getData(), (int) c.block.getSize()));
        p.setStateInformation (c.block.getData(), (int) c.block.getSize());

        EXPECT_EQ (allParameterValues (p), paramsBefore);
        EXPECT_TRUE (p.getSavedFields() == fieldsBefore);
        EXPECT_EQ (saveState (p), stateBefore);
    }

    ZQ2AudioProcessor p;
    // Null data with a nonzero size must also be refused.
    EXPECT_FALSE (p.restoreState (nullptr, 100));
}
