/*
 * Tests the process-wide object through which instances in one group exchange kick data. A group
 * value selects one of four slots, and each slot has four member places. An instance with role 0
 * (Kick) claims a place while processing and publishes its peak and spectrum there. Changing group
 * or role, or deleting the instance, gives the place back. A claim that finds the slot full is
 * retried on every block. A Bass's Learn opens a timed window on the Kicks in its group.
 */
#include "SignalHelpers.h"
#include "TestHelpers.h"

#include "core/GroupLink.h"

using namespace zq2test;

namespace
{
/** Processes one block of the given signal (or silence) on an instance. */
void runBlock (ZQ2AudioProcessor& p, int numSamples = 256, float level = 0.0f)
{
    // Only the first two channels carry the sine; any further input channels stay silent, and a
    // level of 0 gives a silent block.
    juce::AudioBuffer<float> b (p.getTotalNumInputChannels(), numSamples);
    b.clear();
    for (int ch = 0; ch < juce::jmin (2, b.getNumChannels()); ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, level * std::sin (0.02f * (float) i));
    juce::MidiBuffer midi;
    p.processBlock (b, midi);
}

std::unique_ptr<ZQ2AudioProcessor> makeInstance (int role, int group)
{
    auto p = std::make_unique<ZQ2AudioProcessor>();
    // Role and group are set before prepare so the instance starts with them.
    setParam (*p, "role", (float) role);
    setParam (*p, "group", (float) group);
    prepare (*p, 48000.0, 256);
    return p;
}

const grouplink::KickMember& memberOf (const ZQ2AudioProcessor& p)
{
    // Only valid while the instance holds a place: both indices are -1 otherwise.
    return p.getSharedData().slots[(size_t) p.getSlotIndex()].members[(size_t) p.getMemberIndex()];
}
} // namespace

TEST (GroupLink, SlotFromGroupValue)
{
    // Values 1 to 4 map to slots 0 to 3; fractions are truncated (2.9 gives slot 1), and values
    // outside are clamped (0 gives 0, 7 gives 3).
    const std::pair<float, int> cases[] = { { 1.0f, 0 }, { 2.0f, 1 }, { 3.0f, 2 }, { 4.0f, 3 },
                                            { 2.9f, 1 }, { 0.0f, 0 }, { 7.0f, 3 } };
    for (const auto& [group, slot] : cases)
        EXPECT_EQ (grouplink::slotForGroup (group), slot) << group;
}

TEST (GroupLink, OneObjectPerProcessFreedWithTheLastInstance)
{
    {
        ZQ2AudioProcessor a, b;
        EXPECT_EQ (&a.getSharedData(), &b.getSharedData());

        // Writes through a separate holder, so the test can show that none of this survives once
        // every holder is gone.
        auto shared = acquireSharedData();
        shared->slots[2].learnGeneration = 7;
        shared->slots[1].members[0].peak = 0.5f;
        shared->slots[0].members[3].claimed = true;
        shared->slots[3].members[2].framesDone = 9;
    }

    // Everything is gone: a new instance finds a fresh, empty object.
    ZQ2AudioProcessor fresh;
    const auto& data = fresh.getSharedData();
    for (const auto& slot : data.slots)
    {
        EXPECT_EQ (slot.learnGeneration.load(), 0);
        for (const auto& m : slot.members)
        {
            EXPECT_FALSE (m.claimed.load());
            EXPECT_EQ (m.peak.load(), 0.0f);
            EXPECT_EQ (m.framesDone.load(), 0u);
            EXPECT_EQ (m.snapshotsDone.load(), 0u);
        }
    }
}

TEST (GroupLink, ReleaseClearsThePlaceBeforeGivingItBack)
{
    auto shared = acquireSharedData();
    auto& slot = shared->slots[1];

    // Places are handed out lowest first, so two claims on an empty slot give 0 then 1.
    ASSERT_EQ (grouplink::claimMember (slot), 0);
    ASSERT_EQ (grouplink::claimMember (slot), 1);
    grouplink::KickPublisher publisher;
    publisher.beginBlock (&slot.members[1]);
    std::vector<float> loud (256, 0.4f);
    publisher.addSamples (&slot.members[1], loud.data(), 256);
    std::array<float, grouplink::numBins> bins {};
    bins[10] = 0.3f;
    publisher.publishSpectrum (&slot.members[1], bins.data());
    slot.members[1].peak = 0.4f;
    EXPECT_EQ (grouplink::latestSpectrum (slot.members[1], 10), 0.3f);

    // The epoch must change on release, so a reader tied to the old occupant sees that the place
    // has turned over.
    const auto epoch = slot.members[1].epoch.load();
    grouplink::releaseMember (slot, 1);
    EXPECT_FALSE (slot.members[1].claimed.load());
    EXPECT_EQ (slot.members[1].peak.load(), 0.0f);
    EXPECT_EQ (slot.members[1].framesDone.load(), 0u);
    EXPECT_EQ (grouplink::latestSpectrum (slot.members[1], 10), 0.0f);
    EXPECT_NE (slot.members[1].epoch.load(), epoch) << "readers must tie again";
    grouplink::releaseMember (slot, 7); // out of range: nothing
    // Place 0 is released too, leaving the slot with no claims.
    grouplink::releaseMember (slot, 0);
}

TEST (GroupLink, FifthKickWaitsForAPlace)
{
    std::vector<std::unique_ptr<ZQ2AudioProcessor>> kicks;
    for (int i = 0; i < 5; ++i)
    {
        // Five Kicks all in group 2 (slot 1), which has only four places.
        kicks.push_back (makeInstance (0, 2));
        runBlock (*kicks.back(), 256, 0.5f);
    }

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (kicks[(size_t) i]->getSlotIndex(), 1);
        EXPECT_EQ (kicks[(size_t) i]->getMemberIndex(), i);
    }
    EXPECT_EQ (kicks[4]->getMemberIndex(), -1);
    EXPECT_EQ (kicks[4]->getSlotIndex(), -1);

    runBlock (*kicks[4]);
    EXPECT_EQ (kicks[4]->getMemberIndex(), -1); // still full: retried every block

    // Destroying instance 2 frees place 2, and the waiting Kick takes it on its next block.
    kicks[2].reset(); // deleting an instance gives its place back
    runBlock (*kicks[4], 256, 0.5f);
    EXPECT_EQ (kicks[4]->getMemberIndex(), 2);
    EXPECT_GT (memberOf (*kicks[4]).peak.load(), 0.0f);
}

TEST (GroupLink, ChangingGroupMovesTheMemberInTheSameBlock)
{
    auto kick = makeInstance (0, 1);
    runBlock (*kick, 256, 0.8f);
    ASSERT_EQ (kick->getSlotIndex(), 0);
    const int oldMember = kick->getMemberIndex();
    // The reference stays valid because the instance still holds the shared object.
    const auto& oldPlace = kick->getSharedData().slots[0].members[(size_t) oldMember];
    EXPECT_GT (oldPlace.peak.load(), 0.0f);

    setParam (*kick, "group", 3.0f);
    runBlock (*kick, 256, 0.8f);
    EXPECT_EQ (kick->getSlotIndex(), 2);
    EXPECT_GE (kick->getMemberIndex(), 0);
    EXPECT_FALSE (oldPlace.claimed.load());
    EXPECT_EQ (oldPlace.peak.load(), 0.0f);
    EXPECT_GT (memberOf (*kick).peak.load(), 0.0f);

    // Becoming a Bass gives the place back in that block.
    setParam (*kick, "role", 1.0f);
    const auto& place = memberOf (*kick);
    runBlock (*kick);
    EXPECT_EQ (kick->getMemberIndex(), -1);
    EXPECT_EQ (kick->getSlotIndex(), -1);
    EXPECT_FALSE (place.claimed.load());
}

TEST (GroupLink, KickPublishesItsSpectrum)
{
    auto kick = makeInstance (0, 4);
    // A quarter second (12000 samples) of 150 Hz at 48 kHz, fed in 256-sample blocks.
    render (*kick, makeSine (2, 48000 / 4, 48000.0, 150.0, 0.5f), 256);

    // The 150 Hz tone lands in its log bin and not far above it.
    const auto& m = memberOf (*kick);
    const int bin = Engine::logBinFor (150.0f);
    EXPECT_GT (grouplink::latestSpectrum (m, bin), 0.01f);
    // Energy 40 log bins above the tone must be below 1% of the tone's bin.
    EXPECT_LT (grouplink::latestSpectrum (m, (bin + 40)), grouplink::latestSpectrum (m, bin) * 0.01f);
}

TEST (GroupLink, BassLearnOpensTheWindowOfItsGroupsKicks)
{
    auto bass = makeInstance (1, 1);
    auto kickSame = makeInstance (0, 1);
    auto kickOther = makeInstance (0, 2);

    for (auto* p : { bass.get(), kickSame.get(), kickOther.get() })
        runBlock (*p);
    EXPECT_FALSE (kickSame->getEngine().isGroupLearnActive());

    // A Kick's own Learn signals nobody.
    setParam (*kickOther, "learn", 1.0f);
    runBlock (*kickOther);
    runBlock (*kickSame);
    EXPECT_FALSE (kickSame->getEngine().isGroupLearnActive());

    setParam (*bass, "learn", 1.0f);
    runBlock (*bass);
    runBlock (*kickSame);
    runBlock (*kickOther);
    EXPECT_TRUE (kickSame->getEngine().isGroupLearnActive());
    EXPECT_FALSE (kickOther->getEngine().isGroupLearnActive());

    // The window lasts eight seconds of the Kick's audio.
    for (int i = 0; i < 8 * 48000 / 256 - 2; ++i)
        runBlock (*kickSame);
    EXPECT_TRUE (kickSame->getEngine().isGroupLearnActive());
    runBlock (*kickSame);
    runBlock (*kickSame);
    EXPECT_FALSE (kickSame->getEngine().isGroupLearnActive());
}

TEST (GroupLink, KickLowPassFollowsDetectHzWithinLimits)
{
    // Pairs of detectHz and the expected low-pass corner: values pass through between 40 and 800
    // Hz and are clamped outside (20 gives 40, 2000 gives 800).
    const std::pair<float, float> cases[] = { { 150.0f, 150.0f },
                                              { 60.0f, 60.0f },
                                              { 20.0f, 40.0f },
                                              { 2000.0f, 800.0f } };
    for (const auto& [detect, design] : cases)
    {
        auto kick = makeInstance (0, 3);
        kick->detectHz = detect;
        runBlock (*kick);
        EXPECT_EQ (kick->getEngine().getKickLowPassHz(), design) << detect;
    }
}
