// The settings panel: opened from the header's gear, its five controls on
// their parameters (both ways, with host gestures), typed entry, resets,
// menus and tooltips, its ways of closing, its size at any zoom, and an
// editor that goes while it is open.

#include "EditorFixture.h"
#include "UiDriver.h" // tools/common

#include "controls/ZQ2HeaderIconButton.h"
#include "core/ZQ2AudioProcessor.h"
#include "editor/ZQ2AudioProcessorEditor.h"
#include "editor/ZQ2SettingsPanel.h"

#include <gtest/gtest.h>

using namespace zq2ui;

namespace
{
/** What a host's listener sees of one parameter. */
struct HostLog : public juce::AudioProcessorParameter::Listener
{
    // Registers in the constructor and unregisters in the destructor, so a log made inside one
    // case hears only that case's action.
    explicit HostLog (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~HostLog() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { add ("value"); }
    void parameterGestureChanged (int, bool starting) override { add (starting ? "begin" : "end"); }

    // Runs of values count once: a drag sends many.
    void add (const juce::String& event)
    {
        // A drag's values collapse into one entry: begin, value, value, value, end is logged as
        // "begin value end". A value after a begin or an end is still added, because the last
        // entry is not "value".
        if (event != "value" || events.isEmpty() || events[events.size() - 1] != "value")
            events.add (event);
    }

    juce::AudioProcessorParameter& parameter;
    // The events in arrival order; a test compares them joined with spaces.
    juce::StringArray events;
};

/** An editor in a window at a zoom, and the panel opened with its gear. */
struct SettingsPanelTest : public EditorFixture
{
    // Each call opens a fresh editor through the fixture and replaces any window and mouse left
    // from an earlier call.
    ZQ2SettingsPanel& openPanel (float zoom = 1.0f)
    {
        auto& e = open();
        // The zoom is set before the window is made, so the window takes the editor's zoomed width
        // and height.
        e.setZoom (zoom);
        // The display's own pointer events must not mix with the test's
        // drags: at 200 % the window covers most of the screen.
        parkPointer();
        window = std::make_unique<DesktopWindow> (e, e.getWidth(), e.getHeight());
        mouse = std::make_unique<Mouse> (*window);
        // (A move first lets go of a press left from a window that went.)
        mouse->move ({ 1.0f, 1.0f });
        // The gear is clicked at its centre in window coordinates, through the zoom, as a user
        // would click it.
        mouse->click (centreOf (e.getSettingsButton()));
        pump (60);
        mouse->wait (1000);
        auto* panel = e.getSettingsPanel();
        // Throwing stops the test here, so later steps never work on a panel that is not there.
        if (panel == nullptr)
            throw std::runtime_error ("the gear opened no panel");
        return *panel;
    }

    // The mouse is made from the window, so it goes first, then the window, and the editor last.
    void closeWindow()
    {
        mouse.reset();
        window.reset();
        close();
    }

    ~SettingsPanelTest() override { closeWindow(); }

    /** A point of a component, in the window (through the zoom). */
    juce::Point<float> pointIn (juce::Component& c, juce::Point<float> local)
    {
        // Maps from the component's own coordinates into the window's, so the points the mouse
        // gets already include the editor's zoom.
        return window->getLocalPoint (&c, local);
    }
    juce::Point<float> centreOf (juce::Component& c) { return pointIn (c, c.getLocalBounds().toFloat().getCentre()); }
    // The centre of segment i, as the selector itself lays its segments out.
    juce::Point<float> segmentOf (ZQ2ChoiceSelector& s, int i) { return pointIn (s, s.segmentBounds (i).getCentre()); }

    void set (const char* id, float value)
    {
        auto* p = processor.parameters.getParameter (id);
        // The value is in the parameter's own units and is converted to 0..1 before it goes out
        // with notification, so listeners and the host hear it as they would hear automation.
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }
    // Reads the raw value in the parameter's own units, e.g. 2 for Tape.
    float get (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }

    /** A right-click's menu: its items, top to bottom (separators too). */
    juce::Array<juce::Component*> openMenu (juce::Point<float> at)
    {
        mouse->wait (1000);
        // A right-click with no modifiers, after a wait for any earlier click to be done.
        mouse->click (at, {}, true);
        // Polls up to 100 times at 20 ms for a menu window. If none opens, the list is empty, so a
        // size check fails instead of reading an item that is not there.
        for (int i = 0; i < 100 && openMenuWindows().isEmpty(); ++i)
            pump (20);
        const auto menus = openMenuWindows();
        return menus.isEmpty() ? juce::Array<juce::Component*>() : menuItems (*menus.getFirst());
    }

    void chooseMenuItem (juce::Component& item)
    {
        // The menu item is clicked inside its parent, the menu's own window.
        clickMenuItem (*item.getParentComponent(), item);
        pump (60);
    }

    std::unique_ptr<DesktopWindow> window;
    std::unique_ptr<Mouse> mouse;
};

// The two modifiers that reset a knob to its parameter's default.
const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier);
} // namespace

//==============================================================================
TEST_F (SettingsPanelTest, TheGearSitsBesideTheHelpButtonAndOpensThePanelOverTheWindow)
{
    auto& e = open();
    auto& gear = e.getSettingsButton();
    EXPECT_EQ (gear.getName(), "SettingsButton");
    // Taken straight after open(), with no zoom set, so these are the editor's own coordinates.
    EXPECT_EQ (gear.getBounds(), juce::Rectangle<int> (176, 27, 16, 16));
    EXPECT_EQ (gear.getTooltip(), "Advanced settings");
    EXPECT_TRUE (gear.getWantsKeyboardFocus()) << "reached by Tab";
    EXPECT_FALSE (gear.getMouseClickGrabsKeyboardFocus());
    EXPECT_EQ (gear.getParentComponent(), &e.getContent());

    // In the header, clear of every control (the layers over the whole
    // window aside).
    for (auto* c : e.getContent().getChildren())
    {
        // Skipped: the gear itself, hidden children, and layers that cover the whole content, such
        // as an overlay or the tooltip window.
        if (c != &gear && c->getBounds() != e.getContent().getLocalBounds() && c->isVisible())
        {
            EXPECT_FALSE (c->getBounds().intersects (gear.getBounds())) << c->getName();
        }
    }
    // The gear must sit wholly above y = 72, in the header.
    EXPECT_LT (gear.getBottom(), 72);
    EXPECT_EQ (e.getSettingsPanel(), nullptr);
    // openPanel opens its own editor, so this one is closed first.
    close();

    auto& panel = openPanel();
    auto& content = editor->getContent();
    EXPECT_EQ (panel.getParentComponent(), &content);
    EXPECT_EQ (panel.getBounds(), content.getLocalBounds());
    EXPECT_TRUE (panel.isShowing());
    // In front of everything but the tooltips.
    for (int i = content.getIndexOfChildComponent (&panel) + 1; i < content.getNumChildComponents(); ++i)
        EXPECT_EQ (content.getChildComponent (i), &editor->getTooltipWindow());
    // The panel has the focus itself, not one of its controls, so its keys (Escape) reach it.
    EXPECT_TRUE (panel.hasKeyboardFocus (false));

    // Its controls lie on its card, and a second opening changes nothing.
    const auto card = ZQ2SettingsPanel::cardFor (panel.getWidth(), panel.getHeight());
    for (juce::Component* c : { (juce::Component*) &panel.getDriveSelector(),
                                (juce::Component*) &panel.getOversamplingSelector(),
                                (juce::Component*) &panel.getFocusKnob(),
                                (juce::Component*) &panel.getTruePeakToggle(),
                                (juce::Component*) &panel.getCeilingKnob(),
                                (juce::Component*) &panel.getCloseButton() })
        EXPECT_TRUE (card.contains (c->getBounds())) << c->getName();
    // A second open must hand back the panel already open, not a new one.
    editor->openSettingsPanel();
    EXPECT_EQ (editor->getSettingsPanel(), &panel);
}

TEST_F (SettingsPanelTest, TheGearIsACogWithAnOpenHub)
{
    // A 14 × 14 ring at (1, 1), so its centre is (8, 8) and the 2-pixel inset leaves (3, 3, 10,
    // 10) for the cog.
    const juce::Rectangle<float> ring (1.0f, 1.0f, 14.0f, 14.0f);
    const auto gear = ZQ2SettingsButton::gearPath (ring);
    EXPECT_TRUE (ring.reduced (2.0f).contains (gear.getBounds()));
    EXPECT_GT (gear.getBounds().getWidth(), 7.0f);
    const auto c = ring.getCentre();
    EXPECT_FALSE (gear.contains (c)) << "the hub is open";
    EXPECT_TRUE (gear.contains (c.translated (0.0f, -3.0f))) << "the body around it is filled";
    EXPECT_TRUE (gear.contains (c.translated (0.0f, -4.3f))) << "a tooth points up";
    // The point 4.3 from the centre, turned 0.52 rad from straight up, must be empty: it falls
    // between the upward tooth and its neighbour.
    EXPECT_FALSE (gear.contains (c + juce::Point<float> (std::sin (0.52f), -std::cos (0.52f)) * 4.3f))
        << "with a gap beside it";
}

TEST_F (SettingsPanelTest, TheChoicesAreTheParametersOwnAndStartAtTheirValues)
{
    // Set before the panel opens, so the selector must start at index 3 (Asym) and not at its
    // default, index 1.
    set ("drive_algo", 3.0f);
    auto& panel = openPanel();
    EXPECT_EQ (panel.getDriveSelector().getChoices().joinIntoString (","), "Cubic,Tube,Tape,Asym");
    EXPECT_EQ (panel.getDriveSelector().getDefaultIndex(), 1);
    EXPECT_EQ (panel.getDriveSelector().getSelectedIndex(), 3);
    EXPECT_EQ (panel.getOversamplingSelector().getChoices().joinIntoString (","), "Off,2x,4x");
    EXPECT_EQ (panel.getOversamplingSelector().getDefaultIndex(), 0);
    EXPECT_EQ (panel.getOversamplingSelector().getSelectedIndex(), 0);
    EXPECT_TRUE (panel.getTruePeakToggle().getToggleState());
    EXPECT_EQ (panel.getTruePeakToggle().labelText, "TRUE-PEAK SAFE");
    EXPECT_NEAR (panel.getFocusKnob().getValue(), 1.2, 1e-6);
    EXPECT_NEAR (panel.getCeilingKnob().getValue(), -0.5, 1e-6);
    EXPECT_EQ (panel.getFocusKnob().getName(), "sc_focus");
    EXPECT_EQ (panel.getCeilingKnob().getName(), "tp_ceiling");
}

//==============================================================================
TEST_F (SettingsPanelTest, EachControlChangesItsParameterAsAnEditTheHostSees)
{
    // A fresh fixture, so every parameter starts at its default.
    auto& panel = openPanel();
    struct Case
    {
        const char* name;
        const char* id;
        std::function<void()> act;
        float expected;
        const char* events;
    };
    // A press at the knob's centre, a halfway drag, then the full drag and the release at the same
    // point, so the knob sees movement before the release.
    auto drag = [this] (juce::Component& knob, float dy)
    {
        const auto from = centreOf (knob);
        mouse->down (from);
        mouse->drag (from + juce::Point<float> (0.0f, dy * 0.5f));
        mouse->drag (from + juce::Point<float> (0.0f, dy));
        mouse->up (from + juce::Point<float> (0.0f, dy));
        pump (30);
    };
    auto& drive = panel.getDriveSelector();
    auto& os = panel.getOversamplingSelector();
    // The cases run in order and each starts from where the one before left off: Tape then Cubic,
    // so both clicks change the value.
    const Case cases[] = {
        { "Drive Type: Tape", "drive_algo", [&] { mouse->click (segmentOf (drive, 2)); }, 2.0f, "begin value end" },
        { "Drive Type: Cubic", "drive_algo", [&] { mouse->click (segmentOf (drive, 0)); }, 0.0f, "begin value end" },
        { "Oversampling: 4x", "os_factor", [&] { mouse->click (segmentOf (os, 2)); }, 2.0f, "begin value end" },
        // 100 px up of 250 for the whole range: 0.4 of 3.5 above 1.2.
        { "SC Focus dragged up", "sc_focus", [&] { drag (panel.getFocusKnob(), -100.0f); }, 2.6f, "begin value end" },
        // 50 px down: 0.2 of 3 below -0.5.
        { "TP Ceiling dragged down",
          "tp_ceiling",
          [&] { drag (panel.getCeilingKnob(), 50.0f); },
          -1.1f,
          "begin value end" },
        { "True-Peak Safe off",
          "tp_safe",
          [&] { mouse->click (centreOf (panel.getTruePeakToggle())); },
          0.0f,
          "begin value end" },
    };

    // syncControls pushes the new states to the controls now, without waiting for the editor's
    // refresh.
    set ("dyn_on", 1.0f); // the focus works with the side chain only
    editor->syncControls();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new log for each case, made before its action, so it holds only that action's gesture.
        HostLog host (*processor.parameters.getParameter (c.id));
        c.act();
        mouse->wait (1000);
        // 0.011 allows for the rounding of a pixel drag on a continuous knob; the selectors and
        // the switch land exactly.
        EXPECT_NEAR (get (c.id), c.expected, 0.011f);
        EXPECT_EQ (host.events.joinIntoString (" "), c.events);
        // ASSERT, not EXPECT: the cases after this one need the panel open.
        ASSERT_NE (editor->getSettingsPanel(), nullptr) << "a click on the card leaves it open";
    }

    // A segment pressed and released over another chooses nothing.
    HostLog host (*processor.parameters.getParameter ("drive_algo"));
    mouse->down (segmentOf (drive, 3));
    // Down on Asym and up on Tube: the value stays at 0, where the Cubic case left it.
    mouse->up (segmentOf (drive, 1));
    pump (30);
    EXPECT_EQ (get ("drive_algo"), 0.0f);
    // Not even a begin and end without a value: the press alone starts no gesture.
    EXPECT_TRUE (host.events.isEmpty());
}

TEST_F (SettingsPanelTest, WhatTheHostChangesShowsOnTheControls)
{
    auto& panel = openPanel();
    // Set with the panel already open, so only the editor's updates can bring the values to the
    // controls.
    set ("drive_algo", 3.0f);
    set ("os_factor", 1.0f);
    set ("sc_focus", 3.25f);
    set ("tp_safe", 0.0f);
    set ("tp_ceiling", -2.0f);

    // From the window's refresh, as automation arrives.
    for (int i = 0; i < 100 && panel.getCeilingKnob().getValue() != -2.0; ++i)
        pump (10);
    // The ceiling, set last, was polled for up to 100 × 10 ms before these checks; the rest are
    // checked once it has arrived.
    EXPECT_EQ (panel.getDriveSelector().getSelectedIndex(), 3);
    EXPECT_EQ (panel.getOversamplingSelector().getSelectedIndex(), 1);
    EXPECT_NEAR (panel.getFocusKnob().getValue(), 3.25, 1e-6);
    EXPECT_FALSE (panel.getTruePeakToggle().getToggleState());
    EXPECT_NEAR (panel.getCeilingKnob().getValue(), -2.0, 1e-6);
}

TEST_F (SettingsPanelTest, ControlsDimAsTheWindowsDo)
{
    auto& panel = openPanel();
    struct Case
    {
        const char* name;
        float role, dynOn, tpSafe;
        bool drive, focus, truePeak, ceiling;
    };
    // role 1 is Bass and 0 is Kick: in Kick every control dims. In Bass the focus knob needs the
    // side chain and the ceiling needs True-Peak Safe.
    const Case cases[] = {
        { "Bass, side chain on", 1, 1, 1, true, true, true, true },
        { "Bass, side chain off", 1, 0, 1, true, false, true, true },
        { "Bass, ceiling off", 1, 1, 0, true, true, true, false },
        { "Kick", 0, 1, 1, false, false, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        set ("role", c.role);
        set ("dyn_on", c.dynOn);
        set ("tp_safe", c.tpSafe);
        // The cases reuse one panel, so each pushes its states to the controls before checking.
        editor->syncControls();
        const std::pair<juce::Component*, bool> expected[] = {
            { &panel.getDriveSelector(), c.drive }, { &panel.getOversamplingSelector(), c.drive },
            { &panel.getFocusKnob(), c.focus },     { &panel.getTruePeakToggle(), c.truePeak },
            { &panel.getCeilingKnob(), c.ceiling },
        };
        for (const auto& [control, enabled] : expected)
        {
            EXPECT_EQ (control->isEnabled(), enabled) << control->getName();
            // A dimmed control is both disabled and drawn at the shared inactive alpha; 0.005
            // allows for float rounding.
            EXPECT_NEAR (control->getAlpha(), enabled ? 1.0f : zq2::controlrules::inactiveAlpha, 0.005f)
                << control->getName();
            // Each of the five controls must carry a settable tooltip; otherwise the check below
            // cannot run.
            auto* client = dynamic_cast<juce::SettableTooltipClient*> (control);
            ASSERT_NE (client, nullptr);
            // A dimmed control's tooltip says what would enable it, and only a dimmed one starts
            // with those words.
            EXPECT_EQ (client->getTooltip().startsWith ("Switch") || client->getTooltip().startsWith ("A Kick"),
                       ! enabled)
                << client->getTooltip();
        }
    }

    // A dimmed segment takes no click.
    mouse->click (segmentOf (panel.getDriveSelector(), 3));
    // The last case left the role on Kick, so the dimmed Asym segment takes no click.
    pump (30);
    // Still at 1, drive_algo's default (Tube), as no case set it.
    EXPECT_EQ (get ("drive_algo"), 1.0f);
}

//==============================================================================
TEST_F (SettingsPanelTest, TheKnobsTakeTypedValuesAndResetAsTheWindowsKnobsDo)
{
    auto& panel = openPanel();
    set ("dyn_on", 1.0f);
    editor->syncControls();

    struct Case
    {
        const char* id;
        ZQ2Slider* knob;
        float moved;
        const char* shown; // what the bubble starts with
        const char* typed;
        float applied;
        float beyond; // typed far past the range
        float clamped;
        float defaultValue;
    };
    // The bubble's text shows two places for the focus and one for the ceiling: -1.26 shows as
    // "-1.3". 9 and -9 lie past both ranges and clamp to their ends, 4 and -3.
    const Case cases[] = {
        { "sc_focus", &panel.getFocusKnob(), 2.34f, "2.34", "3.1", 3.1f, 9.0f, 4.0f, 1.2f },
        { "tp_ceiling", &panel.getCeilingKnob(), -1.26f, "-1.3", "-2.25", -2.25f, -9.0f, -3.0f, -0.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& knob = *c.knob;
        set (c.id, c.moved);
        // The moved value is pushed to the knob before the double-click, so the bubble shows it.
        editor->syncControls();

        // A double-click opens the value entry over the knob and never resets.
        mouse->doubleClick (centreOf (knob));
        pump (30);
        mouse->wait (1000);
        auto* bubble = knob.getValueBubble();
        ASSERT_NE (bubble, nullptr);
        // A child of the editor's content, under its zoom, not a separate window.
        EXPECT_EQ (bubble->getParentComponent(), &editor->getContent()) << "scales with the window";
        EXPECT_EQ (bubble->textEditor.getText(), c.shown);
        // The double-click left the value where it was, so its two clicks did not reset it.
        EXPECT_NEAR (get (c.id), c.moved, 0.001f);
        // The typed text goes through the window, as keystrokes reach the open bubble; Return
        // commits it and closes the bubble.
        type (*window, c.typed);
        pressKey (*window, juce::KeyPress (juce::KeyPress::returnKey));
        pump (30);
        EXPECT_EQ (knob.getValueBubble(), nullptr);
        EXPECT_NEAR (get (c.id), c.applied, 0.001f);

        knob.showValueEditor();
        pump (30);
        // The beyond value is typed as the float's string form.
        type (*window, juce::String (c.beyond));
        pressKey (*window, juce::KeyPress (juce::KeyPress::returnKey));
        pump (30);
        EXPECT_NEAR (get (c.id), c.clamped, 0.001f);

        // Ctrl-click and Alt-click reset to the parameter's default.
        for (auto keys : { ctrl, alt })
        {
            set (c.id, c.moved);
            editor->syncControls();
            mouse->click (centreOf (knob), keys);
            mouse->wait (1000);
            pump (30);
            // The raw flags in the message tell which modifier failed.
            EXPECT_NEAR (get (c.id), c.defaultValue, 0.001f) << keys.getRawFlags();
        }
    }

    // Escape in the value entry leaves the panel open; the next one closes it.
    panel.getFocusKnob().showValueEditor();
    pump (30);
    // The first Escape only closes the bubble.
    pressKey (*window, juce::KeyPress (juce::KeyPress::escapeKey));
    pump (30);
    EXPECT_EQ (panel.getFocusKnob().getValueBubble(), nullptr);
    ASSERT_EQ (editor->getSettingsPanel(), &panel);
    EXPECT_TRUE (panel.hasKeyboardFocus (true)) << "the keys stay in the panel (with the knob, which Tab reaches)";
    // With no bubble open, Escape now reaches the panel, which closes.
    pressKey (*window, juce::KeyPress (juce::KeyPress::escapeKey));
    pump (30);
    EXPECT_EQ (editor->getSettingsPanel(), nullptr);
}

TEST_F (SettingsPanelTest, ContextMenusResetAndChoose)
{
    auto& panel = openPanel();
    set ("dyn_on", 1.0f);
    editor->syncControls();

    // The knob's own menu: Reset to Default, Copy, Paste, a separator, Type.
    set ("tp_ceiling", -2.0f);
    editor->syncControls();
    auto items = openMenu (centreOf (panel.getCeilingKnob()));
    // Five items, separator counted, as the menu window lists them.
    ASSERT_EQ (items.size(), 5);
    // Reset to Default: from -2 back to -0.5, the ceiling's default.
    chooseMenuItem (*items[0]);
    EXPECT_NEAR (get ("tp_ceiling"), -0.5f, 0.001f);

    // A selector's: Reset to Default, a separator, then the choices, the
    // present one ticked.
    auto& drive = panel.getDriveSelector();
    // The menu is built without being shown, so its entries and tick can be read directly.
    const auto menu = drive.buildMenu();
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().isSeparator ? "-" : it.getItem().text + (it.getItem().isTicked ? "*" : ""));
    EXPECT_EQ (texts.joinIntoString (","), "Reset to Default,-,Cubic,Tube*,Tape,Asym");

    struct Case
    {
        int item; // in the menu window, separator included
        float expected;
    };
    // Item 1 is the separator, so item 5 is Asym (3), item 0 is Reset to Default (back to 1) and
    // item 2 is Cubic (0). In this order each choice changes the value, so each must make one full
    // gesture.
    for (auto c : { Case { 5, 3.0f }, Case { 0, 1.0f }, Case { 2, 0.0f } })
    {
        SCOPED_TRACE (c.item);
        items = openMenu (segmentOf (drive, 1));
        // Reset to Default, the separator and the four choices.
        ASSERT_EQ (items.size(), 6);
        HostLog host (*processor.parameters.getParameter ("drive_algo"));
        chooseMenuItem (*items[c.item]);
        EXPECT_EQ (get ("drive_algo"), c.expected);
        EXPECT_EQ (drive.getSelectedIndex(), (int) c.expected);
        EXPECT_EQ (host.events.joinIntoString (" "), "begin value end");
    }
    EXPECT_NE (editor->getSettingsPanel(), nullptr) << "menus leave the panel open";
}

TEST_F (SettingsPanelTest, EveryControlHasItsTooltip)
{
    auto& panel = openPanel();
    // The side chain is switched on, so the focus knob is not dimmed and shows its own tooltip.
    set ("dyn_on", 1.0f); // SC Focus works (dimmed, it says what would make it work)
    editor->syncControls();
    EXPECT_EQ (panel.getDriveSelector().getTooltip(), "Drive type");
    EXPECT_EQ (panel.getOversamplingSelector().getTooltip(), "Oversampling factor");
    EXPECT_EQ (panel.getTruePeakToggle().getTooltip(), "True-peak safe output");

    // The knobs', on their names, as in the window.
    const std::pair<ZQ2Slider*, const char*> knobs[] = {
        { &panel.getFocusKnob(), "Focus of the ducking bands (higher is narrower)" },
        { &panel.getCeilingKnob(), "True-peak ceiling level" },
    };
    const auto& labels = panel.getKnobLabels();
    // One label for each of the two knobs, in the same order as the list above.
    ASSERT_EQ (labels.size(), std::size (knobs));
    for (size_t i = 0; i < labels.size(); ++i)
    {
        auto& label = *labels[i];
        SCOPED_TRACE (knobs[i].second);
        EXPECT_EQ (label.target.getComponent(), knobs[i].first);
        EXPECT_EQ (label.getTooltip(), knobs[i].second);
        EXPECT_EQ (knobs[i].first->getTooltip(), knobs[i].second);
        EXPECT_EQ (label.getParentComponent(), &panel);
        // Centred under its knob and below its bottom edge, still on the card.
        EXPECT_EQ (label.getBounds().getCentreX(), knobs[i].first->getBounds().getCentreX());
        EXPECT_GT (label.getBounds().getCentreY(), knobs[i].first->getBottom()) << "under the knob, on its name";
        EXPECT_TRUE (ZQ2SettingsPanel::cardFor (panel.getWidth(), panel.getHeight()).contains (label.getBounds()));
    }
}

//==============================================================================
TEST_F (SettingsPanelTest, EscapeCloseAndAClickBesideTheCardCloseIt)
{
    struct Case
    {
        const char* name;
        std::function<void (ZQ2SettingsPanel&)> act;
    };
    // Each way is tried at 100 % and 150 %, each in its own window, so every try opens the panel
    // afresh.
    const Case cases[] = {
        { "Escape", [this] (ZQ2SettingsPanel&) { pressKey (*window, juce::KeyPress (juce::KeyPress::escapeKey)); } },
        { "Close", [this] (ZQ2SettingsPanel& p) { mouse->click (centreOf (p.getCloseButton())); } },
        // Over the HPF switch, beside the card: the click closes, and goes
        // no further.
        { "beside the card", [this] (ZQ2SettingsPanel&) { mouse->click (centreOf (editor->getHpfToggle())); } },
    };
    for (float zoom : { 1.0f, 1.5f })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            SCOPED_TRACE (zoom);
            auto& panel = openPanel (zoom);
            // Read before the action: the click beside the card falls over the HPF switch and must
            // not toggle it.
            const float hpf = get ("hpf_on");
            c.act (panel);
            pump (60);
            EXPECT_EQ (editor->getSettingsPanel(), nullptr);
            EXPECT_EQ (get ("hpf_on"), hpf);
            // Closed each round, so the next openPanel starts with a new editor and a new window.
            closeWindow();
        }
}

TEST_F (SettingsPanelTest, ItScalesWithTheWindow)
{
    // The card, a knob, the typed-value bubble and the drag's value popup,
    // on screen at 100 % and at 200 %.
    auto measure = [this] (float zoom)
    {
        std::array<juce::Rectangle<int>, 4> sizes;
        auto& panel = openPanel (zoom);
        // The card is moved to screen coordinates, where the zoom shows in its size.
        sizes[0] = panel.localAreaToGlobal (ZQ2SettingsPanel::cardFor (panel.getWidth(), panel.getHeight()));
        auto& knob = panel.getCeilingKnob();
        sizes[1] = knob.getScreenBounds();
        // (The popup shows once the drag has been seen: a busy machine may
        // take a while. A press the display server's own pointer events
        // overtook is pressed again.)
        const auto from = centreOf (knob);
        // Up to three tries. Each one polls up to 50 × 20 ms for a visible bubble among the
        // content's children, and stops at the first found.
        for (int attempt = 0; attempt < 3 && sizes[3].isEmpty(); ++attempt)
        {
            mouse->move (from);
            pump (30);
            mouse->down (from);
            mouse->drag (from + juce::Point<float> (0.0f, 10.0f));
            mouse->drag (from + juce::Point<float> (0.0f, 20.0f));
            for (int i = 0; i < 50 && sizes[3].isEmpty(); ++i)
            {
                pump (20);
                for (auto* c : editor->getContent().getChildren())
                    if (dynamic_cast<juce::BubbleComponent*> (c) != nullptr && c->isVisible())
                        sizes[3] = c->getScreenBounds();
            }
            // Released before the next try, so the next press starts a new drag.
            if (sizes[3].isEmpty())
                mouse->up (from + juce::Point<float> (0.0f, 20.0f));
        }
        // The final release ends whichever drag is still held.
        mouse->up (from + juce::Point<float> (0.0f, 20.0f));
        pump (30);
        knob.showValueEditor();
        pump (30);
        // The bubble is read while open, then closed with false as its argument.
        sizes[2] = knob.getValueBubble()->getScreenBounds();
        knob.closeValueEditor (false);

        pump (30);
        closeWindow();
        return sizes;
    };

    const auto small = measure (1.0f);
    const auto large = measure (2.0f);
    const char* names[] = { "card", "knob", "value bubble", "value popup" };
    for (size_t i = 0; i < small.size(); ++i)
    {
        SCOPED_TRACE (names[i]);
        // Each measure must be more than 10 wide, so an empty rectangle cannot pass the scale
        // checks.
        ASSERT_GT (small[i].getWidth(), 10);
        // At 200 % each size must be within 3 pixels of twice its size at 100 %.
        EXPECT_NEAR (large[i].getWidth(), 2 * small[i].getWidth(), 3);
        EXPECT_NEAR (large[i].getHeight(), 2 * small[i].getHeight(), 3);
    }
    // The card measures 576 pixels across at 100 %.
    EXPECT_EQ (small[0].getWidth(), 576);
}

TEST_F (SettingsPanelTest, TheWindowClosingWithThePanelOpenTakesItAlongCleanly)
{
    struct Case
    {
        const char* name;
        std::function<void (ZQ2SettingsPanel&)> leaveOpen;
    };
    // Each case leaves something half done: a typed "-2" not committed, a drag not released, a
    // menu still open.
    const Case cases[] = {
        { "the panel alone", [] (ZQ2SettingsPanel&) {} },
        { "a value being typed",
          [this] (ZQ2SettingsPanel& p)
          {
              p.getCeilingKnob().showValueEditor();
              pump (30);
              type (*window, "-2");
          } },
        { "a knob being dragged",
          [this] (ZQ2SettingsPanel& p)
          {
              mouse->down (centreOf (p.getCeilingKnob()));
              mouse->drag (centreOf (p.getCeilingKnob()) + juce::Point<float> (0.0f, 30.0f));
          } },
        { "a selector's menu", [this] (ZQ2SettingsPanel& p) { openMenu (segmentOf (p.getDriveSelector(), 0)); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& panel = openPanel();
        c.leaveOpen (panel);
        // Read after the half-done step and before the close; the close must change neither value.
        const float ceiling = get ("tp_ceiling"), drive = get ("drive_algo");
        // The whole editor goes, panel included, with the state still open.
        closeWindow();
        // The menu, if any, goes too, and its late result reaches nothing.
        juce::PopupMenu::dismissAllActiveMenus();
        // Pumped so any late menu callback runs, with no panel or editor left to reach.
        pump (100);
        EXPECT_EQ (get ("drive_algo"), drive);
        EXPECT_EQ (get ("tp_ceiling"), ceiling) << "an unfinished entry is dropped";
        // The processor must see the editor as closed.
        EXPECT_FALSE (processor.editorOpen.load());
    }

    // The next window opens without a panel.
    EXPECT_EQ (open().getSettingsPanel(), nullptr);
}

// The panel by keyboard: Tab reaches every control (SC Focus and the
// True-Peak Safe switch too), a segmented selector steps with the arrows and
// reaches its ends with Home and End, and screen readers hear its title and
// the chosen segment.
TEST_F (SettingsPanelTest, EveryControlByKeyboardAndForScreenReaders)
{
    auto& panel = openPanel();
    set ("role", 1.0f);
    set ("dyn_on", 1.0f);
    set ("tp_safe", 1.0f);
    editor->syncControls();
    for (juce::Component* c : { (juce::Component*) &panel.getDriveSelector(),
                                (juce::Component*) &panel.getOversamplingSelector(),
                                (juce::Component*) &panel.getFocusKnob(),
                                (juce::Component*) &panel.getTruePeakToggle(),
                                (juce::Component*) &panel.getCeilingKnob() })
    {
        // Each control is reached by Tab, but a click does not take the keyboard focus.
        EXPECT_TRUE (c->getWantsKeyboardFocus()) << c->getName();
        EXPECT_FALSE (c->getMouseClickGrabsKeyboardFocus()) << c->getName();
    }

    auto& drive = panel.getDriveSelector();
    // With four choices, the last index is 3.
    const int last = drive.getChoices().size() - 1;
    drive.grabKeyboardFocus();
    HostLog host (*processor.parameters.getParameter ("drive_algo"));
    struct Step
    {
        int key, expected;
    };
    // Home goes to 0, Right and Down step up, Left steps down, End goes to the last, and Right at
    // the last stays there.
    for (const auto& step : { Step { juce::KeyPress::homeKey, 0 },
                              Step { juce::KeyPress::rightKey, 1 },
                              Step { juce::KeyPress::downKey, 2 },
                              Step { juce::KeyPress::leftKey, 1 },
                              Step { juce::KeyPress::endKey, last },
                              Step { juce::KeyPress::rightKey, last } })
    {
        // keyPressed returns true when the selector takes the key; the sync then pushes the change
        // to the controls.
        EXPECT_TRUE (drive.keyPressed (juce::KeyPress (step.key)));
        editor->syncControls();
        EXPECT_EQ (get ("drive_algo"), (float) step.expected);
    }
    // Space is not taken, so it goes on to the host.
    EXPECT_FALSE (drive.keyPressed (juce::KeyPress (' '))) << "Space stays the host's";

    auto* handler = drive.getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::comboBox);
    // The title is the parameter's own name, cut to 64 characters.
    EXPECT_EQ (handler->getTitle(), processor.parameters.getParameter ("drive_algo")->getName (64));
    ASSERT_NE (handler->getValueInterface(), nullptr);
    // Read after End, so the value is the last choice's text.
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), drive.getChoices()[last]);
}
