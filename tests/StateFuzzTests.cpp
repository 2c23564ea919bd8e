// Damaged saved states, as a host hands them back from a damaged project
// file: every one must load or be rejected without harm. Built on its own so
// that it can also run under AddressSanitizer.

#include "TestHelpers.h"

#include <random>

using namespace zq2test;

namespace
{
/** A state that carries Learn results and every parameter away from its default. */
juce::MemoryBlock learnedState()
{
    // A fresh processor holds only default values before the changes below.
    ZQ2AudioProcessor p;
    for (auto* ap : p.getParameters())
        if (auto* rp = dynamic_cast<juce::RangedAudioParameter*> (ap))
            rp->setValueNotifyingHost (rp->getDefaultValue() > 0.5f ? 0.2f : 0.8f);

    zq2::SavedFields f;
    f.detectHz = 97.5f;
    f.phasePolarity = -1.0f;
    f.agLearned = true;
    f.agRmsDb = -14.5f;
    f.agKick = 0.45f;
    for (size_t i = 0; i < f.agBands.size(); ++i)
        f.agBands[i] = 0.01f * (float) (i + 1);
    p.setSavedFields (f);
    return saveState (p);
}

std::string textOf (const juce::MemoryBlock& block)
{
    // Skips the two 4-byte header ints that wrap writes and drops the trailing zero byte, so the
    // size shrinks by 9.
    return std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
}

/** Wraps text in the framework's header with a correct length. */
juce::MemoryBlock wrap (const std::string& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    // Layout: a 4-byte int, the 4-byte text length, the text, then a zero byte.
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    out.flush();
    return block;
}

/** Ranges of [begin, end) of every attribute value and band token in the text. */
std::vector<std::pair<size_t, size_t>> numberSpans (const std::string& text)
{
    std::vector<std::pair<size_t, size_t>> spans;
    // Each `="` opens an attribute value; the search resumes past it.
    for (size_t at = text.find ("=\""); at != std::string::npos; at = text.find ("=\"", at + 2))
    {
        const size_t begin = at + 2;
        const size_t end = text.find ('"', begin);
        if (end == std::string::npos)
            break;

        // Split lists such as the bands into their entries.
        size_t tokenStart = begin;
        // The scan runs to end inclusive, so the last token is closed too; empty tokens from
        // doubled spaces are skipped.
        for (size_t i = begin; i <= end; ++i)
            if (i == end || text[i] == ' ')
            {
                if (i > tokenStart)
                    spans.emplace_back (tokenStart, i);
                tokenStart = i + 1;
            }
    }
    return spans;
}

class Mutator
{
public:
    explicit Mutator (unsigned seed) : rng (seed) {}

    juce::MemoryBlock mutate (const juce::MemoryBlock& original, std::string& what)
    {
        // bytes is the whole block with its header, used by the cases that damage raw bytes; text
        // is the XML alone, which the other cases re-wrap with a matching length.
        auto bytes = std::string (static_cast<const char*> (original.getData()), original.getSize());
        auto text = textOf (original);

        // Seven outcomes; cases 3 and 4 share a body, so number replacement is twice as likely as
        // each of the others.
        switch (pick (7))
        {
            case 0:
            {
                const int flips = 1 + pick (4);
                for (int i = 0; i < flips; ++i)
                    bytes[(size_t) pick ((int) bytes.size())] ^= (char) (1 << pick (8));
                what = "bytes flipped";
                return fromBytes (bytes);
            }
            case 1:
            {
                const int count = 1 + pick (3);
                for (int i = 0; i < count; ++i)
                    text.insert ((size_t) pick ((int) text.size()), 1, (char) (0x80 + pick (128)));
                what = "bytes above 0x7f inserted";
                return wrap (text);
            }
            case 2:
            {
                // Drop one attribute, name and value.
                const auto spans = attributeSpans (text);
                const auto [begin, end] = spans[(size_t) pick ((int) spans.size())];
                // The span reaches from the space before the name through the closing quote, so no
                // stray space or quote is left behind.
                text.erase (begin, end - begin);
                what = "attribute removed";
                return wrap (text);
            }
            case 3:
            case 4:
            {
                static const char* const replacements[] = { "nan",      "-nan",   "inf",    "-inf",  "1e39",
                                                            "1e300",    "-1e300", "3.4e38", "-5",    "-1e30",
                                                            "abc",      "",       "0x10",   "1e-45", "NaN",
                                                            "Infinity", "+",      "-",      ".",     "9999999999999" };
                const int count = 1 + pick (3);
                for (int i = 0; i < count; ++i)
                {
                    // Spans are found again on each pass, because every replacement shifts the
                    // offsets after it.
                    const auto spans = numberSpans (text);
                    const auto [begin, end] = spans[(size_t) pick ((int) spans.size())];
                    text.replace (begin, end - begin, replacements[pick ((int) std::size (replacements))]);
                }
                what = "numbers replaced";
                return wrap (text);
            }
            case 5:
            {
                // Length fields to try: zero, one, the int sign boundary and its neighbours, the
                // unsigned maximum, a random shorter length, and one 1000 past the text.
                const uint32_t lengths[] = { 0u,
                                             1u,
                                             0x7fffffffu,
                                             0x80000000u,
                                             0xffffffffu,
                                             (uint32_t) pick ((int) text.size()),
                                             (uint32_t) text.size() + 1000 };
                const auto n = lengths[pick ((int) std::size (lengths))];
                for (int i = 0; i < 4; ++i)
                    bytes[(size_t) (4 + i)] = (char) ((n >> (8 * i)) & 0xff);
                what = "length changed";
                return fromBytes (bytes);
            }
            default:
            {
                // Truncated to a random length below the full size, possibly zero.
                bytes.resize ((size_t) pick ((int) bytes.size()));
                what = "block cut short";
                return fromBytes (bytes);
            }
        }
    }

private:
    // Uniform over 0 to n - 1 inclusive.
    int pick (int n) { return std::uniform_int_distribution<int> (0, n - 1) (rng); }

    static juce::MemoryBlock fromBytes (const std::string& bytes) { return { bytes.data(), bytes.size() }; }

    static std::vector<std::pair<size_t, size_t>> attributeSpans (const std::string& text)
    {
        std::vector<std::pair<size_t, size_t>> spans;
        for (size_t at = text.find ("=\""); at != std::string::npos; at = text.find ("=\"", at + 2))
        {
            // rfind from the `=` finds the space before the attribute name, where the span starts.
            const size_t nameStart = text.rfind (' ', at);
            const size_t end = text.find ('"', at + 2);
            if (nameStart != std::string::npos && end != std::string::npos)
                spans.emplace_back (nameStart, end + 1);
        }
        return spans;
    }

    std::mt19937 rng;
};

/** Every parameter holds a finite value inside its range, and every saved
    field a value the engine can use. */
void expectSane (ZQ2AudioProcessor& p)
{
    for (auto* ap : p.getParameters())
    {
        auto* rp = dynamic_cast<juce::RangedAudioParameter*> (ap);
        ASSERT_NE (rp, nullptr);
        // The raw value is in plain units, so it is compared with the range's start and end rather
        // than 0 and 1.
        const float raw = p.parameters.getRawParameterValue (rp->paramID)->load();
        const auto& range = rp->getNormalisableRange();
        EXPECT_TRUE (std::isfinite (raw)) << rp->paramID;
        EXPECT_GE (raw, range.start) << rp->paramID;
        EXPECT_LE (raw, range.end) << rp->paramID;
        EXPECT_TRUE (std::isfinite (rp->getValue())) << rp->paramID;
    }

    const auto f = p.getSavedFields();
    // A loaded state may only carry dspVersion 1 or 2.
    EXPECT_TRUE (f.dspVersion == 1 || f.dspVersion == 2);
    EXPECT_TRUE (f.phasePolarity == 1.0f || f.phasePolarity == -1.0f);
    EXPECT_TRUE (std::isfinite (f.detectHz));
    EXPECT_TRUE (std::isfinite (f.agRmsDb));
    EXPECT_TRUE (std::isfinite (f.agKick));
    for (auto b : f.agBands)
        EXPECT_TRUE (std::isfinite (b));

    // The auto-gain computed from whatever fields were loaded must also be finite.
    EXPECT_TRUE (std::isfinite (p.autoGainDb()));
}
} // namespace

TEST (StateFuzz, DamagedStatesLoadOrAreRejectedWithoutHarm)
{
    const auto original = learnedState();
    // A fixed seed makes every run apply the same 400 mutations, so a failing round can be
    // reproduced.
    Mutator mutator (20261216);

    int loaded = 0, rejected = 0;
    for (int round = 0; round < 400; ++round)
    {
        std::string what;
        const auto block = mutator.mutate (original, what);
        SCOPED_TRACE ("round " + std::to_string (round) + ": " + what);

        ZQ2AudioProcessor p;
        // Snapshot taken before loading, used to show that a rejected block changed nothing.
        const auto before = saveState (p);
        const bool ok = p.restoreState (block.getData(), (int) block.getSize());
        (ok ? loaded : rejected)++;

        if (! ok)
        {
            EXPECT_EQ (saveState (p), before) << "a rejected block changed the instance";
        }

        expectSane (p);

        // What was loaded saves and loads again unchanged.
        const auto again = saveState (p);
        ZQ2AudioProcessor q;
        // Re-saving and loading into a second instance must succeed and give the same bytes back.
        ASSERT_TRUE (q.restoreState (again.getData(), (int) again.getSize()));
        EXPECT_EQ (saveState (q), again);

        // Stops after the first failing round rather than repeating failures for every later one.
        if (HasFailure())
            break;
    }

    // The mutations exercise both outcomes.
    EXPECT_GT (loaded, 50);
    // More than 50 of the 400 rounds must end each way.
    EXPECT_GT (rejected, 50);
}

TEST (StateFuzz, OneNonUtf8ByteInTheBandsIsRejected)
{
    // A space inside the band list replaced with 0xA0 (a stray UTF-8
    // continuation byte) once corrupted the heap while the bands were split.
    auto text = textOf (learnedState());
    const auto bands = text.find ("agBands=\"");
    ASSERT_NE (bands, std::string::npos);
    const auto space = text.find (' ', bands);
    // The first space after the band list's opening quote becomes byte 0xA0.
    text[space] = (char) 0xa0;

    ZQ2AudioProcessor p;
    // Moved away from its default, so a rejected load that reset the instance would show up in the
    // comparison.
    setParam (p, "gravity", 7.0f);
    const auto before = saveState (p);
    const auto block = wrap (text);

    EXPECT_FALSE (p.restoreState (block.getData(), (int) block.getSize()));
    // The host's setStateInformation entry point is tried too; it must leave the state unchanged
    // as well.
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (saveState (p), before);
}

TEST (StateFuzz, TextThatIsNotUtf8IsRejected)
{
    // The case bytes go into the detectHz value; the gravity child sets 12.
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Parameters detectHz=\"";
    const std::string tail = "\"><PARAM id=\"gravity\" value=\"12\"/></Parameters>";

    struct Case
    {
        const char* what;
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        { "plain ASCII", "97", true },
        { "two-byte character", "97\xc3\xa9", true },
        { "three-byte character", "97\xe2\x82\xac", true },
        { "four-byte character", "97\xf0\x9f\x8e\xb5", true },
        { "stray continuation byte", "97\xa0", false },
        { "lead byte at the end", "97\xc3", false },
        { "lead byte then ASCII", "\xe2\x82z", false },
        { "overlong slash", "\xc0\xaf", false },
        { "overlong three-byte", "\xe0\x80\xaf", false },
        { "surrogate", "\xed\xa0\x80", false },
        { "past U+10FFFF", "\xf4\x90\x80\x80", false },
        { "0xff", "\xff", false },
        { "five-byte form", "\xf8\x88\x80\x80\x80", false },
        { "character reference to a surrogate", "&#xD800;", false },
        { "character reference past U+10FFFF", "&#x110000;", false },
        { "huge character reference", "&#xFFFFFFFF;", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto block = wrap (head + c.bytes + tail);
        ZQ2AudioProcessor p;
        EXPECT_EQ (p.restoreState (block.getData(), (int) block.getSize()), c.valid);
        // A fresh instance holds gravity 0, so 12 shows that the load happened and 0 that it was
        // refused.
        EXPECT_FLOAT_EQ (getParam (p, "gravity"), c.valid ? 12.0f : 0.0f);
    }
}

TEST (StateFuzz, AbsurdNestingIsRejected)
{
    std::string text = "<Parameters>";
    // 100000 nested elements, none of them closed.
    for (int i = 0; i < 100000; ++i)
        text += "<a>";
    const auto block = wrap (text);

    ZQ2AudioProcessor p;
    EXPECT_FALSE (p.restoreState (block.getData(), (int) block.getSize()));
}

TEST (StateFuzz, Utf8CheckerAgreesWithItsDefinition)
{
    // Every one- and two-byte sequence: valid exactly when it encodes a
    // code point in its shortest form.
    for (int a = 0; a < 256; ++a)
    {
        const char one[] = { (char) a };
        EXPECT_EQ (zq2::isValidUtf8 (one, 1), a < 0x80) << a;

        for (int b = 0; b < 256; ++b)
        {
            const char two[] = { (char) a, (char) b };
            // Valid pairs are two ASCII bytes, or a lead byte from 0xC2 to 0xDF followed by a
            // continuation byte from 0x80 to 0xBF; 0xC0 and 0xC1 only give overlong forms.
            const bool expected = (a < 0x80 && b < 0x80) || (a >= 0xc2 && a <= 0xdf && (b & 0xc0) == 0x80);
            ASSERT_EQ (zq2::isValidUtf8 (two, 2), expected) << a << " " << b;
        }
    }
}
