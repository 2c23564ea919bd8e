// The window without a mouse: Tab order, the keys each control takes, what
// it leaves to the host, the focus ring, and what screen readers are told.
// Keys go in through the window's peer, as the windowing system delivers them.

#include "EditorFixture.h"
#include "HostGestures.h"
#include "UiDriver.h" // tools/common

#include "controls/ZQ2Slider.h"

#include <gtest/gtest.h>

using namespace zq2ui;

namespace
{
using Settings = std::vector<std::pair<const char*, float>>;

// Every control enabled: manual gain, ducking and the sub-cut on.
const Settings allEnabled { { "autogain", 0.0f }, { "dyn_on", 1.0f }, { "hpf_on", 1.0f } };

juce::KeyPress key (int code, int modifiers = 0) { return juce::KeyPress (code, juce::ModifierKeys (modifiers), 0); }

juce::KeyPress character (char c, int modifiers = 0)
{
    return juce::KeyPress ((int) c, juce::ModifierKeys (modifiers), (juce::juce_wchar) c);
}

constexpr int shift = juce::ModifierKeys::shiftModifier;
constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
constexpr int alt = juce::ModifierKeys::altModifier;

/** The editor in a window on the display, driven by keys. */
struct KeyboardTest : public EditorFixture
{
    ~KeyboardTest() override { window.reset(); }

    ZQ2AudioProcessorEditor& show (const Settings& settings = {}, float zoom = 1.0f)
    {
        for (const auto& [id, value] : settings)
            set (id, value);
        auto& e = open();
        e.setZoom (zoom);
        window = std::make_unique<DesktopWindow> (e, e.getWidth(), e.getHeight());
        e.timerCallback(); // the controls follow the settings (enabled or not)
        pump (30);
        return e;
    }

    void set (const char* id, float value)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    float param (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }
    juce::String nameOf (const char* id) { return processor.parameters.getParameter (id)->getName (64); }

    /** Whether the window used the key. */
    bool press (const juce::KeyPress& k)
    {
        const bool used = pressKey (*window, k);
        pump (30); // clicks and focus callbacks arrive asynchronously
        return used;
    }

    static juce::String focusedTitle()
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        return focused != nullptr ? focused->getTitle() : juce::String ("<none>");
    }

    /** Tabs, as a user does, until the control with this title has the keys. */
    void tabTo (const juce::String& title)
    {
        for (int i = 0; i < 20 && focusedTitle() != title; ++i)
            press (key (juce::KeyPress::tabKey));
        ASSERT_EQ (focusedTitle(), title);
    }

    /** Tabs (or Shift-Tabs) once round from nothing, noting each control. */
    juce::StringArray tabRound (int modifiers)
    {
        juce::StringArray seen;
        for (int i = 0; i < 20; ++i)
        {
            press (key (juce::KeyPress::tabKey, modifiers));
            if (seen.contains (focusedTitle()))
                break;
            seen.add (focusedTitle());
        }
        return seen;
    }

    std::unique_ptr<DesktopWindow> window;
};

//==============================================================================
struct OrderCase
{
    const char* name;
    Settings settings;
    const char* order; // titles, separated by '|'
};

struct TabOrder : public KeyboardTest, public ::testing::WithParamInterface<OrderCase>
{
};

TEST_P (TabOrder, TabAndShiftTabGoThroughTheEnabledControlsInReadingOrderAndRoundAgain)
{
    auto& e = show (GetParam().settings);
    const auto expected = juce::StringArray::fromTokens (GetParam().order, "|", "");

    // From nothing focused, Tab enters at the first; past the last it wraps.
    EXPECT_EQ (tabRound (0), expected);
    EXPECT_EQ (focusedTitle(), expected[0]) << "round to the first again";
    EXPECT_EQ (e.getFocusRingControl(), juce::Component::getCurrentlyFocusedComponent());

    // Shift-Tab from nothing enters at the last and goes backwards.
    press (key (juce::KeyPress::escapeKey));
    ASSERT_EQ (focusedTitle(), "<none>");
    juce::StringArray backwards;
    for (int i = expected.size(); --i >= 0;)
        backwards.add (expected[i]);
    EXPECT_EQ (tabRound (shift), backwards);
}

INSTANTIATE_TEST_SUITE_P (
    Settings,
    TabOrder,
    ::testing::Values (
        OrderCase {
            "everything_enabled",
            allEnabled,
            "Send Feedback|Advanced Settings|Track|Gain|Auto-Gain|Output|Learn|Gravity|Pivot|Slope|Dyn In|Threshold|Ratio|"
            "Sub Cut|HPF On" },
        // Auto-gain on, ducking and the sub-cut off: their knobs are skipped.
        OrderCase { "defaults",
                    {},
                    "Send Feedback|Advanced Settings|Track|Auto-Gain|Output|Learn|Gravity|Pivot|Slope|Dyn In|HPF On" },
        // The Kick role leaves only the header.
        OrderCase { "kick_role", { { "role", 0.0f } }, "Send Feedback|Advanced Settings|Track" }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct KnobKeyCase
{
    const char* id;
    float start;
    juce::KeyPress keyPress;
    float expected;
};

TEST_F (KeyboardTest, KeysOnAKnobMoveItsParameterEachAsOneGesture)
{
    auto& e = show (allEnabled);
    const KnobKeyCase cases[] = {
        // 1 % of pivot's 20 .. 500 Hz, Shift a tenth of that, pages 10 %.
        { "pivot", 100.0f, key (juce::KeyPress::upKey), 104.8f },
        { "pivot", 100.0f, key (juce::KeyPress::rightKey), 104.8f },
        { "pivot", 100.0f, key (juce::KeyPress::downKey), 95.2f },
        { "pivot", 100.0f, key (juce::KeyPress::leftKey), 95.2f },
        { "pivot", 100.0f, key (juce::KeyPress::upKey, shift), 100.48f },
        { "pivot", 100.0f, key (juce::KeyPress::pageUpKey), 148.0f },
        { "pivot", 100.0f, key (juce::KeyPress::pageDownKey), 52.0f },
        { "pivot", 100.0f, key (juce::KeyPress::pageDownKey, shift), 95.2f },
        { "pivot", 100.0f, key (juce::KeyPress::homeKey), 20.0f },
        { "pivot", 100.0f, key (juce::KeyPress::endKey), 500.0f },
        // The ends hold.
        { "pivot", 30.0f, key (juce::KeyPress::pageDownKey), 20.0f },
        { "pivot", 20.0f, key (juce::KeyPress::downKey), 20.0f },
        { "pivot", 500.0f, key (juce::KeyPress::endKey), 500.0f },
        // A fine step below the parameter's 0.01 still moves it one step.
        { "slope", 0.71f, key (juce::KeyPress::upKey, shift), 0.72f },
        { "slope", 0.71f, key (juce::KeyPress::downKey, shift), 0.70f },
        { "gravity", 0.0f, key (juce::KeyPress::upKey), 1.0f },
        { "volume", 0.0f, key (juce::KeyPress::pageDownKey, shift), -0.48f },
        { "sc_ratio", 4.0f, key (juce::KeyPress::downKey), 3.91f },
        { "dyn_thresh", -20.0f, key (juce::KeyPress::pageUpKey), -14.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " from " + juce::String (c.start) + " with "
                      + c.keyPress.getTextDescription());
        set (c.id, c.start);
        e.syncControls();
        tabTo (nameOf (c.id));

        GestureLog host (processor, { c.id });
        EXPECT_TRUE (press (c.keyPress));
        EXPECT_NEAR (param (c.id), c.expected, 1e-3);

        const int gestures = std::abs (c.expected - c.start) > 1e-4f ? 1 : 0;
        EXPECT_EQ (host.count (juce::String (c.id) + " begin"), gestures);
        EXPECT_TRUE (host.balanced (c.id));
        EXPECT_EQ (focusedTitle(), nameOf (c.id)) << "the knob keeps the keys";
    }
}

TEST_F (KeyboardTest, ReturnOnAKnobOpensTypedEntryAndTheKeysComeBackToTheKnob)
{
    auto& e = show (allEnabled);
    auto* knob = e.findKnob ("gravity");
    tabTo ("Gravity");
    GestureLog host (processor, { "gravity" });

    // Return opens the entry with the value selected (typing replaces it);
    // Return and Tab apply it, Escape discards it, and the knob has the keys
    // again after each.
    const std::tuple<const char*, int, float> entries[] = { { "12", juce::KeyPress::returnKey, 12.0f },
                                                            { "-7", juce::KeyPress::tabKey, -7.0f },
                                                            { "30", juce::KeyPress::escapeKey, -7.0f } };
    for (auto [text, closingKey, expected] : entries)
    {
        SCOPED_TRACE (text);
        EXPECT_TRUE (press (key (juce::KeyPress::returnKey)));
        ASSERT_NE (knob->getValueBubble(), nullptr);
        EXPECT_TRUE (knob->getValueBubble()->textEditor.hasKeyboardFocus (false));
        EXPECT_EQ (e.getFocusRingControl(), nullptr) << "the field has the keys";

        type (*window, text);
        press (key (closingKey));
        EXPECT_EQ (knob->getValueBubble(), nullptr);
        EXPECT_FLOAT_EQ (param ("gravity"), expected);
        EXPECT_EQ (focusedTitle(), "Gravity");
        EXPECT_EQ (e.getFocusRingControl(), knob);
    }

    EXPECT_EQ (host.count ("gravity begin"), 2);
    EXPECT_TRUE (host.balanced ("gravity"));
}

TEST_F (KeyboardTest, SpaceAndReturnFlipAFocusedSwitchAsOneGestureEach)
{
    show (allEnabled);
    for (auto* id : { "hpf_on", "dyn_on", "autogain", "learn" })
    {
        SCOPED_TRACE (id);
        tabTo (nameOf (id));
        const float before = param (id);
        GestureLog host (processor, { id });

        EXPECT_TRUE (press (key (juce::KeyPress::spaceKey)));
        EXPECT_EQ (param (id), 1.0f - before);
        EXPECT_TRUE (press (key (juce::KeyPress::returnKey)));
        EXPECT_EQ (param (id), before);

        EXPECT_EQ (host.count (juce::String (id) + " begin"), 2);
        EXPECT_TRUE (host.balanced (id));
        EXPECT_EQ (focusedTitle(), nameOf (id));
    }
}

TEST_F (KeyboardTest, SpaceAndReturnOpenTheTrackMenuAndTheFeedbackDialog)
{
    auto& e = show();
    for (int code : { (int) juce::KeyPress::spaceKey, (int) juce::KeyPress::returnKey })
    {
        tabTo ("Track");
        EXPECT_TRUE (press (key (code)));
        pump (100);
        EXPECT_FALSE (openMenuWindows().isEmpty());
        juce::PopupMenu::dismissAllActiveMenus();
        pump (100);
    }

    // The dialog takes the keys; Escape closes it and gives them back to
    // the button that opened it.
    tabTo ("Send Feedback");
    EXPECT_TRUE (press (key (juce::KeyPress::spaceKey)));
    ASSERT_NE (e.getFeedbackDialog(), nullptr);
    EXPECT_TRUE (e.getFeedbackDialog()->hasKeyboardFocus (true));
    // Tab stays inside the dialog, from its controls and from the dialog
    // itself (as after a click on its card).
    auto& dialog = *e.getFeedbackDialog();
    press (key (juce::KeyPress::tabKey));
    EXPECT_TRUE (dialog.hasKeyboardFocus (true));
    dialog.focusOn (dialog);
    pump (30);
    press (key (juce::KeyPress::tabKey));
    EXPECT_TRUE (dialog.hasKeyboardFocus (true));
    EXPECT_FALSE (dialog.hasKeyboardFocus (false)) << "one of its controls has the keys";
    press (key (juce::KeyPress::escapeKey));
    EXPECT_EQ (e.getFeedbackDialog(), nullptr);
    EXPECT_EQ (focusedTitle(), "Send Feedback");
    EXPECT_EQ (e.getFocusRingControl(), &e.getHelpButton());
}

TEST_F (KeyboardTest, EscapeHandsTheKeysBackAndTabEntersAgainAtTheStart)
{
    auto& e = show();
    tabTo ("Output");
    ASSERT_EQ (e.getFocusRingControl(), e.findKnob ("volume"));

    EXPECT_TRUE (press (key (juce::KeyPress::escapeKey)));
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);
    EXPECT_EQ (e.getFocusRingControl(), nullptr);
    EXPECT_FALSE (press (key (juce::KeyPress::escapeKey))) << "with no control focused, Escape is the host's";

    press (key (juce::KeyPress::tabKey));
    EXPECT_EQ (focusedTitle(), "Send Feedback");
}

TEST_F (KeyboardTest, AClickNeverGivesAControlTheKeysAndTakesThemBack)
{
    auto& e = show (allEnabled);
    Mouse mouse (*window);
    auto centre = [this] (juce::Component& c)
    { return window->getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat(); };

    // A click on a knob, a switch, a drag: none of them takes the keys.
    mouse.click (centre (*e.findKnob ("pivot")));
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);
    mouse.click (centre (e.getHpfToggle()));
    pump (30);
    EXPECT_EQ (param ("hpf_on"), 0.0f) << "the click did click";
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);

    // A control that has the keys loses them (and its ring) to a click
    // anywhere, on itself too.
    for (juce::Component* target :
         { (juce::Component*) e.findKnob ("gravity"), (juce::Component*) e.findKnob ("slope") })
    {
        tabTo ("Gravity");
        ASSERT_NE (e.getFocusRingControl(), nullptr);
        const auto p = centre (*target);
        mouse.down (p);
        mouse.drag (p.translated (0.0f, -20.0f));
        mouse.up (p.translated (0.0f, -20.0f));
        pump (30);
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);
        EXPECT_EQ (e.getFocusRingControl(), nullptr);
        mouse.wait (1000);
    }

    // Keys handed over by anything but the keyboard (an accessibility
    // client, say) after a click show no ring; the next Tab does.
    e.findKnob ("pivot")->grabKeyboardFocus();
    pump (30);
    EXPECT_EQ (focusedTitle(), "Pivot");
    EXPECT_EQ (e.getFocusRingControl(), nullptr);
    press (juce::KeyPress (juce::KeyPress::tabKey));
    EXPECT_EQ (focusedTitle(), "Slope");
    EXPECT_EQ (e.getFocusRingControl(), e.findKnob ("slope"));
}

TEST_F (KeyboardTest, WhatAClickOpensLeavesNoControlWithTheKeysWhenItCloses)
{
    // The typed-value bubble and the feedback dialog take the keys while
    // open; closing them must not hand the keys to some control (Space would
    // then click it instead of reaching the host).
    auto& e = show (allEnabled);
    Mouse mouse (*window);
    auto* knob = e.findKnob ("slope");
    mouse.doubleClick (window->getLocalPoint (knob, knob->getLocalBounds().getCentre()).toFloat());
    ASSERT_NE (knob->getValueBubble(), nullptr);
    press (key (juce::KeyPress::returnKey));
    ASSERT_EQ (knob->getValueBubble(), nullptr);
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);
    EXPECT_FALSE (press (key (juce::KeyPress::spaceKey)));

    mouse.wait (1000);
    mouse.click (window->getLocalPoint (&e.getHelpButton(), e.getHelpButton().getLocalBounds().getCentre()).toFloat());
    pump (30);
    ASSERT_NE (e.getFeedbackDialog(), nullptr);
    e.getFeedbackDialog()->focusOn (*e.getFeedbackDialog()); // as after a click on its card
    pump (30);
    press (key (juce::KeyPress::escapeKey));
    ASSERT_EQ (e.getFeedbackDialog(), nullptr);
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);
    EXPECT_FALSE (press (key (juce::KeyPress::spaceKey)));
    EXPECT_EQ (e.getFeedbackDialog(), nullptr);
}

TEST_F (KeyboardTest, KeysAControlDoesNotUseAreLeftToTheHost)
{
    show (allEnabled);
    struct Case
    {
        const char* focused; // nullptr: no control has the keys
        juce::KeyPress keyPress;
    };
    const Case cases[] = {
        { "Gravity", key (juce::KeyPress::spaceKey) },
        { "Gravity", character ('a') },
        { "Gravity", key (juce::KeyPress::upKey, ctrl) },
        { "Gravity", key (juce::KeyPress::leftKey, alt) },
        { "Gravity", character ('z', ctrl) },
        { "Gravity", key (juce::KeyPress::homeKey, ctrl) },
        { "HPF On", key (juce::KeyPress::upKey) },
        { "HPF On", key (juce::KeyPress::homeKey) },
        { "HPF On", character ('a') },
        { "HPF On", key (juce::KeyPress::spaceKey, ctrl) },
        { "Track", key (juce::KeyPress::downKey) },
        { "Send Feedback", key (juce::KeyPress::returnKey, alt) },
        { nullptr, key (juce::KeyPress::spaceKey) },
        { nullptr, key (juce::KeyPress::returnKey) },
        { nullptr, key (juce::KeyPress::upKey) },
        { nullptr, key (juce::KeyPress::escapeKey) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.focused != nullptr ? c.focused : "nothing") + " focused, "
                      + c.keyPress.getTextDescription());
        if (c.focused != nullptr)
            tabTo (c.focused);
        else
            press (key (juce::KeyPress::escapeKey));

        GestureLog host (processor, { "gravity", "hpf_on", "group", "role" });
        EXPECT_FALSE (press (c.keyPress));
        pump (60);
        EXPECT_TRUE (host.events.isEmpty()) << host.events.joinIntoString (", ");
        EXPECT_TRUE (openMenuWindows().isEmpty());
        EXPECT_EQ (focusedTitle(), c.focused != nullptr ? c.focused : "<none>");
    }
}

//==============================================================================
TEST_F (KeyboardTest, TheRingIsDrawnInTheAccentColourAroundTheFocusedKnobAtEveryZoom)
{
    for (float zoom : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (zoom);
        window.reset();
        close();
        auto& e = show (allEnabled, zoom);
        Mouse mouse (*window);

        // Points on the ring round the gravity knob (centre 316, 403; arc
        // radius 48, stroke 3): left, top and right, in the window's pixels.
        const auto knobCentre = e.findKnob ("gravity")->getBounds().getCentre().toFloat();
        const float r = 48.0f + 1.5f + 3.0f;
        const juce::Point<float> onRing[] = { knobCentre.translated (-r, 0.0f),
                                              knobCentre.translated (0.0f, -r),
                                              knobCentre.translated (r, 0.0f) };
        auto pixel = [&] (const juce::Image& image, juce::Point<float> p)
        { return image.getPixelAt ((int) std::floor (p.x * zoom), (int) std::floor (p.y * zoom)); };
        auto isAccent = [] (juce::Colour c) { return c.getBlue() > 200 && c.getGreen() > 150 && c.getRed() < 90; };

        const auto before = render (*window);
        tabTo ("Gravity");
        const auto focused = render (*window);
        mouse.click ({ 500.0f * zoom, 40.0f * zoom }); // the header's title
        pump (60);
        const auto afterClick = render (*window);

        for (auto p : onRing)
        {
            EXPECT_FALSE (isAccent (pixel (before, p))) << pixel (before, p).toDisplayString (true);
            EXPECT_TRUE (isAccent (pixel (focused, p))) << pixel (focused, p).toDisplayString (true);
            EXPECT_EQ (pixel (afterClick, p), pixel (before, p)) << "a click leaves no ring";
        }
    }
}

//==============================================================================
TEST_F (KeyboardTest, EachControlTellsScreenReadersItsNameValueAndRole)
{
    auto& e = show ({ { "gravity", 25.0f },
                      { "pivot", 120.0f },
                      { "gain", -2.5f },
                      { "volume", 1.5f },
                      { "hpf_freq", 30.0f },
                      { "dyn_thresh", -24.3f },
                      { "hpf_on", 1.0f },
                      { "autogain", 0.0f },
                      { "group", 3.0f } });

    struct Case
    {
        juce::Component* control;
        juce::AccessibilityRole role;
        const char* title;
        const char* value; // nullptr: no value
    };
    using Role = juce::AccessibilityRole;
    const Case cases[] = {
        { &e.getHelpButton(), Role::button, "Send Feedback", nullptr },
        { &e.getSettingsButton(), Role::button, "Advanced Settings", nullptr },
        { &e.getTrackButton(), Role::comboBox, "Track", "Group 3, Bass" },
        { e.findKnob ("gain"), Role::slider, "Gain", "-2.5 dB" },
        { &e.getAutoGainToggle(), Role::toggleButton, "Auto-Gain", "Off" },
        { e.findKnob ("volume"), Role::slider, "Output", "1.5 dB" },
        { &e.getLearnButton(), Role::toggleButton, "Learn", "Off" },
        { e.findKnob ("gravity"), Role::slider, "Gravity", "25 %" },
        { e.findKnob ("pivot"), Role::slider, "Pivot", "120 Hz" },
        { e.findKnob ("slope"), Role::slider, "Slope", "0.7" },
        { &e.getSideChainToggle(), Role::toggleButton, "Dyn In", "Off" },
        { e.findKnob ("dyn_thresh"), Role::slider, "Threshold", "-24 dB" },
        { e.findKnob ("sc_ratio"), Role::slider, "Ratio", "4.0:1" },
        { e.findKnob ("hpf_freq"), Role::slider, "Sub Cut", "30 Hz" },
        { &e.getHpfToggle(), Role::toggleButton, "HPF On", "On" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        auto* handler = c.control->getAccessibilityHandler();
        ASSERT_NE (handler, nullptr);
        EXPECT_EQ (handler->getRole(), c.role);
        EXPECT_EQ (handler->getTitle(), c.title);
        auto* value = handler->getValueInterface();
        if (c.value == nullptr)
        {
            EXPECT_EQ (value, nullptr);
            continue;
        }
        ASSERT_NE (value, nullptr);
        EXPECT_EQ (value->getCurrentValueAsString(), c.value);
    }

    // Switches are checkable, say what they are for, and follow their state.
    auto* hpf = e.getHpfToggle().getAccessibilityHandler();
    EXPECT_TRUE (hpf->getCurrentState().isCheckable());
    EXPECT_TRUE (hpf->getCurrentState().isChecked());
    EXPECT_EQ (hpf->getHelp(), "High pass filter");
    set ("hpf_on", 0.0f);
    e.syncControls();
    EXPECT_EQ (hpf->getValueInterface()->getCurrentValueAsString(), "Off");
    EXPECT_FALSE (hpf->getCurrentState().isChecked());

    // A knob's text follows its keys; the track selector its choice.
    tabTo ("Gravity");
    press (key (juce::KeyPress::upKey));
    EXPECT_EQ (e.findKnob ("gravity")->getAccessibilityHandler()->getValueInterface()->getCurrentValueAsString(),
               "26 %");
    e.selectTrack (5);
    EXPECT_EQ (e.getTrackButton().getAccessibilityHandler()->getValueInterface()->getCurrentValueAsString(),
               "Group 3, Kick");
}

TEST_F (KeyboardTest, ScreenReaderActionsAreCompleteEditsToo)
{
    auto& e = show (allEnabled);
    GestureLog host (processor, { "pivot", "dyn_on" });

    // A screen reader sets a knob's value, and toggles a switch.
    e.findKnob ("pivot")->getAccessibilityHandler()->getValueInterface()->setValue (200.0);
    EXPECT_FLOAT_EQ (param ("pivot"), 200.0f);
    ASSERT_TRUE (
        e.getSideChainToggle().getAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::toggle));
    pump (30);
    EXPECT_EQ (param ("dyn_on"), 0.0f);

    EXPECT_EQ (host.count ("pivot begin"), 1);
    EXPECT_EQ (host.count ("dyn_on begin"), 1);
    EXPECT_TRUE (host.balanced ("pivot"));
    EXPECT_TRUE (host.balanced ("dyn_on"));

    // Opening the track menu from a screen reader.
    ASSERT_TRUE (
        e.getTrackButton().getAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::showMenu));
    pump (100);
    EXPECT_FALSE (openMenuWindows().isEmpty());
    juce::PopupMenu::dismissAllActiveMenus();
    pump (100);
}
} // namespace
