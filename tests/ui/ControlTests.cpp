// The knob, its typed-value bubble and the buttons, used as a musician uses
// them: mouse and keys delivered to a real window on the virtual display.

#include "UiDriver.h" // tools/common

#include <gtest/gtest.h>

#include "controls/Fonts.h"
#include "controls/KnobLabel.h"
#include "controls/PremiumLookAndFeel.h"
#include "controls/ToggleVisual.h"
#include "controls/ZQ2DialogBase.h"
#include "controls/ZQ2HeaderIconButton.h"
#include "controls/ZQ2RoundButton.h"
#include "controls/ZQ2Slider.h"
#include "controls/ZQ2Toggle.h"
#include "controls/ZQ2TrackButton.h"
#include "core/ZQ2AudioProcessor.h"

using namespace zq2ui;
using Attachment = juce::AudioProcessorValueTreeState::SliderAttachment;

namespace
{
/** Two knobs, as the editor sets them up, attached to a real processor. */
struct KnobPanel : public juce::Component
{
    // Sets the look before adding the knobs so they draw with it. Once attached, each knob takes
    // its parameter's current value, which is why gravity starts at 0 and ratio at 4.0 in the
    // tests below.
    KnobPanel()
    {
        setLookAndFeel (&look);
        setSize (320, 220);
        for (auto* k : { &pivot, &ratio, &gravity })
        {
            addAndMakeVisible (*k);
            // Knobs take no keyboard focus; the bubble tests check that the typed-value editor,
            // not a knob, holds the focus once it opens.
            k->setWantsKeyboardFocus (false);
        }
        // The last argument is where the value bubble is placed: the bubble test checks that its
        // parent is this panel.
        pivot.configure (processor.parameters, "pivot", " Hz", this);
        ratio.configure (processor.parameters, "sc_ratio", ":1", this);
        gravity.configure (processor.parameters, "gravity", " %", this);
        // Each knob is 64 x 64, the size that the hit-test table and the size-64 drawing geometry
        // refer to.
        pivot.setBounds (40, 80, 64, 64);
        ratio.setBounds (140, 80, 64, 64);
        gravity.setBounds (230, 80, 64, 64);
        // Each SliderAttachment keeps its knob and its parameter in step in both directions. The
        // tests read the parameter only after pump(), so any queued notification has reached it.
        attachments.push_back (std::make_unique<Attachment> (processor.parameters, "pivot", pivot));
        attachments.push_back (std::make_unique<Attachment> (processor.parameters, "sc_ratio", ratio));
        attachments.push_back (std::make_unique<Attachment> (processor.parameters, "gravity", gravity));
    }

    // Members are destroyed before the Component base, so the panel must drop its pointer to look
    // before look goes. The attachments are cleared while the knobs and the processor they refer
    // to still exist.
    ~KnobPanel() override
    {
        attachments.clear();
        setLookAndFeel (nullptr);
    }

    // Reads the parameter's current value in its own units (for example 321 Hz), not the
    // normalised 0..1 form.
    float parameter (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }

    // Uses the knob's bounds in its parent, so the point is in panel coordinates; the Mouse calls
    // use these directly because the window is made the panel's size.
    static juce::Point<float> centreOf (juce::Component& c) { return c.getBounds().getCentre().toFloat(); }

    // Declaration order sets lifetimes: look outlives the knobs that draw with it. The attachments
    // are declared last, so they are built after the processor and knobs and destroyed before
    // both.
    PremiumLookAndFeel look;
    ZQ2AudioProcessor processor;
    ZQ2Slider pivot, ratio, gravity;
    std::vector<std::unique_ptr<Attachment>> attachments;
};

// Members are built in declaration order. The panel sizes itself first, so the window can take its
// width and height, and the mouse then targets that window.
struct KnobTest : public ::testing::Test
{
    KnobPanel panel;
    DesktopWindow window { panel, panel.getWidth(), panel.getHeight() };
    Mouse mouse { window };
};

// Modifier sets passed with mouse events: Shift for fine dragging, Ctrl for reset-on-click.
const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
} // namespace

//==============================================================================
TEST_F (KnobTest, OnlyTheDiscUnderTheArcTakesClicks)
{
    struct Case
    {
        int x, y;
        bool inside;
    };
    // 64 x 64: a disc of radius 30 around (32, 32).
    const Case cases[] = { { 32, 32, true }, { 2, 32, true },   { 1, 32, false }, { 2, 2, false },   { 61, 61, false },
                           { 53, 53, true }, { 54, 54, false }, { 32, 62, true }, { 32, 63, false }, { 63, 0, false } };
    // hitTest takes local coordinates. Worked cases: (2, 32) is 30 px from the centre and inside,
    // while (1, 32) is 31 px away and outside. (53, 53) is about 29.7 px away and inside, while
    // (54, 54) is about 31.1 px away and outside.
    for (const auto& c : cases)
        EXPECT_EQ (panel.gravity.hitTest (c.x, c.y), c.inside) << c.x << ", " << c.y;

    // A drag that starts in a corner moves nothing.
    const auto corner = panel.gravity.getPosition().toFloat() + juce::Point<float> (3.0f, 3.0f);
    // (3, 3) in knob coordinates is about 41 px from the centre, outside the disc. The press
    // therefore never reaches the knob, and the 100 px drag leaves gravity where it was.
    mouse.down (corner);
    mouse.drag (corner - juce::Point<float> (0.0f, 100.0f));
    mouse.up (corner - juce::Point<float> (0.0f, 100.0f));
    pump();
    EXPECT_EQ (panel.gravity.getValue(), 0.0);
}

// The numbers follow from a drag extent of 250 px for the whole range, checked below. Shift makes
// it act as 1000 px, so the same 100 px give 100 / 1000 x 100 = 10 units instead of 40.
TEST_F (KnobTest, ShiftMakesTheDragFourTimesFiner)
{
    // Gravity runs -50..50: 100 px are 0.4 of the range, 40 units.
    const auto start = KnobPanel::centreOf (panel.gravity);
    const auto up100 = start - juce::Point<float> (0.0f, 100.0f);

    // The drag is split into two steps. The value is read while the button is still down, after a
    // total of 100 px.
    mouse.down (start);
    mouse.drag (start - juce::Point<float> (0.0f, 50.0f));
    mouse.drag (up100);
    EXPECT_NEAR (panel.gravity.getValue(), 40.0, 0.01);

    // Shift rescales the whole movement so far, and releasing it undoes that
    // (a nudge right and down leaves the movement at 100 px).
    const auto nudged = up100 + juce::Point<float> (0.5f, 0.5f);
    mouse.drag (nudged, shift);
    EXPECT_NEAR (panel.gravity.getValue(), 10.0, 0.01);
    // Dropping Shift in mid-drag brings the same 100 px back to 40, so the fine mode is not
    // latched once entered.
    mouse.drag (up100);
    EXPECT_NEAR (panel.gravity.getValue(), 40.0, 0.01);

    // Released with Shift still held: the next drag has the normal extent.
    mouse.drag (nudged, shift);
    mouse.up (nudged, shift);
    pump();
    EXPECT_EQ (panel.gravity.getMouseDragSensitivity(), 250);

    // Pauses before the next press. The tests put such a pause between separate clicks, where two
    // quick clicks could pair into a double-click, which opens the bubble.
    mouse.wait (1000);
    panel.gravity.setValue (0.0);
    // Shift is held from the press on, so the whole 100 px use the fine extent and give 10.
    mouse.down (start, shift);
    mouse.drag (start - juce::Point<float> (0.0f, 40.0f), shift);
    mouse.drag (up100, shift);
    mouse.up (up100, shift);
    EXPECT_NEAR (panel.gravity.getValue(), 10.0, 0.01);

    pump();
    // The mouse-driven value also reached the processor's parameter through the attachment.
    EXPECT_NEAR (panel.parameter ("gravity"), 10.0f, 0.01f); // reached the parameter
}

// Ctrl-click must reset pivot to its default of 100 even on a disabled knob. The reset must reach
// the parameter, not just the knob.
TEST_F (KnobTest, CtrlClickResetsEvenWhenDisabled)
{
    // setValue queues its notification by default, so pump() runs before asserting that the
    // parameter holds 321.
    panel.pivot.setValue (321.0);
    pump();
    ASSERT_NEAR (panel.parameter ("pivot"), 321.0f, 0.01f);

    panel.pivot.setEnabled (false);
    mouse.click (KnobPanel::centreOf (panel.pivot), ctrl);
    pump();
    EXPECT_EQ (panel.pivot.getValue(), 100.0);
    EXPECT_NEAR (panel.parameter ("pivot"), 100.0f, 0.01f);
}

// A double-click must open the bubble and leave the value alone. The bubble shows 123.45 as "123"
// because pivot shows whole numbers, while the knob keeps 123.45.
TEST_F (KnobTest, DoubleClickOpensTheBubbleAndNeverResets)
{
    panel.pivot.setValue (123.45);
    mouse.doubleClick (KnobPanel::centreOf (panel.pivot));
    pump();

    auto* bubble = panel.pivot.getValueBubble();
    ASSERT_NE (bubble, nullptr);
    EXPECT_EQ (bubble->textEditor.getText(), "123");
    EXPECT_NEAR (panel.pivot.getValue(), 123.45, 1e-4);

    // A double-click while it is open opens no second bubble.
    mouse.wait (1000);
    // This second double-click lands on the knob while a bubble is open. The count of bubble
    // children in the window must stay at one or fewer.
    mouse.doubleClick (KnobPanel::centreOf (panel.pivot));
    pump();
    int bubbles = 0;
    for (auto* c : window.getChildren())
        bubbles += dynamic_cast<InlineValueBubble*> (c) != nullptr ? 1 : 0;
    EXPECT_LE (bubbles, 1);
}

//==============================================================================
TEST_F (KnobTest, TypedValueBubbleTakesTheKeysAndAppliesOnReturn)
{
    // showValueEditor opens the bubble without any mouse gesture.
    panel.ratio.showValueEditor();
    pump();
    auto* bubble = panel.ratio.getValueBubble();
    ASSERT_NE (bubble, nullptr);

    // Above the knob, arrow at its top centre, suffix removed, focused, all selected.
    EXPECT_EQ (bubble->getParentComponent(), &panel);
    // The bubble's bottom edge meets the knob's top, and the two share a centre x.
    EXPECT_EQ (bubble->getBottom(), panel.ratio.getY());
    EXPECT_EQ (bubble->getBounds().getCentreX(), panel.ratio.getBounds().getCentreX());
    // Ratio's default 4.0 shows as "4.0" without the ":1" suffix. It is fully selected, so typing
    // replaces it.
    EXPECT_EQ (bubble->textEditor.getText(), "4.0");
    EXPECT_TRUE (bubble->textEditor.hasKeyboardFocus (false));
    EXPECT_EQ (bubble->textEditor.getHighlightedText(), "4.0");

    // Letters, spaces and plus signs are refused.
    type (window, "7a +.5x");
    // The first typed key replaces the selection. Trace: 7 kept, a refused, space refused, +
    // refused, . kept, 5 kept, x refused, leaving "7.5".
    EXPECT_EQ (bubble->textEditor.getText(), "7.5");

    // Return closes the bubble and sets the knob to 7.5. Through the attachment it also sets the
    // parameter.
    pressKey (window, juce::KeyPress (juce::KeyPress::returnKey));
    pump();
    EXPECT_EQ (panel.ratio.getValueBubble(), nullptr);
    EXPECT_NEAR (panel.ratio.getValue(), 7.5, 1e-6);
    EXPECT_NEAR (panel.parameter ("sc_ratio"), 7.5f, 1e-4f);
}

// Escape closes the bubble without applying, so the knob keeps its attached 4.0 although 9 was
// typed.
TEST_F (KnobTest, EscapeDiscardsTheTypedValue)
{
    panel.ratio.showValueEditor();
    pump();
    type (window, "9");
    pressKey (window, juce::KeyPress (juce::KeyPress::escapeKey));
    pump();
    EXPECT_EQ (panel.ratio.getValueBubble(), nullptr);
    EXPECT_EQ (panel.ratio.getValue(), 4.0);
}

// Worked cases: "1.2.3" reads up to the second point as 1.2. "-" and "." end at 20, pivot's lowest
// value. Empty text leaves 250 unchanged. Return on untouched text applies what is shown, so
// 123.45 becomes 123, and -12.6, shown as -13, becomes -13.
TEST_F (KnobTest, ReturnAppliesWhatIsShownAndOddTextReadsAsANumber)
{
    struct Case
    {
        ZQ2Slider* knob;
        double start;
        const char* typed; // nullptr: press Return on the shown text
        double expected;
    };
    const Case cases[] = {
        { &panel.pivot, 123.45, nullptr, 123.0 }, { &panel.ratio, 4.0, "1.2.3", 1.2 },
        { &panel.pivot, 250.0, "-", 20.0 },       { &panel.pivot, 250.0, ".", 20.0 },
        { &panel.pivot, 250.0, "", 250.0 },       { &panel.gravity, -12.6, nullptr, -13.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed == nullptr ? "shown text" : c.typed);
        c.knob->setValue (c.start);
        c.knob->showValueEditor();
        pump();
        if (c.typed != nullptr)
        {
            // Delete clears the fully selected shown text, so the empty-string case leaves the
            // editor empty.
            pressKey (window, juce::KeyPress (juce::KeyPress::deleteKey));
            type (window, c.typed);
        }
        pressKey (window, juce::KeyPress (juce::KeyPress::returnKey));
        pump();
        EXPECT_NEAR (c.knob->getValue(), c.expected, 1e-6);
    }
}

// A click inside the bubble must keep it open. A Ctrl-click on another knob must both commit the
// pending 300 to pivot and reset ratio from 8 to 4.
TEST_F (KnobTest, AClickElsewhereAppliesAndTheOtherKnobStillReacts)
{
    panel.pivot.showValueEditor();
    pump();
    type (window, "300");

    // A click inside the bubble keeps it open.
    auto* bubble = panel.pivot.getValueBubble();
    ASSERT_NE (bubble, nullptr);
    mouse.click (bubble->getBounds().getCentre().toFloat());
    pump();
    ASSERT_NE (panel.pivot.getValueBubble(), nullptr);

    // A Ctrl-click on another knob applies the value and resets that knob.
    panel.ratio.setValue (8.0);
    mouse.wait (1000);
    mouse.click (KnobPanel::centreOf (panel.ratio), ctrl);
    pump();
    EXPECT_EQ (panel.pivot.getValueBubble(), nullptr);
    EXPECT_EQ (panel.pivot.getValue(), 300.0);
    EXPECT_EQ (panel.ratio.getValue(), 4.0);
}

// Moving keyboard focus to another component commits the bubble's text, -7, and closes the bubble,
// with no mouse event involved.
TEST_F (KnobTest, LosingFocusApplies)
{
    juce::TextEditor other;
    panel.addAndMakeVisible (other);
    other.setBounds (10, 180, 100, 24);

    panel.gravity.showValueEditor();
    pump();
    pressKey (window, juce::KeyPress (juce::KeyPress::deleteKey));
    type (window, "-7");
    other.grabKeyboardFocus();
    pump();
    EXPECT_EQ (panel.gravity.getValueBubble(), nullptr);
    EXPECT_EQ (panel.gravity.getValue(), -7.0);
}

// The bubble width for pivot's value 20 must lie in 34..90. Typing 19 digits later must leave that
// width unchanged.
TEST_F (KnobTest, BubbleWidthStaysWithin34And90)
{
    struct Case
    {
        double value;
        const char* text;
    };
    // sc_ratio shows one decimal; pivot whole numbers.
    panel.pivot.setValue (20.0);
    panel.pivot.showValueEditor();
    pump();
    ASSERT_NE (panel.pivot.getValueBubble(), nullptr);
    const int narrow = panel.pivot.getValueBubble()->getWidth();
    EXPECT_GE (narrow, 34);
    EXPECT_LE (narrow, 90);
    // Escape closes the bubble without applying, so pivot is still 20 when the bubble opens the
    // second time.
    pressKey (window, juce::KeyPress (juce::KeyPress::escapeKey));
    pump();

    // Even a long typed number scrolls inside a bubble that does not grow.
    panel.pivot.showValueEditor();
    pump();
    type (window, "1234567890123456789");
    EXPECT_EQ (panel.pivot.getValueBubble()->getWidth(), narrow);
    pressKey (window, juce::KeyPress (juce::KeyPress::escapeKey));
}

//==============================================================================
namespace
{
/** The knob's context menu, opened with a right-click; returns its window. */
juce::Component* openKnobMenu (Mouse& mouse, ZQ2Slider& knob)
{
    // Pauses, right-clicks the knob centre, and gives the menu time to appear. Returns the first
    // open menu window, or null if none opened, so callers can assert on it.
    mouse.wait (1000);
    mouse.click (KnobPanel::centreOf (knob), {}, true);
    pump (100);
    const auto menus = openMenuWindows();
    return menus.isEmpty() ? nullptr : menus.getFirst();
}
} // namespace

TEST_F (KnobTest, ContextMenuResetsCopiesPastesAndTypes)
{
    // Opens a knob's menu and clicks an item by position. A failing ASSERT inside this lambda
    // returns only from the lambda, and the test goes on to its EXPECTs.
    auto useItem = [this] (ZQ2Slider& knob, int index)
    {
        auto* menu = openKnobMenu (mouse, knob);
        ASSERT_NE (menu, nullptr);
        const auto items = menuItems (*menu);
        // The separator is index 3, so the items used are 0 reset, 1 copy, 2 paste and 4 type.
        ASSERT_EQ (items.size(), 5); // four items and a separator
        clickMenuItem (*menu, *items[index]);
        pump (60);
    };

    // Reset to Default.
    panel.ratio.setValue (9.0);
    useItem (panel.ratio, 0);
    EXPECT_EQ (panel.ratio.getValue(), 4.0);

    // Copy Value: four decimals, no unit.
    useItem (panel.ratio, 1);
    // Copy puts ratio's 4 on the clipboard with four decimals and without ":1".
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "4.0000");

    // Paste Value: 1e2 into pivot; text without a number gives 0 (clamped to 20).
    juce::SystemClipboard::copyTextToClipboard ("1e2");
    useItem (panel.pivot, 2);
    // "1e2" is read with its exponent, giving 100.
    EXPECT_EQ (panel.pivot.getValue(), 100.0);
    juce::SystemClipboard::copyTextToClipboard ("kick");
    useItem (panel.pivot, 2);
    // "kick" holds no number, reads as 0, and pivot clamps that up to 20.
    EXPECT_EQ (panel.pivot.getValue(), 20.0);

    // A clipboard that reads as NaN never reaches the parameter.
    panel.pivot.setValue (150.0);
    pump();
    // Each text is pasted onto pivot at 150. Both the knob and the parameter must still hold 150
    // afterwards, including for "inf", which is not a NaN.
    for (auto* text : { "nan", "NaN", "-nan", "inf" })
    {
        juce::SystemClipboard::copyTextToClipboard (text);
        useItem (panel.pivot, 2);
        EXPECT_EQ (panel.pivot.getValue(), 150.0) << text;
        EXPECT_NEAR (panel.parameter ("pivot"), 150.0f, 0.01f) << text;
    }

    // Type Value... (index 4, after the separator).
    useItem (panel.gravity, 4);
    // Type Value opens the bubble; the Escape below closes it without applying.
    EXPECT_NE (panel.gravity.getValueBubble(), nullptr);
    pressKey (window, juce::KeyPress (juce::KeyPress::escapeKey));
}

// Every way of setting pivot outside a drag must reach a host as exactly one gesture begin, one
// value change and one end, in that order.
TEST_F (KnobTest, ResetPasteAndTypedValuesReachTheHostAsOneGestureEach)
{
    // What a host's listener sees of the pivot parameter.
    struct HostListener : public juce::AudioProcessorParameter::Listener
    {
        // Records events in arrival order; the parameter index and the new value are ignored.
        void parameterValueChanged (int, float) override { events.add ("value"); }
        void parameterGestureChanged (int, bool starting) override { events.add (starting ? "begin" : "end"); }
        juce::StringArray events;
    } host;
    auto* pivot = panel.processor.parameters.getParameter ("pivot");
    pivot->addListener (&host);

    // Same as useItem, but without asserts and always on pivot.
    auto menuItem = [this] (int index)
    {
        auto* menu = openKnobMenu (mouse, panel.pivot);
        const auto items = menuItems (*menu);
        clickMenuItem (*menu, *items[index]);
        pump (60);
    };
    struct Case
    {
        const char* name;
        std::function<void()> act;
        double expected;
    };
    const Case cases[] = {
        { "Ctrl-click reset",
          [this]
          {
              mouse.click (KnobPanel::centreOf (panel.pivot), ctrl);
              pump (60);
          },
          100.0 },
        { "menu reset", [&] { menuItem (0); }, 100.0 },
        { "paste",
          [&]
          {
              juce::SystemClipboard::copyTextToClipboard ("321");
              menuItem (2);
          },
          321.0 },
        { "typed",
          [this]
          {
              panel.pivot.showValueEditor();
              pump();
              type (window, "222");
              pressKey (window, juce::KeyPress (juce::KeyPress::returnKey));
              pump (60);
          },
          222.0 },
        { "typed beyond the range",
          [this]
          {
              panel.pivot.showValueEditor();
              pump();
              // 400 nines lie far beyond pivot's range and end at its top value, 500.
              type (window, juce::String::repeatedString ("9", 400));
              pressKey (window, juce::KeyPress (juce::KeyPress::returnKey));
              pump (60);
          },
          500.0 },
    };
    for (const auto& c : cases)
    {
        // Starts each case from a value other than the expected one, so the action has a real
        // change to report: 150 before a reset to 100, 100 otherwise. The synchronous notification
        // and pump() push this start through before the events are cleared, so set-up changes are
        // not counted.
        panel.pivot.setValue (c.expected == 100.0 ? 150.0 : 100.0, juce::sendNotificationSync);
        pump();
        host.events.clear();
        c.act();
        EXPECT_EQ (panel.pivot.getValue(), c.expected) << c.name;
        EXPECT_NEAR (panel.parameter ("pivot"), (float) c.expected, 0.01f) << c.name;
        // Joined with spaces, the events must read exactly "begin value end": no second value and
        // no missing end.
        EXPECT_EQ (host.events.joinIntoString (" "), "begin value end") << c.name;
    }
    // host is local to this test, so it is removed while the fixture's processor still holds it.
    pivot->removeListener (&host);
}

// Right-clicking a disabled knob still opens its menu, and opening the menu commits pivot's
// pending bubble text, 222.
TEST_F (KnobTest, ContextMenuOpensOnADisabledKnobAndCommitsAnOpenBubble)
{
    panel.pivot.showValueEditor();
    pump();
    type (window, "222");

    panel.ratio.setEnabled (false);
    auto* menu = openKnobMenu (mouse, panel.ratio);
    ASSERT_NE (menu, nullptr);
    EXPECT_NE (dynamic_cast<PremiumLookAndFeel*> (&menu->getLookAndFeel()), nullptr) << "drawn in the plug-in's look";
    EXPECT_EQ (panel.pivot.getValue(), 222.0);
    EXPECT_EQ (panel.pivot.getValueBubble(), nullptr);

    // Closes the menu so no menu window is left open when the fixture is torn down.
    juce::PopupMenu::dismissAllActiveMenus();
    pump (60);
}

// Builds each knob without a window or attachment and checks the text per parameter id. Hz, % and
// the threshold show whole numbers; slope, ratio, gain and volume show one decimal. Small
// negatives such as -0.04 and -0.0 show as "0.0 dB", without a sign.
TEST (KnobText, ValueTextsByParameter)
{
    ZQ2AudioProcessor processor;
    struct Case
    {
        const char* id;
        const char* suffix;
        double value;
        const char* text;
    };
    const Case cases[] = {
        { "pivot", " Hz", 100.0, "100 Hz" },      { "pivot", " Hz", 122.5, "122 Hz" },
        { "hpf_freq", " Hz", 30.4, "30 Hz" },     { "gravity", " %", -12.5, "-12 %" },
        { "dyn_thresh", " dB", -24.3, "-24 dB" }, { "slope", "", 0.707, "0.7" },
        { "sc_ratio", ":1", 4.0, "4.0:1" },       { "gain", " dB", -3.27, "-3.3 dB" },
        { "volume", " dB", 6.0, "6.0 dB" },       { "gain", " dB", -0.04, "0.0 dB" },
        { "volume", " dB", -0.0, "0.0 dB" },
    };

    for (const auto& c : cases)
    {
        ZQ2Slider knob;
        knob.configure (processor.parameters, c.id, c.suffix, nullptr);
        // Widens the range so no case value lies outside it.
        knob.setRange (-100.0, 1000.0);
        EXPECT_EQ (knob.getTextFromValue (c.value), c.text) << c.id;
    }
}

//==============================================================================
TEST (Toggle, StadiumHitTestOfA96By31Pill)
{
    ZQ2Toggle toggle;
    toggle.setSize (96, 31);
    struct Case
    {
        int x, y;
        bool inside;
    };
    const Case cases[] = {
        { 48, 15, true },  { 1, 15, true }, { 0, 15, false },  { 95, 15, true },  { 0, 0, false },
        { 95, 30, false }, { 3, 3, false }, { 16, 0, true },   { 15, 0, false },  { 80, 0, true },
        { 4, 8, true },    { 1, 5, false }, { 96, 15, false }, { 48, 31, false }, { -1, 15, false },
    };
    // The cases fit a stadium whose end circles have radius 15.5, centred at (15.5, 15.5) and
    // (80.5, 15.5). (16, 0) is exactly 15.5 from the left centre and inside, while (15, 0) is
    // about 15.51 away and outside. (80, 0) lies on the straight top edge, and x = 96 or y = 31
    // fall past the size.
    for (const auto& c : cases)
        EXPECT_EQ (toggle.hitTest (c.x, c.y), c.inside) << c.x << ", " << c.y;
}

TEST (Toggle, ClicksFlipItAndCornersFallThrough)
{
    juce::Component panel;
    panel.setSize (200, 80);
    ZQ2Toggle toggle;
    toggle.labelText = "SIDE CHAIN";
    panel.addAndMakeVisible (toggle);
    toggle.setBounds (50, 20, 96, 31);
    DesktopWindow window (panel, 200, 80);
    Mouse mouse (window);

    // The toggle sits at (50, 20), so (98, 35) is its local (48, 15), the centre, and the click
    // turns it on.
    mouse.click ({ 98.0f, 35.0f });
    pump();
    EXPECT_TRUE (toggle.getToggleState());

    mouse.wait (1000);
    // Local (1, 1) is outside the stadium, so the click falls through to the panel and the state
    // stays on.
    mouse.click ({ 51.0f, 21.0f }); // the cut-off corner
    pump();
    EXPECT_TRUE (toggle.getToggleState());

    mouse.wait (1000);
    // Local (10, 15) is inside the left end, so the toggle turns off again.
    mouse.click ({ 60.0f, 35.0f });
    pump();
    EXPECT_FALSE (toggle.getToggleState());
}

TEST (Toggle, DrawsItsOutlineOnlyWhenOn)
{
    juce::Image image (juce::Image::ARGB, 96, 31, true);
    {
        juce::Graphics g (image);
        // Same arguments as the off draw below except the final flag; each draw goes into a fresh,
        // fully transparent image.
        drawToggleVisual (g, { 0.0f, 0.0f, 96.0f, 31.0f }, {}, 10.0f, 15.5f, true);
    }
    // (48, 1) lies on the top edge, where the outline is checked by channel thresholds. (48, 15)
    // is the middle, where only the fill's alpha is pinned.
    const auto outline = image.getPixelAt (48, 1);
    EXPECT_GT (outline.getBlue(), 200);
    EXPECT_GT (outline.getGreen(), 150);
    EXPECT_LT (outline.getRed(), 60);
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0); // outside the rounded corner
    const auto fill = image.getPixelAt (48, 15);
    EXPECT_NEAR (fill.getAlpha(), 0x47, 2);

    juce::Image off (juce::Image::ARGB, 96, 31, true);
    {
        juce::Graphics g (off);
        drawToggleVisual (g, { 0.0f, 0.0f, 96.0f, 31.0f }, {}, 10.0f, 15.5f, false);
    }
    // Every pixel of the off image must stay fully transparent.
    for (int y = 0; y < 31; ++y)
        for (int x = 0; x < 96; ++x)
            ASSERT_EQ (off.getPixelAt (x, y).getAlpha(), 0) << "an empty, off toggle draws nothing";
}

TEST (RoundButton, RoundedCornersDoNotTakeClicks)
{
    ZQ2RoundButton learn;
    learn.setSize (120, 32);
    // (11, 0) on the top edge and (4, 4) just inside a corner are hits; (1, 1) and (118, 30), deep
    // in the corners, are not.
    EXPECT_TRUE (learn.hitTest (60, 16));
    EXPECT_TRUE (learn.hitTest (11, 0));
    EXPECT_FALSE (learn.hitTest (1, 1));
    EXPECT_FALSE (learn.hitTest (118, 30));
    EXPECT_TRUE (learn.hitTest (4, 4));
}

//==============================================================================
TEST (TrackMenu, FourGroupsWithBassThenKickAndTheCurrentOneTicked)
{
    // Each group's sub-menu holds Bass with code 2g and Kick with code 2g - 1, so code 5 is group
    // 3's Kick. Only the item whose code equals the argument is ticked.
    const auto menu = ZQ2TrackButton::buildMenu (5); // group 3, Kick
    juce::PopupMenu::MenuItemIterator groups (menu);
    int g = 0;
    while (groups.next())
    {
        ++g;
        const auto& group = groups.getItem();
        EXPECT_EQ (group.text, "Group " + juce::String (g));
        EXPECT_TRUE (group.isEnabled);
        ASSERT_NE (group.subMenu, nullptr);

        juce::PopupMenu::MenuItemIterator roles (*group.subMenu);
        ASSERT_TRUE (roles.next());
        EXPECT_EQ (roles.getItem().text, "Bass");
        EXPECT_EQ (roles.getItem().itemID, 2 * g);
        EXPECT_EQ (roles.getItem().isTicked, 2 * g == 5);
        ASSERT_TRUE (roles.next());
        EXPECT_EQ (roles.getItem().text, "Kick");
        EXPECT_EQ (roles.getItem().itemID, 2 * g - 1);
        EXPECT_EQ (roles.getItem().isTicked, 2 * g - 1 == 5);
        EXPECT_FALSE (roles.next());
    }
    // Exactly four groups, so the codes run from 1 to 8.
    EXPECT_EQ (g, 4);

    // Nothing ticked without a current selection.
    const auto unticked = ZQ2TrackButton::buildMenu (0);
    // With true, the iterator walks into the sub-menus, so every role item is checked; code 0
    // matches none of them.
    juce::PopupMenu::MenuItemIterator all (unticked, true);
    while (all.next())
        EXPECT_FALSE (all.getItem().isTicked);
}

// getIndex reports 4, marking Group 2's Bass as current. The loop chooses that same item (code 4)
// and then Group 3's Kick (code 5). onSelect must get each code, even one equal to the current
// selection.
TEST (TrackMenu, ChoosingThroughTheMenuCallsOnSelectWithTheCode)
{
    PremiumLookAndFeel look;
    juce::Component panel;
    panel.setLookAndFeel (&look);
    panel.setSize (300, 260);
    ZQ2TrackButton button;
    panel.addAndMakeVisible (button);
    button.setBounds (20, 10, 120, 24);
    DesktopWindow window (panel, 300, 260);
    Mouse mouse (window);

    std::vector<int> chosen;
    button.getIndex = [] { return 4; };
    button.onSelect = [&chosen] (int code) { chosen.push_back (code); };

    // Group 2 is ticked as Bass; choose its Bass again, then Group 3 Kick.
    for (auto [groupIndex, roleIndex, expected] : { std::tuple { 1, 0, 4 }, std::tuple { 2, 1, 5 } })
    {
        mouse.wait (1000);
        // (60, 20) lies inside the button at (20, 10, 120, 24).
        mouse.click ({ 60.0f, 20.0f });
        pump (100);
        auto menus = openMenuWindows();
        ASSERT_EQ (menus.size(), 1);
        // The menu must draw with the panel's look, not the default one.
        EXPECT_EQ (&menus[0]->getLookAndFeel(), &look);
        auto groupItems = menuItems (*menus[0]);
        ASSERT_EQ (groupItems.size(), 4);

        // Hovering a group opens its sub-menu.
        Mouse menuMouse (*menus[0]);
        // The hover point is the group item's centre, converted into the menu window's
        // coordinates, which is the space menuMouse works in.
        menuMouse.hover (
            menus[0]
                ->getLocalPoint (groupItems[groupIndex], groupItems[groupIndex]->getLocalBounds().getCentre())
                .toFloat());
        // Waits for the sub-menu to open on hover. The test then expects two menu windows, with
        // the sub-menu first in the list.
        pump (400);
        menus = openMenuWindows();
        ASSERT_EQ (menus.size(), 2);
        auto roleItems = menuItems (*menus[0]);
        ASSERT_EQ (roleItems.size(), 2);
        clickMenuItem (*menus[0], *roleItems[roleIndex]);
        pump (60);
        ASSERT_FALSE (chosen.empty());
        EXPECT_EQ (chosen.back(), expected);
    }

    // Dismissed, or after the button is gone: nothing.
    chosen.clear();
    mouse.wait (1000);
    mouse.click ({ 60.0f, 20.0f });
    pump (100);
    button.setVisible (false);
    juce::PopupMenu::dismissAllActiveMenus();
    pump (60);
    EXPECT_TRUE (chosen.empty());
    // Clears the panel's pointer to look before the locals are destroyed.
    panel.setLookAndFeel (nullptr);
}

//==============================================================================
TEST (HeaderIcon, ColoursPerState)
{
    // ringColour and glyphColour are pinned to exact ARGB values per pair of flags. With the
    // second flag true, ringColour gives one colour whatever the first flag, and glyphColour
    // (false, true) gives that same colour.
    EXPECT_EQ (ZQ2HeaderIconButton::ringColour (false, false).getARGB(), 0x8ca5a3a8u);
    EXPECT_EQ (ZQ2HeaderIconButton::ringColour (true, false).getARGB(), 0xe68fe9ffu);
    EXPECT_EQ (ZQ2HeaderIconButton::ringColour (true, true).getARGB(), 0xff00d4ffu);
    EXPECT_EQ (ZQ2HeaderIconButton::ringColour (false, true).getARGB(), 0xff00d4ffu);
    EXPECT_EQ (ZQ2HeaderIconButton::glyphColour (false, false).getARGB(), 0xbfa5a3a8u);
    EXPECT_EQ (ZQ2HeaderIconButton::glyphColour (true, false).getARGB(), 0xff8fe9ffu);
    EXPECT_EQ (ZQ2HeaderIconButton::glyphColour (false, true).getARGB(), 0xff00d4ffu);

    // A 16 px button: the disc takes clicks, the corners do not.
    ZQ2HelpButton help;
    // On a 16 x 16 button, (8, 0) on the top edge is a hit, while the corners (0, 0) and (15, 15)
    // are not.
    help.setSize (16, 16);
    EXPECT_TRUE (help.hitTest (8, 8));
    EXPECT_TRUE (help.hitTest (8, 0));
    EXPECT_FALSE (help.hitTest (0, 0));
    EXPECT_FALSE (help.hitTest (15, 15));

    // The ring is drawn at (1, 1) with diameter 14: the left edge at x = 1.
    juce::Image image (juce::Image::ARGB, 16, 16, true);
    {
        juce::Graphics g (image);
        help.paintButton (g, false, true);
    }
    // (1, 8) lies on the ring's left edge at mid height, and the corner (0, 0) outside the ring
    // stays transparent.
    EXPECT_GT (image.getPixelAt (1, 8).getAlpha(), 100);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
}

//==============================================================================
namespace
{
// Renders the look's rotary drawing for a plain juce::Slider of the given size at a position from
// 0 to 1. It uses the slider's default rotary angles, 1.2π to 2.8π, which the angles in the
// drawing test match.
juce::Image drawKnob (int size, double position)
{
    PremiumLookAndFeel look;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setSize (size, size);
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    const auto params = slider.getRotaryParameters();
    look.drawRotarySlider (g,
                           0,
                           0,
                           size,
                           size,
                           (float) position,
                           params.startAngleRadians,
                           params.endAngleRadians,
                           slider);
    return image;
}

// Colour classifiers by channel thresholds. Each also requires alpha above 150, so faint
// antialiased edge pixels do not count.
bool isCyan (juce::Colour c) { return c.getAlpha() > 150 && c.getBlue() > 180 && c.getRed() < 80; }
bool isTrackGrey (juce::Colour c)
{
    // Grey means red within 16 of 0x3d and blue within 16 of 0x43; green is not checked.
    return c.getAlpha() > 150 && std::abs (c.getRed() - 0x3d) < 16 && std::abs (c.getBlue() - 0x43) < 16;
}
bool isPointer (juce::Colour c) { return c.getAlpha() > 150 && c.getRed() > 180 && c.getGreen() > 180; }
} // namespace

TEST (KnobDrawing, ArcEndsAndPointerDot)
{
    constexpr float pi = juce::MathConstants<float>::pi;
    struct Case
    {
        int size;
        float radius, thickness, dot;
    };
    for (const auto& c :
         { Case { 64, 30.0f, 2.4f, 2.6f }, Case { 100, 48.0f, 3.0f, 3.4f }, Case { 73, 34.0f, 3.0f, 3.4f } })
    {
        SCOPED_TRACE (c.size);
        // knobGeometry is pinned for sizes 64, 100 and an odd 73, whose radius comes out as 34.
        const auto g = PremiumLookAndFeel::knobGeometry (c.size, c.size);
        EXPECT_EQ (g.radius, c.radius);
        EXPECT_EQ (g.thickness, c.thickness);
        EXPECT_EQ (g.dotRadius, c.dot);
    }

    // Converts an angle, measured clockwise from straight up, into the pixel at that radius from
    // the image centre, flooring to whole pixels. For size 64, radius 30 and angle 2π, this lands
    // near (32, 2), the top of the arc.
    auto at = [] (int size, float radius, float angle)
    {
        const float centre = (float) size * 0.5f;
        return juce::Point<int> ((int) std::floor (centre + std::sin (angle) * radius),
                                 (int) std::floor (centre - std::cos (angle) * radius));
    };

    // Position 0: grey track all round, pointer at the start angle.
    auto zero = drawKnob (64, 0.0);
    // 0.05 rad short of the end angle, so the sample lies on the last stretch of the track.
    const auto endPoint = at (64, 30.0f, 2.8f * pi - 0.05f);
    EXPECT_TRUE (isTrackGrey (zero.getPixelAt (endPoint.x, endPoint.y)));
    // The pointer dot sits at 0.66 of the radius along the current angle, which for position 0 is
    // the start angle 1.2π.
    const auto dot0 = at (64, 0.66f * 30.0f, 1.2f * pi);
    EXPECT_TRUE (isPointer (zero.getPixelAt (dot0.x, dot0.y)));

    // Position 1: the value arc covers the whole track, pointer at the end.
    auto one = drawKnob (64, 1.0);
    EXPECT_TRUE (isCyan (one.getPixelAt (endPoint.x, endPoint.y)));
    // 2π points straight up, the middle of the sweep from 1.2π to 2.8π.
    const auto mid = at (64, 30.0f, 2.0f * pi);
    EXPECT_TRUE (isCyan (one.getPixelAt (mid.x, mid.y)));
    const auto dot1 = at (64, 0.66f * 30.0f, 2.8f * pi);
    EXPECT_TRUE (isPointer (one.getPixelAt (dot1.x, dot1.y)));

    // Nothing at the centre: no knob body.
    EXPECT_EQ (one.getPixelAt (32, 32).getAlpha(), 0);
}

TEST (MenuDrawing, TickedItemShowsADotAndNarrowItemsNoText)
{
    PremiumLookAndFeel look;
    juce::Image image (juce::Image::ARGB, 160, 24, true);
    {
        juce::Graphics g (image);
        // The flags after the bounds follow JUCE's order: not a separator, active, highlighted,
        // ticked, no sub-menu.
        look.drawPopupMenuItem (g, { 0, 0, 160, 24 }, false, true, true, true, false, "Bass", {}, nullptr, nullptr);
    }
    // r = (4, 2, 152, 20), cy = 12: the dot is centred at (11.5, 12).
    EXPECT_TRUE (isCyan (image.getPixelAt (11, 12)));
    const auto highlight = image.getPixelAt (100, 4);
    // The highlight fill is pinned exactly at a point inside the item's inset rectangle.
    EXPECT_EQ (highlight.getARGB(), 0xff0e4f5eu);

    // Narrower than 32 px inside: highlight and dot, but no text.
    juce::Image narrow (juce::Image::ARGB, 36, 24, true);
    {
        juce::Graphics g (narrow);
        look.drawPopupMenuItem (g, { 0, 0, 36, 24 }, false, true, false, true, false, "Bass", {}, nullptr, nullptr);
    }
    // At only 36 px wide, the dot at (11, 12) still draws, while every pixel from x = 18 to the
    // right edge must stay transparent.
    EXPECT_TRUE (isCyan (narrow.getPixelAt (11, 12)));
    for (int x = 18; x < 36; ++x)
        for (int y = 0; y < 24; ++y)
            ASSERT_EQ (narrow.getPixelAt (x, y).getAlpha(), 0);
}

TEST (Tooltip, PlacementAroundThePointer)
{
    PremiumLookAndFeel look;
    const juce::Rectangle<int> parent (0, 0, 982, 520);

    // Worked numbers: a pointer at (100, 100) puts the tooltip's top-left at (124, 106), 24 px
    // right and 6 px down. Near the bottom-right, at (900, 400), it ends 12 px left of and 6 px
    // above the pointer instead.
    const auto leftTop = look.getTooltipBounds ("Pivot", { 100, 100 }, parent);
    EXPECT_EQ (leftTop.getX(), 124);
    EXPECT_EQ (leftTop.getY(), 106);

    const auto rightBottom = look.getTooltipBounds ("Pivot", { 900, 400 }, parent);
    EXPECT_EQ (rightBottom.getRight(), 900 - 12);
    EXPECT_EQ (rightBottom.getBottom(), 400 - 6);
    // The height is the 12 px regular font's height rounded up, plus 10.
    EXPECT_EQ (rightBottom.getHeight(), (int) std::ceil (makeRegularFont (12.0f).getHeight()) + 10);

    // Wider than the parent: cut to its width, at its left edge.
    const auto wide =
        look.getTooltipBounds (juce::String::repeatedString ("wide ", 40), { 100, 100 }, { 0, 0, 200, 100 });
    // Text wider than a 200 px parent is cut to 200 px and placed at x = 0.
    EXPECT_EQ (wide.getX(), 0);
    EXPECT_EQ (wide.getWidth(), 200);
}

TEST (Fonts, InterAtTheRequestedHeight)
{
    // Checks the regular font's typeface name and the exact requested heights. Bold measures wider
    // than regular at the same height, and fonts of different sizes share one typeface object.
    const auto regular = makeRegularFont (13.0f);
    const auto bold = makeBoldFont (10.92f);
    EXPECT_EQ (regular.getTypefaceName(), "Inter 18pt");
    EXPECT_FLOAT_EQ (regular.getHeight(), 13.0f);
    EXPECT_FLOAT_EQ (bold.getHeight(), 10.92f);
    EXPECT_GT (bold.getStringWidthFloat ("SIDE CHAIN"), makeRegularFont (10.92f).getStringWidthFloat ("SIDE CHAIN"));

    // Parsed once: every font shares one typeface.
    EXPECT_EQ (makeRegularFont (20.0f).getTypefacePtr().get(), regular.getTypefacePtr().get());
}

TEST (Fonts, PairsAreKerned)
{
    // "Ty" and "Va" sit closer than their letters apart; "HH" does not.
    for (const auto& font : { makeRegularFont (20.0f), makeBoldFont (20.0f) })
    {
        // Sums the widths of the pair's two letters measured alone, which is the width with no
        // pair adjustment.
        auto apart = [&font] (const char* pair)
        {
            return font.getStringWidthFloat (juce::String::charToString ((juce::juce_wchar) pair[0]))
                   + font.getStringWidthFloat (juce::String::charToString ((juce::juce_wchar) pair[1]));
        };
        // Each kerned pair must be more than half a pixel narrower than its letters apart, while
        // "HH" must match within 0.01.
        for (const char* pair : { "Ty", "Va", "AV", "To", "LT" })
            EXPECT_LT (font.getStringWidthFloat (pair), apart (pair) - 0.5f) << pair;
        EXPECT_NEAR (font.getStringWidthFloat ("HH"), apart ("HH"), 0.01f);
    }
}

// The knob is at (66, 400, 64, 64) with centre x 98, so a 90 px label centred under it starts at x
// = 53. With 0 it sits 6 px below the knob's bottom (464 + 6 = 470). Given 469, the numbers fit
// its 16 px height centred on that y (469 - 8 = 461).
TEST (KnobLabelStrip, SitsUnderItsKnobAndKeepsItsPlaceWhenTheKnobGoes)
{
    juce::Component editor;
    auto knob = std::make_unique<ZQ2Slider>();
    editor.addAndMakeVisible (*knob);
    knob->setBounds (66, 400, 64, 64);

    KnobLabel below (*knob, 0, "Pivot");
    below.updateBounds();
    EXPECT_EQ (below.getBounds(), juce::Rectangle<int> (53, 470, 90, 16));

    KnobLabel fixed (*knob, 469, "Pivot");
    fixed.updateBounds();
    EXPECT_EQ (fixed.getBounds(), juce::Rectangle<int> (53, 461, 90, 16));
    EXPECT_EQ (fixed.getTooltip(), "Pivot");

    // The knob is destroyed; updateBounds must then leave the label exactly where it was.
    knob.reset();
    fixed.updateBounds();
    EXPECT_EQ (fixed.getBounds(), juce::Rectangle<int> (53, 461, 90, 16));
}

//==============================================================================
TEST (DialogLook, ButtonColoursPerState)
{
    using L = ZQ2DialogLookAndFeel;
    const juce::Colour black (0xff000000), white (0xffffffff);
    // Hovering and pressing lighten the base colour, pressing more than hovering. White cannot go
    // lighter, and with neither flag set the base comes back unchanged.
    EXPECT_EQ (L::buttonFill (black, false, true, true).getARGB(), 0xff333333u); // pressed: 51
    EXPECT_EQ (L::buttonFill (black, true, false, true).getARGB(), 0xff1b1b1bu); // hovered: 27
    EXPECT_EQ (L::buttonFill (white, true, true, true).getARGB(), 0xffffffffu);
    EXPECT_EQ (L::buttonFill (black, false, false, true).getARGB(), 0xff000000u);

    // Disabled: desaturated and darker, whatever the hover or press.
    const juce::Colour teal (0xff0e4f5e);
    // For either hover state, the disabled fill has less saturation than teal and less brightness
    // than the enabled fill with the same hover.
    for (bool hovered : { false, true })
    {
        const auto c = L::buttonFill (teal, hovered, false, false);
        EXPECT_LT (c.getSaturation(), teal.getSaturation());
        EXPECT_LT (c.getBrightness(), L::buttonFill (teal, hovered, false, true).getBrightness());
    }
}

TEST (DialogLook, CaptionHeightsAndDialogColours)
{
    ZQ2DialogLookAndFeel look;
    juce::TextButton button;
    // The numbers fit a caption of 0.42 of the button height, capped at 13: 30 px give 12.6, while
    // 31 px (13.02) and 60 px give 13.
    EXPECT_NEAR (look.getTextButtonFont (button, 30).getHeight(), 12.6f, 1e-4f);
    EXPECT_EQ (look.getTextButtonFont (button, 31).getHeight(), 13.0f);
    EXPECT_EQ (look.getTextButtonFont (button, 60).getHeight(), 13.0f);

    // The base puts its look on itself and every child, and takes focus.
    struct Dialog : ZQ2DialogBase
    {
        juce::ComboBox box;
        // The box is added in the derived constructor, after the base's has run, and must still
        // report the dialog look.
        Dialog() { addAndMakeVisible (box); }
    } dialog;
    EXPECT_NE (dynamic_cast<ZQ2DialogLookAndFeel*> (&dialog.box.getLookAndFeel()), nullptr);
    // Exact colours are pinned: the combo background as the box sees it, and the menu highlight as
    // the dialog sees it.
    EXPECT_EQ (dialog.box.findColour (juce::ComboBox::backgroundColourId).getARGB(), 0xff101216u);
    EXPECT_EQ (dialog.findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0xff0e4f5eu);
    EXPECT_TRUE (dialog.getWantsKeyboardFocus());

    // The card on its veil.
    juce::Image image (juce::Image::ARGB, 200, 100, true);
    {
        juce::Graphics g (image);
        // Draws the card at (50, 20, 100, 60) on a 200 x 100 image. (10, 10), outside the card,
        // gets the veil colour, and (100, 50), inside, gets the card fill; both are checked
        // exactly.
        ZQ2DialogBase::drawDialogCard (g, { 50, 20, 100, 60 });
    }
    EXPECT_EQ (image.getPixelAt (10, 10).getARGB(), 0xcc000000u);
    EXPECT_EQ (image.getPixelAt (100, 50).getARGB(), 0xff191a1eu);
}
