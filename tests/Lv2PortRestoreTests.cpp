// The port values the LV2 wrapper keeps beside the state, and its rule for
// telling a port the host merely restored from one the host changed since.

#include "lv2/PortRestore.h"
#include "lv2/PortSync.h"
#include "lv2/TurtleText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zq2::lv2ports;

namespace
{
const float unknown = std::numeric_limits<float>::quiet_NaN();

juce::AudioParameterFloat pivot { juce::ParameterID { "pivot", 1 }, "Pivot", { 20.0f, 500.0f, 0.01f }, 100.0f };
juce::AudioParameterBool hpfOn { juce::ParameterID { "hpf_on", 1 }, "HPF On", false };
} // namespace

TEST (Lv2PortValues, EveryValueReadsBackExactly)
{
    const std::vector<float> values = { 87.345634f, 0.707f, -0.5f, 1.0e-7f, 130.33f, 0.0f, unknown, 499.99997f };
    const auto text = writeValues (values);
    const auto back = readValues (text, values.size());
    ASSERT_EQ (back.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i)
    {
        if (std::isnan (values[i]))
            EXPECT_TRUE (std::isnan (back[i])) << text;
        else
            EXPECT_EQ (back[i], values[i]) << text;
    }
}

TEST (Lv2PortValues, OlderTextMissingAndDamagedValues)
{
    // Sessions saved before kept six digits; fewer values than ports, or
    // text that is no number, read as unknown.
    const auto back = readValues ("87.3456 nan 1e999 abc 4.5x 2", 7);
    ASSERT_EQ (back.size(), 7u);
    EXPECT_EQ (back[0], 87.3456f);
    EXPECT_TRUE (std::isnan (back[1]));
    EXPECT_TRUE (std::isnan (back[2]));
    EXPECT_TRUE (std::isnan (back[3]));
    EXPECT_TRUE (std::isnan (back[4]));
    EXPECT_EQ (back[5], 2.0f);
    EXPECT_TRUE (std::isnan (back[6]));
    EXPECT_TRUE (readValues ({}, 0).empty());
}

TEST (Lv2PortValues, TheHostsLaterWordAgainstARestoredPort)
{
    struct Case
    {
        juce::AudioProcessorParameter& parameter;
        float now, atRestore, whenSaved;
        bool hostsWord;
    };
    const Case cases[] = {
        // Set after the restore to what the host held when saving (six digits
        // or exact): stale, the state wins.
        { pivot, 87.345634f, 100.0f, 87.3456f, false },
        { pivot, 87.345634f, 100.0f, 87.345634f, false },
        // Left alone since the restore.
        { pivot, 87.345634f, 87.345634f, unknown, false },
        { pivot, 87.349f, 87.351f, unknown, false }, // the same step
        // Another value since: the host's word.
        { pivot, 92.0f, 100.0f, 87.345634f, true },
        { pivot, 87.36f, 100.0f, 87.345634f, true },
        { pivot, 92.0f, unknown, unknown, true },
        // No value on the port at all.
        { pivot, unknown, 100.0f, 87.3f, false },
        // A switch: any value above 0 is on.
        { hpfOn, 0.7f, 1.0f, unknown, false },
        { hpfOn, 1.0f, 0.0f, 0.2f, false },
        { hpfOn, 1.0f, 0.0f, 0.0f, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isHostsLaterWord (c.parameter, c.now, c.atRestore, c.whenSaved), c.hostsWord)
            << c.parameter.getName (20) << " now " << c.now << " at restore " << c.atRestore << " when saved "
            << c.whenSaved;
}

TEST (Lv2Turtle, PortNumbersAreDecimals)
{
    const std::pair<float, const char*> cases[] = {
        { -3.0f, "-3.0" }, { 0.0f, "0.0" },     { 0.707f, "0.707" },
        { 20.0f, "20.0" }, { 500.0f, "500.0" }, { 1.0e-7f, "0.0000001" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (zq2::lv2ttl::decimal (value).toStdString(), text) << value;

    // Toggles and whole-number ports are integers.
    EXPECT_EQ (zq2::lv2ttl::number (-3.0f, true), "-3");
    EXPECT_EQ (zq2::lv2ttl::number (1.0f, true), "1");
    EXPECT_EQ (zq2::lv2ttl::number (3.9999998f, true), "4");
    EXPECT_EQ (zq2::lv2ttl::number (-3.0f, false), "-3.0");
}

TEST (Lv2PortSync, TheWindowsOwnWritesComeBackAsEchoesAndOthersAreTheHosts)
{
    zq2::lv2ports::PortSync sync;
    sync.noteUiWrite (1.0f, 1000, 10);
    sync.noteUiWrite (2.0f, 1010, 10);
    sync.noteUiWrite (3.0f, 1020, 11);
    // The host hands back a write (skipping older ones): settled with them.
    EXPECT_TRUE (sync.isUiEcho (2.0f, 1100));
    EXPECT_TRUE (sync.isUiEcho (3.0f, 1110));
    EXPECT_FALSE (sync.isUiEcho (1.0f, 1120)); // settled already: the host's own
    // Too late to be one (the host's automation may pass through the value).
    sync.noteUiWrite (5.0f, 2000, 20);
    EXPECT_FALSE (sync.isUiEcho (5.0f, 2000 + zq2::lv2ports::PortSync::uiWriteLifetimeMs + 1));
}

TEST (Lv2PortSync, AWriteTheHostNeverHandsBackIsRefused)
{
    using zq2::lv2ports::PortSync;
    struct Case
    {
        std::uint32_t ageMs, runs;
        bool refused;
    };
    const Case cases[] = {
        { PortSync::refusalMs, PortSync::refusalRuns, true },
        { PortSync::refusalMs + 5000, PortSync::refusalRuns + 50, true },
        // Still on its way: a host at large buffers takes a few runs.
        { PortSync::refusalMs + 5000, PortSync::refusalRuns - 1, false },
        { PortSync::refusalMs - 1, PortSync::refusalRuns + 50, false },
    };
    for (const auto& c : cases)
    {
        PortSync sync;
        sync.noteUiWrite (7.0f, 50000, 100);
        EXPECT_EQ (sync.hostRefusedUiWrites (50000 + c.ageMs, 100 + c.runs), c.refused) << c.ageMs << " ms, " << c.runs;
        // Told once: settled. Not yet: told later, once time and runs have passed.
        EXPECT_EQ (sync.hostRefusedUiWrites (50000 + c.ageMs + 1000, 100 + c.runs + 10), ! c.refused);
    }

    // A write the host took is no refusal, nor is anything with none pending.
    PortSync sync;
    EXPECT_FALSE (sync.hostRefusedUiWrites (90000, 900));
    sync.noteUiWrite (7.0f, 50000, 100);
    EXPECT_TRUE (sync.isUiEcho (7.0f, 50100));
    EXPECT_FALSE (sync.hostRefusedUiWrites (60000, 200));

    // The counters wrap around.
    PortSync wrapping;
    wrapping.noteUiWrite (1.0f, 0xffffff00u, 0xfffffffeu);
    EXPECT_TRUE (wrapping.hostRefusedUiWrites (0xffffff00u + PortSync::refusalMs, PortSync::refusalRuns - 2));
}

TEST (Lv2PortSync, AnAnnouncementRepeatsUntilTheHostHoldsTheValue)
{
    using zq2::lv2ports::PortSync;
    PortSync sync;
    EXPECT_FALSE (sync.announceDue (false, 1000)); // nothing to tell

    sync.hostUninformed = true;
    sync.announce = true;
    EXPECT_TRUE (sync.announceDue (false, 1000));
    EXPECT_FALSE (sync.announceDue (false, 1000 + PortSync::reannounceMs - 1));
    EXPECT_TRUE (sync.announceDue (false, 1000 + PortSync::reannounceMs)); // the host missed it
    EXPECT_FALSE (sync.announceDue (true, 5000)); // its port holds the value now
    sync.hostUninformed = false;
    EXPECT_FALSE (sync.announceDue (false, 9000));
}
