/*
 * Checks which bus layouts the ZQ-2 processor accepts and refuses, and what buses it starts with.
 * One table gives a main input set, a main output set, an optional side-chain set and the expected
 * verdict for each case. makeLayout turns each row into a layout. That layout goes to the
 * processor's own check, to the framework's check and to setBusesLayout, and all three must agree
 * with the table. A last test compares the default buses with their declared names, layouts and
 * enabled states.
 */
#include "TestHelpers.h"

namespace
{
using Set = juce::AudioChannelSet;

// One row of the table. When hasSidechainBus is false the sidechain set is ignored, and the layout
// has a single input bus.
struct LayoutCase
{
    const char* what;
    Set in, out;
    bool hasSidechainBus;
    Set sidechain;
    bool accepted;
};

// Input buses are added in order with the main bus first, so a side-chain lands at input index 1.
// That is the index DefaultBusesAsDeclared finds the processor's side-chain bus at.
juce::AudioProcessor::BusesLayout makeLayout (const LayoutCase& c)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (c.in);
    if (c.hasSidechainBus)
        layout.inputBuses.add (c.sidechain);
    layout.outputBuses.add (c.out);
    return layout;
}

// Every accepted row has equal mono or stereo main sets, and a side-chain that is disabled, mono
// or stereo. Every refused row breaks at least one of these conditions: mismatched mains, a
// disabled main, or more than two channels on a main or side-chain bus.
const LayoutCase layoutCases[] = {
    { "mono in, mono out", Set::mono(), Set::mono(), false, {}, true },
    { "stereo in, stereo out", Set::stereo(), Set::stereo(), false, {}, true },
    { "stereo, side-chain disabled", Set::stereo(), Set::stereo(), true, Set::disabled(), true },
    { "stereo, mono side-chain", Set::stereo(), Set::stereo(), true, Set::mono(), true },
    { "stereo, stereo side-chain", Set::stereo(), Set::stereo(), true, Set::stereo(), true },
    { "mono, stereo side-chain", Set::mono(), Set::mono(), true, Set::stereo(), true },
    { "mono, mono side-chain", Set::mono(), Set::mono(), true, Set::mono(), true },
    { "mono in, stereo out", Set::mono(), Set::stereo(), false, {}, false },
    { "stereo in, mono out", Set::stereo(), Set::mono(), false, {}, false },
    { "main input disabled", Set::disabled(), Set::stereo(), false, {}, false },
    { "main output disabled", Set::stereo(), Set::disabled(), false, {}, false },
    { "both main buses disabled", Set::disabled(), Set::disabled(), false, {}, false },
    { "surround main", Set::create5point1(), Set::create5point1(), false, {}, false },
    { "LCR main", Set::createLCR(), Set::createLCR(), false, {}, false },
    { "three-channel side-chain", Set::stereo(), Set::stereo(), true, Set::createLCR(), false },
    { "quad side-chain", Set::mono(), Set::mono(), true, Set::quadraphonic(), false },
};
} // namespace

TEST (BusLayout, AcceptsAndRefusesByTheRules)
{
    // One processor serves every row, because both checks below are const queries that leave its
    // layout untouched.
    ZQ2AudioProcessor p;

    for (const auto& c : layoutCases)
    {
        SCOPED_TRACE (c.what);
        const auto layout = makeLayout (c);
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.accepted);
        // The framework's check also wants one entry per existing bus.
        if (c.hasSidechainBus)
        {
            EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted);
        }
    }
}

TEST (BusLayout, ApplyingFollowsTheSameRules)
{
    for (const auto& c : layoutCases)
    {
        if (! c.hasSidechainBus)
            continue; // the processor always has its side-chain bus

        SCOPED_TRACE (c.what);
        // Each row gets a fresh processor, because an accepted setBusesLayout changes the layout
        // the next row would start from.
        ZQ2AudioProcessor p;
        const auto before = p.getBusesLayout();
        const auto layout = makeLayout (c);

        EXPECT_EQ (p.setBusesLayout (layout), c.accepted);
        // A refused layout must leave the buses exactly as they were before the call. An accepted
        // one must be applied as given, and that includes a disabled side-chain.
        EXPECT_TRUE (p.getBusesLayout() == (c.accepted ? layout : before));
    }
}

TEST (BusLayout, DefaultBusesAsDeclared)
{
    ZQ2AudioProcessor p;

    // ASSERT rather than EXPECT, because every line below dereferences getBus for input buses 0
    // and 1 and output bus 0.
    ASSERT_EQ (p.getBusCount (true), 2);
    ASSERT_EQ (p.getBusCount (false), 1);

    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (true, 1)->getName(), "Sidechain");

    EXPECT_EQ (p.getBus (true, 0)->getDefaultLayout(), Set::stereo());
    EXPECT_EQ (p.getBus (false, 0)->getDefaultLayout(), Set::stereo());
    EXPECT_EQ (p.getBus (true, 1)->getDefaultLayout(), Set::stereo());

    EXPECT_TRUE (p.getBus (true, 0)->isEnabled());
    EXPECT_TRUE (p.getBus (false, 0)->isEnabled());
    // The side-chain bus exists but starts disabled, so the totals below count only the stereo
    // main buses.
    EXPECT_FALSE (p.getBus (true, 1)->isEnabled());
    EXPECT_FALSE (p.getBus (true, 1)->isEnabledByDefault());

    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);

    // No buses can be added or removed at run time.
    EXPECT_FALSE (p.canAddBus (true));
    EXPECT_FALSE (p.canRemoveBus (true));
}
