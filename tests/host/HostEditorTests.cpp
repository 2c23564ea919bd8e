// The built bundles' editor inside a host: opened through JUCE's VST3 and
// LV2 hosting in a real top-level window (the plug-in's window embedded in
// it, as on a Linux desktop), driven with real X input events.

#include "../AllocationCounter.h"
#include "HostHelpers.h"
#include "StateBlocks.h"
#include "UiDriver.h" // tools/common
#include "core/RunLoopWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace zq2hosttest;

namespace
{
/** What the host hears from the plug-in's controller (on any thread). */
struct HostListener : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        changed.insert (index);
        auto [it, inserted] = highest.emplace (index, value);
        if (! inserted)
            it->second = std::max (it->second, value);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++stateChanges;
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        begun.insert (index);
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        ended.insert (index);
    }

    void clear()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        changed.clear();
        begun.clear();
        ended.clear();
        highest.clear();
    }

    std::mutex mutex;
    std::atomic<int> stateChanges { 0 }; // "modified, save me" (VST3: setDirty)
    std::set<int> changed, begun, ended;
    std::map<int, float> highest; // the largest value reported for each
};

/** Runs `body` on a thread of its own, as a host's audio thread, while this
    thread runs the message loop (the plug-in's and the host's UI work). */
template <typename Body>
void onAudioThread (Body&& body)
{
    std::atomic<bool> done { false };
    std::thread audio (
        [&]
        {
            body();
            done = true;
        });
    while (! done)
        zq2ui::pump (10);
    audio.join();
    zq2ui::pump (50);
}

/** The parameters a host automates (Learn, Role and Group are not for
    automation). */
juce::Array<juce::AudioProcessorParameter*> automatedParameters (juce::AudioPluginInstance& instance)
{
    juce::Array<juce::AudioProcessorParameter*> result;
    for (auto* p : ownParameters (instance))
        if (! juce::StringArray { "Learn", "Role", "Group" }.contains (p->getName (100)))
            result.add (p);
    return result;
}

/** A parameter's value as the plug-in itself holds it (from its saved block),
    in its own units. */
float pluginValue (Format format, juce::AudioPluginInstance& instance, const std::string& id)
{
    const auto values = parameterValuesIn (pluginBlock (format, instance));
    const auto it = values.find (id);
    EXPECT_NE (it, values.end()) << id;
    return it != values.end() ? std::stof (it->second) : std::numeric_limits<float>::quiet_NaN();
}

/** The X server seen as a user: pointer, buttons, keys and the screen. */
class XUser
{
public:
    XUser() : display (XOpenDisplay (nullptr)) {}
    ~XUser()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool ok() const
    {
        int event, error, major, minor;
        return display != nullptr && XTestQueryExtension (display, &event, &error, &major, &minor);
    }

    void moveTo (juce::Point<int> p)
    {
        XTestFakeMotionEvent (display, -1, p.x, p.y, CurrentTime);
        flush();
    }

    void button (bool down)
    {
        XTestFakeButtonEvent (display, 1, down ? True : False, CurrentTime);
        flush();
    }

    /** One notch of the mouse wheel, away from the user. */
    void wheelUp()
    {
        XTestFakeButtonEvent (display, 4, True, CurrentTime);
        XTestFakeButtonEvent (display, 4, False, CurrentTime);
        flush();
    }

    void rightClick()
    {
        XTestFakeButtonEvent (display, 3, True, CurrentTime);
        XTestFakeButtonEvent (display, 3, False, CurrentTime);
        flush();
    }

    void click (juce::Point<int> p)
    {
        moveTo (p);
        button (true);
        button (false);
    }

    /** Whether a window manager runs on the display (as on every desktop). */
    bool hasWindowManager() const
    {
        const auto check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", True);
        if (check == 0)
            return false;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty (display,
                                               DefaultRootWindow (display),
                                               check,
                                               0,
                                               1,
                                               False,
                                               XA_WINDOW,
                                               &type,
                                               &format,
                                               &count,
                                               &after,
                                               &data)
                               == Success
                           && count == 1;
        if (data != nullptr)
            XFree (data);
        return found;
    }

    void key (KeySym symbol)
    {
        const auto code = XKeysymToKeycode (display, symbol);
        XTestFakeKeyEvent (display, code, True, CurrentTime);
        XTestFakeKeyEvent (display, code, False, CurrentTime);
        flush();
    }

    /** What is on the screen in an area, as the user sees it. */
    juce::Image grab (juce::Rectangle<int> area)
    {
        juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
        auto* x = XGetImage (display,
                             DefaultRootWindow (display),
                             area.getX(),
                             area.getY(),
                             (unsigned) area.getWidth(),
                             (unsigned) area.getHeight(),
                             AllPlanes,
                             ZPixmap);
        if (x == nullptr)
            return {};
        for (int py = 0; py < area.getHeight(); ++py)
            for (int px = 0; px < area.getWidth(); ++px)
            {
                const auto pixel = XGetPixel (x, px, py);
                image.setPixelAt (px,
                                  py,
                                  juce::Colour ((juce::uint8) ((pixel >> 16) & 0xff),
                                                (juce::uint8) ((pixel >> 8) & 0xff),
                                                (juce::uint8) (pixel & 0xff)));
            }
        XDestroyImage (x);
        return image;
    }

private:
    void flush()
    {
        XSync (display, False);
        zq2ui::pump (15);
    }

    Display* display;
};

class HostedEditor : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (user.ok()) << "needs an X display with the XTEST extension";
        if (isLv2() && ! user.hasWindowManager())
            GTEST_SKIP() << "JUCE's LV2 hosting shows a plug-in's window through a top-level window of its own, "
                            "which only a window manager maps: the LV2 editor runs in the window-manager run";
        juce::PluginDescription description;
        juce::String error;
        plugin = loadFormat (GetParam(), description, error);
        ASSERT_NE (plugin, nullptr) << error;
        plugin->setPlayConfigDetails (2, 2, 48000.0, 512);
        plugin->prepareToPlay (48000.0, 512);
        plugin->addListener (&host);
    }

    void TearDown() override
    {
        closeEditor();
        if (plugin != nullptr)
        {
            plugin->removeListener (&host);
            plugin->releaseResources();
        }
    }

    /** Opens the plug-in's editor in a top-level window at (40, 40). */
    juce::AudioProcessorEditor* openEditor()
    {
        editor.reset (plugin->createEditorIfNeeded());
        if (editor == nullptr)
            return nullptr;
        window = std::make_unique<zq2ui::DesktopWindow> (*editor, editor->getWidth(), editor->getHeight());
        zq2ui::pump (600);
        return editor.get();
    }

    /** The view is closed before the window that holds it goes, as hosts
        do: the plug-in's embedded window dies with its parent. */
    void closeEditor()
    {
        if (editor != nullptr)
            plugin->editorBeingDeleted (editor.get());
        editor.reset();
        zq2ui::pump (50);
        window.reset();
        zq2ui::pump (50);
    }

    /** A point of the plug-in window's 982 x 520 layout in screen
        coordinates, at whatever zoom the window opened (an earlier test's
        host resize is remembered as the user's choice). */
    juce::Point<int> screen (int x, int y) const
    {
        const auto zoom = (float) editor->getWidth() / 982.0f;
        return editor->localPointToGlobal (juce::Point<float> ((float) x, (float) y) * zoom).roundToInt();
    }

    juce::AudioProcessorParameter& parameter (const char* name) { return param (*plugin, name); }

    /** A second instance of the same format, prepared, given the state the
        plug-in saves now (as a host reopening the session). */
    std::unique_ptr<juce::AudioPluginInstance> reloadedCopy()
    {
        juce::MemoryBlock saved;
        plugin->getStateInformation (saved);
        juce::PluginDescription description;
        juce::String error;
        auto other = loadFormat (GetParam(), description, error);
        EXPECT_NE (other, nullptr) << error;
        if (other != nullptr)
        {
            other->setPlayConfigDetails (2, 2, 48000.0, 512);
            other->prepareToPlay (48000.0, 512);
            other->setStateInformation (saved.getData(), (int) saved.getSize());
        }
        return other;
    }

    bool isLv2() const { return GetParam() == Format::lv2; }

    /** The host sizes its window by the view; the view and the plug-in's own
        X window inside the host's then both have the given size, so the
        host shows all of the view and nothing else. */
    void expectViewAndEmbeddedWindowOfSize (int width, int height)
    {
        window->setSize (editor->getWidth(), editor->getHeight());
        zq2ui::pump (600);
        EXPECT_EQ (editor->getWidth(), width);
        EXPECT_EQ (editor->getHeight(), height);
        const auto embedded = embeddedWindowSize();
        EXPECT_EQ (embedded.getWidth(), width);
        EXPECT_EQ (embedded.getHeight(), height);
    }

    /** The size of the largest X window inside the host's window: the
        plug-in's own, which should show all of the view and nothing else. */
    juce::Rectangle<int> embeddedWindowSize() const
    {
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return {};
        auto hostWindow = (Window) (juce::pointer_sized_uint) window->getPeer()->getNativeHandle();
        std::vector<Window> pending { hostWindow };
        juce::Rectangle<int> largestChild;
        while (! pending.empty())
        {
            const auto w = pending.back();
            pending.pop_back();
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (XQueryTree (display, w, &root, &parent, &children, &count) == 0)
                continue;
            for (unsigned int i = 0; i < count; ++i)
            {
                XWindowAttributes a {};
                if (XGetWindowAttributes (display, children[i], &a) != 0
                    && a.width * a.height > largestChild.getWidth() * largestChild.getHeight())
                    largestChild = { a.x, a.y, a.width, a.height };
                pending.push_back (children[i]);
            }
            if (children != nullptr)
                XFree (children);
        }
        XCloseDisplay (display);
        return largestChild;
    }

    XUser user;
    HostListener host;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<zq2ui::DesktopWindow> window;
};
/** The bright pixels of the product title's letters in an area of a screenshot. */
int titlePixels (const juce::Image& shot, juce::Rectangle<int> area)
{
    int bright = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            bright += shot.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;
    return bright;
}

std::string testName (const ::testing::TestParamInfo<Format>& info) { return nameOf (info.param).toStdString(); }
} // namespace

INSTANTIATE_TEST_SUITE_P (Formats, HostedEditor, ::testing::Values (Format::vst3, Format::lv2), testName);

TEST_P (HostedEditor, OpensAtItsSizeAndPaintsItsArtwork)
{
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round == 0 ? "first opening" : "reopened");
        ASSERT_NE (openEditor(), nullptr);
        EXPECT_EQ (editor->getWidth(), 982);
        EXPECT_EQ (editor->getHeight(), 520);

        // What is on the screen is the plug-in's own drawing: the dark frame,
        // the lighter header band and the display recess, not one flat colour.
        const auto shot = user.grab (editor->getScreenBounds());
        ASSERT_TRUE (shot.isValid());
        const auto header = shot.getPixelAt (490, 64);
        const auto recess = shot.getPixelAt (300, 200);
        const auto panel = shot.getPixelAt (300, 330);
        EXPECT_GT (header.getBrightness(), recess.getBrightness());
        EXPECT_NE (panel, recess);
        EXPECT_GT (titlePixels (shot, { 440, 14, 100, 32 }), 40) << "the product title";

        // The picture a user would see, kept beside the test for review.
        if (round == 0)
        {
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (isLv2() ? "hosted-editor-lv2.png"
                                                                                             : "hosted-editor.png");
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (shot, out);
        }

        closeEditor();
    }
}

// In LV2 the value reaches the host through the parameter's control port
// and the gesture as a touch of that port.
TEST_P (HostedEditor, DraggingAKnobReachesTheHostAsAGesture)
{
    ASSERT_NE (openEditor(), nullptr);
    const int gravity = parameter ("Gravity").getParameterIndex();
    const float before = parameter ("Gravity").getValue();

    // Press on the gravity knob, drag up 60 px, release.
    const auto centre = screen (316, 403);
    user.moveTo (centre);
    user.button (true);
    for (int dy = 5; dy <= 60; dy += 5)
        user.moveTo (centre - juce::Point<int> (0, dy));
    user.button (false);
    zq2ui::pump (200);
    settle (*plugin); // an LV2 host takes port writes in its audio blocks

    EXPECT_GT (parameter ("Gravity").getValue(), before + 0.15f);
    EXPECT_EQ (host.begun.count (gravity), 1u);
    EXPECT_EQ (host.changed.count (gravity), 1u);
    EXPECT_EQ (host.ended.count (gravity), 1u);
}

TEST_P (HostedEditor, TheTypedValueBubbleTakesKeysInTheEmbeddedWindow)
{
    ASSERT_NE (openEditor(), nullptr);
    const int ratio = parameter ("Ratio").getParameterIndex();

    // Double-click the ratio knob, type 7 and Return, as a user would.
    const auto knob = screen (613, 426);
    user.click (knob);
    user.click (knob);
    zq2ui::pump (300);
    user.key (XK_7);
    user.key (XK_Return);
    zq2ui::pump (300);
    settle (*plugin);

    EXPECT_EQ (parameter ("Ratio").getCurrentValueAsText(), isLv2() ? "7" : "7.00");
    EXPECT_EQ (host.changed.count (ratio), 1u);
}

TEST_P (HostedEditor, TabFromTheEmbeddedWindowReachesTheKnobsButAClickLeavesTheKeysToTheHost)
{
    ASSERT_NE (openEditor(), nullptr);
    const int gravity = parameter ("Gravity").getParameterIndex();
    const float before = parameter ("Gravity").getValue();

    // A click on the knob gives it no keys: Up afterwards is not the knob's.
    user.click (screen (316, 403));
    zq2ui::pump (300);
    user.key (XK_Up);
    zq2ui::pump (200);
    settle (*plugin);
    EXPECT_EQ (parameter ("Gravity").getValue(), before);
    EXPECT_EQ (host.changed.count (gravity), 0u);

    // Tab through the header (help, settings, track), Auto-Gain, Output and
    // Learn to Gravity; Up raises it by 1 % of its range, as one gesture the
    // host sees.
    for (int i = 0; i < 7; ++i)
        user.key (XK_Tab);
    user.key (XK_Up);
    zq2ui::pump (300);
    settle (*plugin);
    // A busy X server takes its time; an LV2 value arrives in the next run.
    for (int i = 0; i < 30 && (host.changed.count (gravity) == 0 || host.ended.count (gravity) == 0); ++i)
        settle (*plugin);
    EXPECT_NEAR (parameter ("Gravity").getValue(), before + 0.01f, 1e-4f);
    EXPECT_EQ (host.begun.count (gravity), 1u);
    EXPECT_EQ (host.changed.count (gravity), 1u);
    EXPECT_EQ (host.ended.count (gravity), 1u);

    // Escape hands the keys back: Up is the host's again.
    user.key (XK_Escape);
    user.key (XK_Up);
    zq2ui::pump (300);
    settle (*plugin);
    EXPECT_EQ (host.changed.count (gravity), 1u);
}

TEST_P (HostedEditor, AKnobMenuOpensBesideTheKnobFromTheEmbeddedWindow)
{
    ASSERT_NE (openEditor(), nullptr);

    // A right-click on the pivot knob: the menu is a window of its own,
    // drawn in the plug-in's look, next to the knob on the screen.
    const auto knob = screen (98, 430);
    const auto around =
        juce::Rectangle<int> (knob.x - 220, knob.y - 160, 440, 320).getIntersection ({ 0, 0, 1280, 1024 });
    auto menuColoured = [this, around]
    {
        const auto shot = user.grab (around);
        int count = 0;
        for (int y = 0; y < shot.getHeight(); ++y)
            for (int x = 0; x < shot.getWidth(); ++x)
                count += shot.getPixelAt (x, y) == juce::Colour (0xff191a1e) ? 1 : 0;
        return count;
    };

    const int before = menuColoured();
    user.moveTo (knob);
    user.rightClick();
    zq2ui::pump (400);
    EXPECT_GT (menuColoured(), before + 3000) << "the menu's background, beside the knob";

    user.key (XK_Escape);
    zq2ui::pump (200);
}

TEST_P (HostedEditor, AClickPutsTheKeysInTheFeedbackBoxAndEscapeClosesTheDialog)
{
    ASSERT_NE (openEditor(), nullptr);
    auto brightPixels = [this] (juce::Rectangle<int> area)
    {
        const auto shot = user.grab (area);
        int count = 0;
        for (int y = 0; y < shot.getHeight(); ++y)
            for (int x = 0; x < shot.getWidth(); ++x)
                count += shot.getPixelAt (x, y).getBrightness() > 0.55f ? 1 : 0;
        return count;
    };
    const auto title = juce::Rectangle<int> (440, 14, 100, 32) + screen (0, 0);
    const int titleShown = brightPixels (title);

    // The help button opens the dialog over the window.
    user.click (screen (160, 35));
    zq2ui::pump (400);
    ASSERT_LT (brightPixels (title), titleShown / 2) << "the dialog's veil";

    // A click into the message box, then typing: the text shows in the box.
    const auto box = juce::Rectangle<int> (280, 175, 420, 40) + screen (0, 0);
    const int empty = brightPixels (box);
    user.click (screen (491, 220));
    zq2ui::pump (300);
    for (auto key : { XK_h, XK_e, XK_l, XK_l, XK_o, XK_space, XK_b, XK_a, XK_s, XK_s })
        user.key (key);
    zq2ui::pump (300);
    EXPECT_GT (brightPixels (box), empty + 40) << "the typed text";

    // Escape closes the dialog, as any dialog.
    user.key (XK_Escape);
    zq2ui::pump (400);
    EXPECT_GT (brightPixels (title), titleShown * 3 / 4);
}

TEST_P (HostedEditor, AHostScaleOfTwoDoublesTheViewAndTheEmbeddedWindow)
{
    ASSERT_NE (openEditor(), nullptr);
    editor->setScaleFactor (2.0f);
    expectViewAndEmbeddedWindowOfSize (1964, 1040);
}

TEST_P (HostedEditor, OnADesktopAtTwiceTheDensityTheWindowHasTwiceThePixels)
{
    // The desktop's Xft.dpi, as the plug-in reads it.
    auto* x = XOpenDisplay (nullptr);
    ASSERT_NE (x, nullptr);
    const juce::String resources (XResourceManagerString (x) != nullptr ? XResourceManagerString (x) : "");
    XCloseDisplay (x);
    if (! resources.contains ("Xft.dpi:\t192") && ! resources.contains ("Xft.dpi: 192"))
        GTEST_SKIP() << "run with tests/with-desktop-scale.sh 192";

    // The host (which, as a plug-in host, draws at 1) gets a view of twice
    // the logical size: all of it at the screen's pixels.
    ASSERT_NE (openEditor(), nullptr);
    window->setSize (editor->getWidth(), editor->getHeight());
    zq2ui::pump (400);
    EXPECT_EQ (editor->getWidth(), 1964);
    EXPECT_EQ (editor->getHeight(), 1040);

    // What the screen shows: the product title at twice its size, and the
    // window's own bottom-right corner, not a black margin.
    const auto shot = user.grab (editor->getScreenBounds());
    ASSERT_TRUE (shot.isValid());
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (isLv2() ? "hosted-editor-lv2-200.png"
                                                                                     : "hosted-editor-200.png");
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (shot, out);
    }
    EXPECT_GT (titlePixels (shot, { 880, 28, 200, 64 }), 160) << "the product title";
    EXPECT_GT (shot.getPixelAt (1940, 1020).getBrightness(), 0.02f);
}

// The host's window resized (its corner dragged): the plug-in's view zooms
// and its embedded window follows, in both formats.
TEST_P (HostedEditor, TheHostResizingTheWindowZoomsTheView)
{
    ASSERT_NE (openEditor(), nullptr);
    editor->setSize (1473, 780);
    expectViewAndEmbeddedWindowOfSize (1473, 780);

    // What the screen shows is the whole view: the title where 150 % puts it.
    const auto shot = user.grab (editor->getScreenBounds());
    EXPECT_GT (titlePixels (shot, { 660, 21, 150, 48 }), 90) << "the product title";

    // Another shape: the view takes the whole window (asking for no other
    // size) and shows the layout centred at the largest zoom that fits, on
    // the frame's colour rather than black.
    editor->setSize (1400, 600);
    zq2ui::pump (600);
    const auto embedded = embeddedWindowSize();
    EXPECT_EQ (embedded.getWidth(), editor->getWidth());
    EXPECT_EQ (embedded.getHeight(), editor->getHeight());
    // (A host that asks the view first gets a size of its shape instead.)
    const double spareWidth = editor->getWidth() - editor->getHeight() * 982.0 / 520.0;
    const double spareHeight = editor->getHeight() - editor->getWidth() * 520.0 / 982.0;
    if (spareWidth >= 4.0 || spareHeight >= 4.0)
    {
        const auto wide = user.grab (editor->getScreenBounds());
        const auto margin =
            spareWidth >= 4.0 ? wide.getPixelAt (1, wide.getHeight() / 2) : wide.getPixelAt (wide.getWidth() / 2, 1);
        EXPECT_EQ (margin, juce::Colour (0xff101114)) << editor->getWidth() << " x " << editor->getHeight();
    }
}

//==============================================================================
// The plug-in and its host share the parameters: what either side changes
// holds, and the open window adds nothing to the host's audio thread.
namespace
{
/** Plays `blocks` blocks of the loud test signal through the plug-in. */
void play (juce::AudioPluginInstance& plugin, int blocks, int blockSize, std::function<void (int)> beforeBlock = {})
{
    const int channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    const auto signal = testSignal (blockSize * 4, true);
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        if (beforeBlock)
            beforeBlock (b);
        buffer.clear();
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, signal, ch, (b % 4) * blockSize, blockSize);
        plugin.processBlock (buffer, midi);
    }
}
} // namespace

TEST_P (HostedEditor, TheOpenWindowAddsNothingToTheAudioThreadWhileTheHostMovesEveryParameter)
{
    // The same automation with the window closed and open. The framework's
    // parameter listeners take a lock per change in both cases; a message
    // posted from the audio thread would take more (and may allocate).
    struct Counts
    {
        std::size_t allocations = 0, locks = 0, writes = 0;
    };
    // (The counter sees a posted message: a write to the queue's socket.)
    std::size_t postWrites = 0;
    std::thread (
        [&postWrites]
        {
            alloccount::arm();
            juce::MessageManager::callAsync ([] {});
            alloccount::disarm();
            postWrites = alloccount::writesWhileArmed();
        })
        .join();
    ASSERT_GT (postWrites, 0u);
    zq2ui::pump (50);

    auto automate = [this]
    {
        Counts counts;
        const auto params = automatedParameters (*plugin);
        auto& role = param (*plugin, "Role");
        onAudioThread (
            [&]
            {
                const int channels =
                    juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
                juce::AudioBuffer<float> buffer (channels, 512);
                juce::MidiBuffer midi;
                for (int b = 0; b < 68; ++b)
                {
                    for (int i = 0; i < params.size(); ++i)
                        params[i]->setValueNotifyingHost ((float) ((b * 7 + i * 3) % 20) / 19.0f);
                    // The role too, which changes the latency the host is told.
                    if (b % 10 == 5)
                        role.setValueNotifyingHost (b % 20 == 5 ? 0.0f : 1.0f);
                    buffer.clear();
                    buffer.setSample (0, 0, 0.5f);

                    // (The first blocks may settle the wrappers' caches.)
                    const bool counted = b >= 8;
                    alloccount::arm();
                    plugin->processBlock (buffer, midi);
                    if (counted)
                    {
                        counts.locks += alloccount::locksWhileArmed();
                        counts.writes += alloccount::writesWhileArmed();
                    }
                    const auto allocations = alloccount::disarm();
                    if (counted)
                        counts.allocations += allocations;
                    juce::Thread::sleep (2); // the message loop runs meanwhile
                }
            });
        return counts;
    };

    const auto closed = automate();
    ASSERT_NE (openEditor(), nullptr);
    const auto open = automate();

    // Nothing posted (a message wakes the message thread through a write),
    // nothing allocated, and no lock of the window's: the framework's own
    // listener locks vary a little with when its wrapper flushes its caches,
    // while one message per change would add one lock each, hundreds here.
    EXPECT_EQ (closed.allocations, 0u);
    EXPECT_EQ (open.allocations, 0u);
    EXPECT_EQ (closed.writes, 0u);
    EXPECT_EQ (open.writes, 0u) << "the open window made the audio thread post a message";
    EXPECT_LE ((double) open.locks, 1.05 * (double) closed.locks) << "the open window made the audio thread lock";
    std::cout << "locks on the audio thread, closed / open: " << closed.locks << " / " << open.locks << std::endl;
}

// Host changes arrive while the window is open, at a large buffer (one run
// every 170 ms): each one holds, in the plug-in and in the host.
TEST_P (HostedEditor, HostChangesAtLargeBuffersHoldWhileTheWindowIsOpen)
{
    plugin->releaseResources();
    plugin->setRateAndBufferSizeDetails (48000.0, 8192);
    plugin->prepareToPlay (48000.0, 8192);
    ASSERT_NE (openEditor(), nullptr);

    struct Step
    {
        float gravity, ratio, hpf;
    };
    std::vector<Step> steps;
    for (int k = 0; k < 16; ++k)
        steps.push_back ({ (float) ((k * 5) % 16) / 15.0f, (float) ((k * 3) % 8) / 7.0f, (float) (k % 2) });

    for (const auto& step : steps)
    {
        onAudioThread (
            [&]
            {
                parameter ("Gravity").setValueNotifyingHost (step.gravity);
                parameter ("Ratio").setValueNotifyingHost (step.ratio);
                parameter ("HPF On").setValueNotifyingHost (step.hpf);
                play (*plugin, 1, 8192);
            });
        zq2ui::pump (40); // the host's UI traffic, between its runs

        SCOPED_TRACE (step.gravity);
        EXPECT_NEAR (pluginValue (GetParam(), *plugin, "gravity"), -50.0f + 100.0f * step.gravity, 0.01f);
        EXPECT_NEAR (pluginValue (GetParam(), *plugin, "sc_ratio"), 1.0f + 9.0f * step.ratio, 0.01f);
        EXPECT_EQ (pluginValue (GetParam(), *plugin, "hpf_on"), step.hpf);
    }

    // A few more runs: nothing comes back to undo the last change.
    onAudioThread ([&] { play (*plugin, 4, 8192); });
    EXPECT_NEAR (parameter ("Gravity").getValue(), steps.back().gravity, 0.001f);
    EXPECT_NEAR (pluginValue (GetParam(), *plugin, "gravity"), -50.0f + 100.0f * steps.back().gravity, 0.01f);
    EXPECT_EQ (pluginValue (GetParam(), *plugin, "hpf_on"), steps.back().hpf);
}

// A fast wheel spin in the window while the host runs large buffers: the
// host's late deliveries of earlier steps never pull the knob back.
TEST_P (HostedEditor, AFastWheelSpinLandsWhereItStopsInThePlugInAndTheHost)
{
    plugin->releaseResources();
    plugin->setRateAndBufferSizeDetails (48000.0, 8192);
    plugin->prepareToPlay (48000.0, 8192);
    ASSERT_NE (openEditor(), nullptr);
    const int gravity = parameter ("Gravity").getParameterIndex();

    std::atomic<bool> spinning { true };
    std::thread audio (
        [&]
        {
            while (spinning)
            {
                play (*plugin, 1, 8192);
                juce::Thread::sleep (25);
            }
        });
    // (Away and back: the window must see the pointer arrive over the knob,
    // even where the last test left it at the same place.)
    user.moveTo (screen (200, 300));
    zq2ui::pump (100);
    user.moveTo (screen (316, 403));
    zq2ui::pump (100);
    for (int step = 0; step < 12; ++step)
    {
        user.wheelUp();
        zq2ui::pump (step % 3 == 0 ? 60 : 8);
    }
    zq2ui::pump (400);
    spinning = false;
    audio.join();
    onAudioThread ([&] { play (*plugin, 3, 8192); });
    zq2ui::pump (100);

    // Up only: where it stopped is the highest value the host ever heard.
    const float hostValue = parameter ("Gravity").getValue();
    float highest = 0.0f;
    {
        const std::lock_guard<std::mutex> lock (host.mutex);
        ASSERT_EQ (host.highest.count (gravity), 1u);
        highest = host.highest[gravity];
    }
    EXPECT_GT (hostValue, 0.5f);
    EXPECT_NEAR (hostValue, highest, 1.0e-4f);
    EXPECT_NEAR (pluginValue (GetParam(), *plugin, "gravity"), -50.0f + 100.0f * hostValue, 0.01f);
}

TEST_P (HostedEditor, OpeningTheWindowIsNoEditForTheHost)
{
    apply (*plugin, { { "Gravity", 0.7f }, { "HPF On", 1.0f }, { "Ratio", 0.2f } });
    settle (*plugin);
    host.clear();

    ASSERT_NE (openEditor(), nullptr);
    settle (*plugin);
    closeEditor();
    ASSERT_NE (openEditor(), nullptr);
    settle (*plugin);

    const std::lock_guard<std::mutex> lock (host.mutex);
    juce::StringArray written;
    for (auto index : host.changed)
        written.add (plugin->getParameters()[index]->getName (100));
    EXPECT_TRUE (host.changed.empty()) << "written: " << written.joinIntoString (", ");
    EXPECT_TRUE (host.begun.empty());
}

namespace
{
/** What the host's run loop heard from the plug-in: each registration or
    removal of a descriptor, whether it came on the host's message (GUI)
    thread, and how long it took. */
struct RunLoopCalls
{
    struct Call
    {
        int fd;
        bool registered, onGuiThread;
        double ms;
    };

    RunLoopCalls()
    {
        instance = this;
        zq2::runloopwatch::watcher = &record;
    }
    ~RunLoopCalls()
    {
        zq2::runloopwatch::watcher = nullptr;
        instance = nullptr;
    }

    static void record (int fd, bool registered, std::chrono::steady_clock::duration took)
    {
        if (auto* self = instance.load())
        {
            const std::lock_guard<std::mutex> lock (self->mutex);
            self->calls.push_back ({ fd,
                                     registered,
                                     juce::MessageManager::getInstance()->isThisTheMessageThread(),
                                     std::chrono::duration<double, std::milli> (took).count() });
        }
    }

    std::mutex mutex;
    std::vector<Call> calls;
    static inline std::atomic<RunLoopCalls*> instance { nullptr };
};
} // namespace

// The plug-in registers its descriptors with the host's run loop (VST3's
// IRunLoop) while its window is open: only ever from the host's GUI thread,
// never from a thread of its own (its message thread stops and starts as the
// window opens and closes), and none of the calls waits for the plug-in.
TEST_P (HostedEditor, TheHostsRunLoopHearsFromTheGuiThreadOnlyAndNeverWaits)
{
    if (isLv2())
        GTEST_SKIP() << "an LV2 UI has no host run loop";

    RunLoopCalls loop;
    for (int round = 0; round < 3; ++round)
    {
        ASSERT_NE (openEditor(), nullptr);
        settle (*plugin);
        closeEditor();
        zq2ui::pump (300); // the plug-in's own message thread runs again
    }
    ASSERT_NE (openEditor(), nullptr);
    zq2ui::pump (300);

    const std::lock_guard<std::mutex> lock (loop.mutex);
    EXPECT_FALSE (loop.calls.empty()) << "the plug-in never used the host's run loop";
    for (const auto& call : loop.calls)
    {
        EXPECT_TRUE (call.onGuiThread) << (call.registered ? "registered" : "removed") << " fd " << call.fd
                                       << " from another thread";
        EXPECT_LT (call.ms, 250.0) << (call.registered ? "registered" : "removed") << " fd " << call.fd;
    }
    std::cout << loop.calls.size() << " run-loop calls" << std::endl;
}

// Learn runs to its end with no window open. The learned settings reach the
// host: at once through the VST3 wrapper; in LV2, where a plug-in cannot
// write its host's ports without its UI, through the UI when it next opens,
// and a saved state carries them either way, ahead of the ports' stale
// values, without starting Learn again.
TEST_P (HostedEditor, ALearnCompletedWithTheWindowClosedReachesTheHostAndTheSavedState)
{
    apply (*plugin, { { "Slope", 0.2f }, { "HPF On", 0.0f } });
    settle (*plugin);
    apply (*plugin, { { "Learn", 1.0f } });

    // Six seconds of loud bass at 48 kHz, then the plug-in's timer applies it.
    onAudioThread ([&] { play (*plugin, 570, 512); });
    for (int i = 0; i < 40 && pluginValue (GetParam(), *plugin, "learn") != 0.0f; ++i)
        zq2ui::pump (50);
    settle (*plugin);

    ASSERT_EQ (pluginValue (GetParam(), *plugin, "learn"), 0.0f) << "Learn ended";
    EXPECT_EQ (pluginValue (GetParam(), *plugin, "hpf_on"), 1.0f);
    EXPECT_NEAR (pluginValue (GetParam(), *plugin, "slope"), 1.0f, 1.0e-4f);
    EXPECT_NEAR (pluginValue (GetParam(), *plugin, "hpf_freq"), 30.0f, 1.0e-4f);

    // A saved state reloads learned, and Learn stays off.
    {
        auto other = reloadedCopy();
        ASSERT_NE (other, nullptr);
        onAudioThread ([&] { play (*other, 40, 512); });
        settle (*other);
        EXPECT_EQ (pluginValue (GetParam(), *other, "learn"), 0.0f);
        EXPECT_EQ (pluginValue (GetParam(), *other, "hpf_on"), 1.0f);
        EXPECT_NEAR (pluginValue (GetParam(), *other, "slope"), 1.0f, 1.0e-4f);
    }

    // The host's own controls: the VST3 host heard at once, the LV2 host
    // hears when the window opens.
    if (isLv2())
    {
        ASSERT_NE (openEditor(), nullptr);
    }
    settle (*plugin);
    EXPECT_EQ (parameter ("Learn").getValue(), 0.0f);
    EXPECT_EQ (parameter ("HPF On").getValue(), 1.0f);
    EXPECT_NEAR (parameter ("Slope").getValue(), (1.0f - 0.1f) / 1.9f, 1.0e-3f);

    // And what the host saves now holds the learned values on both sides.
    auto other = reloadedCopy();
    ASSERT_NE (other, nullptr);
    onAudioThread ([&] { play (*other, 40, 512); });
    settle (*other);
    EXPECT_EQ (param (*other, "HPF On").getValue(), 1.0f);
    EXPECT_EQ (pluginValue (GetParam(), *other, "hpf_on"), 1.0f);
    EXPECT_EQ (pluginValue (GetParam(), *other, "learn"), 0.0f);
}

// Role and Group are no host parameters: a change in the window's track
// selector must still reach the host as a modified session, and be in the
// state it saves. Chosen as a user does: a click on the selector, then the
// menu by keys (Group 1, its second entry: Kick).
TEST_P (HostedEditor, AChangeOfTrackInTheWindowMarksTheSessionModifiedAndIsSaved)
{
    ASSERT_NE (openEditor(), nullptr);
    settle (*plugin);
    ASSERT_EQ (pluginValue (GetParam(), *plugin, "role"), 1.0f) << "a Bass";
    host.stateChanges = 0;

    user.click (screen (906, 39));
    zq2ui::pump (400);
    for (auto key : { XK_Down, XK_Right, XK_Down, XK_Return })
    {
        user.key (key);
        zq2ui::pump (150);
    }
    settle (*plugin);

    EXPECT_EQ (pluginValue (GetParam(), *plugin, "role"), 0.0f) << "the window chose Group 1, Kick";
    EXPECT_EQ (pluginValue (GetParam(), *plugin, "group"), 1.0f);
    EXPECT_GE (host.stateChanges.load(), 1) << "the host heard the session is modified";

    auto other = reloadedCopy();
    ASSERT_NE (other, nullptr);
    settle (*other);
    EXPECT_EQ (pluginValue (GetParam(), *other, "role"), 0.0f) << "the saved state holds the Kick";
}

// (Xlib's KeyPress event type hides the framework's class of that name.)
#undef KeyPress

namespace
{
/** The host's own keys, heard on its window. */
struct HostKeys final : juce::KeyListener
{
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        if (key == juce::KeyPress::spaceKey)
            ++spaces;
        return true;
    }

    int spaces = 0;
};
} // namespace

// The host's shortcuts survive a click anywhere in the plug-in's window: Space
// after a click on the display, the header, a knob or the meters starts the
// host's transport (here: reaches the host's window), and so it does after
// Tab into the controls and Escape out of them.
TEST_P (HostedEditor, AfterAClickAnywhereInTheWindowTheHostStillGetsItsKeys)
{
    ASSERT_NE (openEditor(), nullptr);
    HostKeys keys;
    window->addKeyListener (&keys);

    struct Place
    {
        const char* what;
        int x, y;
    };
    const Place places[] = {
        { "the display", 300, 200 }, { "the header", 500, 40 }, { "a knob", 316, 403 },
        { "the meters", 912, 300 },  { "a panel", 560, 470 },
    };
    // The host's window keeps the keys as a desktop host's does (the JUCE
    // host's embedding component would otherwise take them for the plug-in).
    for (auto* child : editor->getChildren())
        child->setWantsKeyboardFocus (false);
    window->setWantsKeyboardFocus (true);
    window->grabKeyboardFocus();
    zq2ui::pump (100);
    user.key (XK_space);
    for (int i = 0; i < 20 && keys.spaces == 0; ++i)
        zq2ui::pump (25);
    ASSERT_EQ (keys.spaces, 1) << "the host hears its keys before any click";

    for (const auto& place : places)
    {
        SCOPED_TRACE (place.what);
        const int before = keys.spaces;
        user.click (screen (place.x, place.y));
        zq2ui::pump (200);
        user.key (XK_space);
        for (int i = 0; i < 20 && keys.spaces == before; ++i)
            zq2ui::pump (25);
        EXPECT_EQ (keys.spaces, before + 1) << "the host heard Space";
    }

    // Into the controls by Tab and out by Escape: the keys are the host's again.
    const int before = keys.spaces;
    user.key (XK_Tab);
    zq2ui::pump (100);
    user.key (XK_Escape);
    zq2ui::pump (100);
    user.key (XK_space);
    for (int i = 0; i < 20 && keys.spaces == before; ++i)
        zq2ui::pump (25);
    EXPECT_EQ (keys.spaces, before + 1) << "the host heard Space after Tab and Escape";

    window->removeKeyListener (&keys);
}

// A menu is gone from the screen as soon as a choice is made: the window
// under it shows itself again at once, with nothing else happening (no
// audio, no pointer moving).
TEST_P (HostedEditor, AMenuLeavesTheScreenAsSoonAsAChoiceIsMade)
{
    ASSERT_NE (openEditor(), nullptr);
    settle (*plugin);
    // Below the track selector, where its menu opens.
    const juce::Rectangle<int> area (screen (840, 60), screen (975, 200));
    zq2ui::pump (300);
    const auto before = user.grab (area);

    user.click (screen (906, 39));
    zq2ui::pump (400);
    const auto open = user.grab (area);
    user.key (XK_Down);
    user.key (XK_Right);
    zq2ui::pump (150);
    user.key (XK_Return);
    zq2ui::pump (250);
    const auto after = user.grab (area);

    auto differing = [] (const juce::Image& a, const juce::Image& b)
    {
        int count = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return count;
    };
    ASSERT_GT (differing (before, open), 2000) << "the menu opened there";
    EXPECT_LT (differing (before, after), 200) << "a quarter of a second after the choice, the menu is gone";
}
