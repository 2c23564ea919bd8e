// The LV2 wrapper's parameter ports: the host's values reach the parameters,
// the plug-in's own changes reach the host (through the open window, or
// announced when none is open), a write the host refuses gives way to the
// host's value, and a restored state settles against the ports.

#include "lv2/ParameterPorts.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using zq2::lv2ports::ParameterPorts;

namespace
{
std::uint32_t fakeNowMs = 0;
std::uint32_t fakeClock() noexcept { return fakeNowMs; }

// Three parameters of the kinds the ports carry: a fine-stepped float, a
// switch and a choice.
class ThreeParameters final : public juce::AudioProcessor
{
public:
    ThreeParameters()
    {
        addParameter (pivot =
                          new juce::AudioParameterFloat ({ "pivot", 1 }, "Pivot", { 20.0f, 500.0f, 0.01f }, 100.0f));
        addParameter (hpfOn = new juce::AudioParameterBool ({ "hpf_on", 1 }, "HPF On", false));
        addParameter (role = new juce::AudioParameterChoice ({ "role", 1 }, "Role", { "Bass", "Kick" }, 0));
    }

    const juce::String getName() const override { return "Three"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioParameterFloat* pivot = nullptr;
    juce::AudioParameterBool* hpfOn = nullptr;
    juce::AudioParameterChoice* role = nullptr;
};

// The open window: records what it writes to the host.
struct RecordingWindow final : zq2::lv2ports::PortWriter
{
    struct Write
    {
        int index;
        float value;
    };
    std::vector<Write> writes;
    std::vector<std::pair<int, bool>> touches;

    void writePort (int index, float value) override { writes.push_back ({ index, value }); }
    void touchPort (int index, bool grabbed) override { touches.emplace_back (index, grabbed); }
};

// The plug-in as the LV2 wrapper holds it: the processor's listener forwards
// to the ports, and the host's port values live in `host`.
class Lv2ParameterPorts : public ::testing::Test, private juce::AudioProcessorListener
{
protected:
    Lv2ParameterPorts()
    {
        fakeNowMs = 1000;
        plugin.addListener (this);
        for (int i = 0; i < 3; ++i)
            ports.connect (i, &host[(size_t) i]);
        run(); // the host's defaults
    }

    ~Lv2ParameterPorts() override { plugin.removeListener (this); }

    // One run of the host, `ms` after the previous one.
    void run (std::uint32_t ms = 0)
    {
        fakeNowMs += ms;
        ports.applyPorts();
    }

    std::vector<std::pair<int, float>> announcements()
    {
        std::vector<std::pair<int, float>> said;
        ports.forEachAnnouncement ([&] (int index, float value) { said.emplace_back (index, value); });
        return said;
    }

    // What the window does on a knob drag: a gesture around a notifying set.
    static void drag (juce::RangedAudioParameter& parameter, float plainValue)
    {
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (plainValue));
        parameter.endChangeGesture();
    }

    ThreeParameters plugin;
    std::array<float, 3> host { 100.0f, 0.0f, 0.0f };
    ParameterPorts ports { plugin, &fakeClock };
    RecordingWindow window;

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        ports.parameterChanged (index);
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        ports.gestureChanged (index, true);
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        ports.gestureChanged (index, false);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};
} // namespace

TEST_F (Lv2ParameterPorts, TheHostsValuesReachTheParametersAndAreNeverWrittenBack)
{
    ports.setWriter (&window);
    host = { 130.33f, 1.0f, 1.0f };
    run();
    EXPECT_FLOAT_EQ (plugin.pivot->get(), 130.33f);
    EXPECT_TRUE (plugin.hpfOn->get());
    EXPECT_EQ (plugin.role->getIndex(), 1);

    // A toggled port is on above 0, as some hosts write it.
    host[1] = 0.25f;
    run();
    EXPECT_TRUE (plugin.hpfOn->get());

    EXPECT_TRUE (window.writes.empty());
    EXPECT_TRUE (announcements().empty());
    ports.setWriter (nullptr);
}

TEST_F (Lv2ParameterPorts, TheWindowsOwnWritesComingBackAreNotAppliedAgain)
{
    ports.setWriter (&window);
    drag (*plugin.pivot, 130.0f);
    drag (*plugin.pivot, 140.0f);
    ASSERT_EQ (window.writes.size(), 2u);
    EXPECT_EQ (window.writes[0].index, 0);
    EXPECT_FLOAT_EQ (window.writes[0].value, 130.0f);
    EXPECT_EQ (window.touches.size(), 4u);

    // The host hands the first write back after the second was made: the
    // parameter keeps the newer value.
    host[0] = 130.0f;
    run (10);
    EXPECT_FLOAT_EQ (plugin.pivot->get(), 140.0f);
    host[0] = 140.0f;
    run (10);
    EXPECT_FLOAT_EQ (plugin.pivot->get(), 140.0f);

    // Then the host's own change (automation) wins at once.
    host[0] = 90.0f;
    run (10);
    EXPECT_FLOAT_EQ (plugin.pivot->get(), 90.0f);
    ports.setWriter (nullptr);
}

// A host that ignores the window's writes (Ardour with the lane in Play):
// the host's value must win in the plug-in too, but a host that is merely
// slow to hand a write back must not have it undone.
TEST_F (Lv2ParameterPorts, AWriteTheHostRefusesGivesWayToTheHostsValue)
{
    struct Case
    {
        const char* what;
        std::uint32_t msPerRun;
        int runs;
        int echoAtRun; // -1: never handed back
        float expected;
    };
    const Case cases[] = {
        { "refused, small blocks", 10, 60, -1, 100.0f },
        { "refused, huge blocks", 1000, 4, -1, 100.0f },
        { "refused, but not yet sure (short time)", 10, 30, -1, 150.0f },
        { "refused, but not yet sure (two runs)", 1000, 2, -1, 150.0f },
        { "accepted late, huge blocks", 1000, 4, 2, 150.0f },
        { "accepted after 300 ms", 10, 60, 30, 150.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        host[0] = 100.0f;
        run (10);
        ASSERT_FLOAT_EQ (plugin.pivot->get(), 100.0f);
        ports.setWriter (&window);
        drag (*plugin.pivot, 150.0f);

        for (int i = 0; i < c.runs; ++i)
        {
            if (i == c.echoAtRun)
                host[0] = 150.0f;
            run (c.msPerRun);
        }

        EXPECT_FLOAT_EQ (plugin.pivot->get(), c.expected);
        ports.setWriter (nullptr);

        // Settle for the next case: the host's value again, and no write
        // left pending.
        host[0] = 100.0f;
        run (5000);
        run (5000);
        run (5000);
        plugin.pivot->setValueNotifyingHost (plugin.pivot->convertTo0to1 (100.0f));
        announcements();
    }
}

TEST_F (Lv2ParameterPorts, ChangesWithNoWindowAreAnnouncedUntilHeardAndWrittenByTheNextWindow)
{
    // A Learn completed with no window open.
    plugin.pivot->setValueNotifyingHost (plugin.pivot->convertTo0to1 (122.8f));
    run (10);
    auto said = announcements();
    ASSERT_EQ (said.size(), 1u);
    EXPECT_EQ (said[0].first, 0);
    EXPECT_FLOAT_EQ (said[0].second, 122.8f);

    // Unheard: said again every half second, not at every run.
    run (100);
    EXPECT_TRUE (announcements().empty());
    run (500);
    EXPECT_EQ (announcements().size(), 1u);

    // A window opening writes that value, and only it: opening is no edit.
    ports.setWriter (&window);
    ASSERT_EQ (window.writes.size(), 1u);
    EXPECT_EQ (window.writes[0].index, 0);
    EXPECT_FLOAT_EQ (window.writes[0].value, 122.8f);
    run (600);
    EXPECT_TRUE (announcements().empty());
    ports.setWriter (nullptr);

    // Once the host holds it, nothing more is said.
    plugin.hpfOn->setValueNotifyingHost (1.0f);
    EXPECT_EQ (announcements().size(), 1u);
    host[1] = 1.0f;
    run (600);
    EXPECT_TRUE (announcements().empty());
}

TEST_F (Lv2ParameterPorts, ChangesOffTheMessageThreadAreNotThePlugInsToReport)
{
    ports.setWriter (&window);
    std::thread ([this] { plugin.pivot->setValueNotifyingHost (0.9f); }).join();
    EXPECT_TRUE (window.writes.empty());
    EXPECT_TRUE (announcements().empty());
    ports.setWriter (nullptr);
}

TEST_F (Lv2ParameterPorts, ARestoredStateSettlesAgainstThePorts)
{
    // Saved when the host's ports held 100, 0, 0 while the plug-in had
    // learned a pivot the host never heard of.
    const auto savedText = ports.getHostValuesText();

    struct Case
    {
        const char* what;
        float portAfterRestore; // NaN: the host leaves the port alone
        float expected;
        bool announced;
    };
    const float untouched = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        { "ports restored first, left alone", untouched, 122.8f, true },
        { "port restored after the state, to the value it held when saved", 100.0f, 122.8f, true },
        { "the host's later word", 90.5f, 90.5f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        host[0] = 100.0f;
        run (10);
        plugin.pivot->setValueNotifyingHost (plugin.pivot->convertTo0to1 (122.8f)); // the restored state
        announcements();
        ports.noteRestoredState (savedText);
        if (! std::isnan (c.portAfterRestore))
            host[0] = c.portAfterRestore;
        run (10);
        EXPECT_FLOAT_EQ (plugin.pivot->get(), c.expected);
        const auto said = announcements();
        EXPECT_EQ (! said.empty(), c.announced);
        host[0] = 100.0f;
        run (10);
    }
}
