// The window at any size: zoom steps, corner drags, the size of what opens
// over it, and the zoom remembered for the user.

#include "EditorFixture.h"
#include "UiDriver.h" // tools/common

#include "core/UserSettings.h"
#include "core/ZQ2AudioProcessor.h"
#include "editor/ScreenPresence.h"
#include "editor/ZQ2AudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <future>
#include <sys/stat.h>

using namespace zq2ui;

namespace
{
float getParam (ZQ2AudioProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

/** A processor and its editor, with the settings in a file of the test's. */
struct ZoomTest : public EditorFixture
{
    ZoomTest() { zq2::UserSettings::setFileForTests (settingsFile.getFile()); }

    ~ZoomTest() override
    {
        close(); // (which may save)
        zq2::UserSettings::setFileForTests ({});
    }

    juce::TemporaryFile settingsFile { ".settings" };
};

juce::Component* findCorner (juce::Component& editor)
{
    for (auto* child : editor.getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            return child;
    return nullptr;
}
} // namespace

TEST_F (ZoomTest, EachStepSizesTheWindowAndScalesTheLayout)
{
    auto& e = open();
    EXPECT_EQ (e.getWidth(), 982);
    EXPECT_EQ (e.getHeight(), 520);

    for (float zoom : zq2::UserSettings::zoomSteps)
    {
        SCOPED_TRACE (zoom);
        e.setZoom (zoom);
        EXPECT_EQ (e.getWidth(), juce::roundToInt (982.0f * zoom));
        EXPECT_EQ (e.getHeight(), juce::roundToInt (520.0f * zoom));
        EXPECT_NEAR (e.getZoom(), zoom, 0.001f);
        // The layout keeps its coordinates; the window shows them scaled.
        EXPECT_EQ (e.getLearnButton().getBounds(), juce::Rectangle<int> (88, 344, 111, 40));
        const auto learn = e.getLocalArea (&e.getContent(), e.getLearnButton().getBounds().toFloat());
        EXPECT_NEAR (learn.getX(), 88.0f * zoom, 0.01f);
        EXPECT_NEAR (learn.getWidth(), 111.0f * zoom, 0.01f);
    }
    e.setZoom (5.0f);
    EXPECT_EQ (e.getWidth(), 1964);
    e.setZoom (0.1f);
    EXPECT_EQ (e.getHeight(), 390);
}

TEST_F (ZoomTest, ACornerDragKeepsTheAspectAndTheLimits)
{
    auto& e = open();
    DesktopWindow window (e, 1280, 1024);
    Mouse mouse (window);
    auto* corner = findCorner (e);
    ASSERT_NE (corner, nullptr);
    ASSERT_TRUE (corner->isVisible());

    struct Case
    {
        juce::Point<float> by;
        int width, height;
    };
    const Case cases[] = {
        { { 200.0f, 60.0f }, 1182, 626 }, // wider: the height follows
        { { 2000.0f, 2000.0f }, 1964, 1040 }, // no larger than 200 %
        { { -3000.0f, -3000.0f }, 737, 390 }, // no smaller than 75 %
    };
    for (const auto& c : cases)
    {
        e.setZoom (1.0f);
        pump (30);
        const auto start = window.getLocalPoint (corner, corner->getLocalBounds().getCentre()).toFloat();
        mouse.down (start);
        mouse.drag (start + c.by * 0.5f);
        mouse.drag (start + c.by);
        mouse.up (start + c.by);
        mouse.wait (1000);
        pump (30);
        EXPECT_NEAR (e.getWidth(), c.width, 2) << c.by.toString();
        EXPECT_NEAR (e.getHeight(), c.height, 2) << c.by.toString();
        EXPECT_NEAR ((double) e.getWidth() / e.getHeight(), 982.0 / 520.0, 0.005);
    }
}

TEST_F (ZoomTest, AClickAtAScaledPlaceHitsItsControl)
{
    for (float zoom : { 0.75f, 1.5f, 2.0f })
    {
        SCOPED_TRACE (zoom);
        auto& e = open();
        e.setZoom (zoom);
        DesktopWindow window (e, e.getWidth(), e.getHeight());
        Mouse mouse (window);

        // The HPF switch, clicked where it shows at this zoom.
        const float before = getParam (processor, "hpf_on");
        const auto hpf = e.getHpfToggle().getBounds().getCentre().toFloat() * zoom;
        mouse.click (hpf);
        mouse.wait (1000);
        pump (30);
        EXPECT_NE (getParam (processor, "hpf_on"), before);
        close();
    }
}

TEST_F (ZoomTest, WhatOpensOverTheWindowScalesWithIt)
{
    // At 100 % and at 200 %, on screen: the typed-value bubble, a tooltip,
    // the feedback dialog's card and a knob's menu.
    auto measure = [this] (float zoom)
    {
        std::array<juce::Rectangle<int>, 4> sizes;
        auto& e = open();
        e.setZoom (zoom);
        DesktopWindow window (e, e.getWidth(), e.getHeight());

        auto& knob = *e.findKnob ("gravity");
        knob.showValueEditor();
        pump();
        sizes[0] = knob.getValueBubble()->getScreenBounds();
        knob.closeValueEditor (false);

        auto& tip = e.getTooltipWindow();
        tip.displayTip (knob.getScreenBounds().getCentre(), "Center frequency (Pivot)");
        pump (60);
        sizes[1] = tip.getScreenBounds();
        tip.hideTip();

        e.openFeedbackDialog();
        pump (60);
        auto* dialog = e.getFeedbackDialog();
        sizes[2] = dialog->getScreenBounds().withSize (0, 0).getUnion (
            dialog->localAreaToGlobal (ZQ2FeedbackDialog::cardFor (dialog->getWidth(), dialog->getHeight())));
        dialog->onClose();
        pump (30);

        Mouse mouse (window);
        mouse.click (knob.getBounds().getCentre().toFloat() * zoom, {}, true);
        pump (200);
        // (The menu opens asynchronously: a busy machine may take longer.)
        for (int i = 0; i < 100 && openMenuWindows().isEmpty(); ++i)
            pump (20);
        pump (50);
        const auto menus = openMenuWindows();
        if (! menus.isEmpty())
        {
            sizes[3] = menus[0]->getScreenBounds();
            pressKey (*menus[0], juce::KeyPress (juce::KeyPress::escapeKey));
            menus[0]->exitModalState (0);
        }
        juce::PopupMenu::dismissAllActiveMenus();
        pump (100);
        close();
        return sizes;
    };

    const auto small = measure (1.0f);
    const auto large = measure (2.0f);
    const char* names[] = { "value bubble", "tooltip", "feedback card", "knob menu" };
    for (size_t i = 0; i < small.size(); ++i)
    {
        SCOPED_TRACE (names[i]);
        ASSERT_GT (small[i].getWidth(), 10);
        EXPECT_NEAR (large[i].getWidth(), 2 * small[i].getWidth(), 3);
        EXPECT_NEAR (large[i].getHeight(), 2 * small[i].getHeight(), 3);
    }
}

// Only the user's choice is kept: the end of a drag of the corner, at once
// (a host may hide the window for good rather than close it), and never a
// size a host or its window manager imposed.
TEST_F (ZoomTest, OnlyTheUsersChoiceOfSizeIsRemembered)
{
    auto zoomInFile = [this]
    {
        const auto xml = juce::parseXML (settingsFile.getFile());
        if (xml == nullptr)
            return 0.0f;
        for (auto* v : xml->getChildWithTagNameIterator ("VALUE"))
            if (v->getStringAttribute ("name") == "zoom")
                return (float) v->getDoubleAttribute ("val");
        return 0.0f;
    };
    settingsFile.getFile().deleteFile();

    {
        auto& e = open();
        DesktopWindow window (e, 1280, 1024);
        Mouse mouse (window);
        auto* corner = findCorner (e);
        ASSERT_NE (corner, nullptr);
        const auto start = window.getLocalPoint (corner, corner->getLocalBounds().getCentre()).toFloat();
        mouse.down (start);
        mouse.drag (start + juce::Point<float> (100.0f, 30.0f));
        mouse.drag (start + juce::Point<float> (200.0f, 60.0f));
        EXPECT_EQ (zoomInFile(), 0.0f) << "not while the drag goes on";
        mouse.up (start + juce::Point<float> (200.0f, 60.0f));
        pump (30);
        EXPECT_NEAR (zoomInFile(), e.getZoom(), 0.001f) << "kept when the drag ends, the window still open";
        EXPECT_GT (e.getZoom(), 1.1f);
        mouse.wait (600);
    }
    close();
    const float chosen = zoomInFile();

    // A host or its window manager sizing the window: shown, never kept.
    for (const auto size : { juce::Point<int> (1473, 780), juce::Point<int> (800, 424) })
    {
        auto& e = open();
        e.setSize (size.x, size.y);
        EXPECT_NEAR (e.getZoom(), (float) size.x / 982.0f, 0.002f);
        close();
        EXPECT_NEAR (zoomInFile(), chosen, 0.001f) << size.toString();
    }
}

TEST_F (ZoomTest, TheZoomChosenIsRememberedAndADamagedFileMeansOneHundredPercent)
{
    // Chosen in the header's menu: the next instance opens at it.
    {
        auto& e = open();
        e.setZoom (1.5f);
        e.rememberZoom();
        close();
    }
    EXPECT_NEAR (open().getZoom(), 1.5f, 0.001f);
    close();
    EXPECT_TRUE (settingsFile.getFile().loadFileAsString().contains ("zoom"));

    // A size set by code alone (a host, a test) is nobody's choice.
    {
        auto& e = open();
        e.setZoom (0.75f);
        close();
    }
    EXPECT_NEAR (open().getZoom(), 1.5f, 0.001f);
    close();

    for (const char* damaged : { "",
                                 "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"zoom\" val=",
                                 "<PROPERTIES><VALUE name=\"zoom\" val=\"9\"/></PROPERTIES>",
                                 "<PROPERTIES><VALUE name=\"zoom\" val=\"nan\"/></PROPERTIES>",
                                 "\x01\x02garbage" })
    {
        SCOPED_TRACE (damaged);
        settingsFile.getFile().replaceWithText (damaged);
        EXPECT_NEAR (open().getZoom(), 1.0f, 0.001f);
        close();
    }

    // A missing folder is made when the choice is saved.
    const auto nested = settingsFile.getFile().getSiblingFile ("zq2-zoom-test").getChildFile ("a/ZQ-2.settings");
    nested.getParentDirectory().getParentDirectory().deleteRecursively();
    zq2::UserSettings::setFileForTests (nested);
    zq2::UserSettings::saveZoom (1.25f);
    EXPECT_NEAR (zq2::UserSettings::loadZoom(), 1.25f, 0.001f);
    nested.getParentDirectory().getParentDirectory().deleteRecursively();
}

// What sits at the settings path is read only if it is a small regular
// file: the read runs on the message thread whenever a window opens.
TEST_F (ZoomTest, OnlyASmallRegularSettingsFileIsRead)
{
    const auto path = settingsFile.getFile();
    const juce::String valid = "<PROPERTIES><VALUE name=\"zoom\" val=\"1.5\"/></PROPERTIES>";

    struct Case
    {
        const char* name;
        std::function<void()> make;
        float expected;
    };
    const Case cases[] = {
        { "valid", [&] { path.replaceWithText (valid); }, 1.5f },
        { "padded past the limit",
          [&] { path.replaceWithText (valid + juce::String::repeatedString (" ", zq2::UserSettings::maxFileBytes)); },
          1.0f },
        { "gzip data",
          [&]
          {
              // Inflates to megabytes: the framework's reader would expand it.
              path.deleteFile();
              juce::FileOutputStream out (path);
              juce::GZIPCompressorOutputStream gz (out, 9, juce::GZIPCompressorOutputStream::windowBitsGZIP);
              const juce::MemoryBlock zeros (3 << 20, true);
              gz.write (zeros.getData(), zeros.getSize());
          },
          1.0f },
        { "a folder",
          [&]
          {
              path.deleteFile();
              path.createDirectory();
          },
          1.0f },
        { "a FIFO",
          [&]
          {
              path.deleteRecursively();
              ASSERT_EQ (::mkfifo (path.getFullPathName().toRawUTF8(), 0600), 0);
          },
          1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        path.deleteRecursively();
        c.make();
        if (std::string (c.name) == "gzip data")
        {
            ASSERT_LT (path.getSize(), zq2::UserSettings::maxFileBytes);
        }

        // A blocked read would hang the window's opening: it must come back.
        auto zoom = std::async (std::launch::async, [] { return zq2::UserSettings::loadZoom(); });
        ASSERT_EQ (zoom.wait_for (std::chrono::seconds (5)), std::future_status::ready);
        EXPECT_NEAR (zoom.get(), c.expected, 0.001f);
    }

    // Saving over what cannot be read replaces it with a readable file.
    zq2::UserSettings::saveZoom (1.25f);
    EXPECT_TRUE (path.existsAsFile());
    EXPECT_NEAR (zq2::UserSettings::loadZoom(), 1.25f, 0.001f);
    path.deleteRecursively();
}

TEST_F (ZoomTest, TheHeaderMenuOffersTheSteps)
{
    auto& e = open();
    DesktopWindow window (e, e.getWidth(), e.getHeight());
    Mouse mouse (window);
    mouse.click ({ 600.0f, 30.0f }, {}, true); // the header, away from controls
    pump (200);
    const auto menus = openMenuWindows();
    ASSERT_EQ (menus.size(), 1);

    juce::StringArray texts;
    juce::Component* step150 = nullptr;
    for (auto* item : menuItems (*menus[0]))
    {
        auto text = item->getTitle();
        if (text.isEmpty())
            if (auto* handler = item->getAccessibilityHandler())
                text = handler->getTitle();
        texts.add (text);
        if (text == "150%")
            step150 = item;
    }
    EXPECT_EQ (texts.joinIntoString (","), "Window size,75%,100%,125%,150%,175%,200%");
    ASSERT_NE (step150, nullptr);
    clickMenuItem (*menus[0], *step150);
    pump (100);
    EXPECT_EQ (e.getWidth(), 1473);
    EXPECT_NEAR (zq2::UserSettings::loadZoom(), 1.5f, 0.001f);
}

TEST (DesktopScale, ReadFromTheXftDpiResource)
{
    const std::pair<const char*, float> cases[] = {
        { "Xft.dpi:\t192\n", 2.0f },
        { "Xcursor.size:\t24\nXft.dpi:\t144\nXft.hinting:\t1\n", 1.5f },
        { "Xft.dpi: 96", 1.0f },
        { "Xft.dpi:\t72", 1.0f }, // never below 1
        { "Xft.dpi:\t9999", 4.0f }, // nor above 4
        { "Xft.dpi:\tabc", 1.0f },
        { "Xft.dpi:", 1.0f },
        { "", 1.0f },
    };
    for (const auto& [resources, scale] : cases)
        EXPECT_FLOAT_EQ (desktopScaleFromResources (resources), scale) << resources;
}

// A host or window manager may give the window another shape than the
// layout's: the editor keeps that size (it never asks for another), shows
// the whole layout at the largest zoom that fits, centred, and fills the
// margin with the frame's colour.
TEST_F (ZoomTest, AWindowOfAnotherShapeShowsTheWholeLayoutCentred)
{
    struct Case
    {
        int width, height;
        float zoom;
    };
    const Case cases[] = {
        { 1400, 600, 600.0f / 520.0f }, // wider: bands left and right
        { 900, 700, 900.0f / 982.0f }, // taller: bands above and below
        { 1473, 780, 1.5f }, // the layout's shape: no bands
    };
    auto& e = open();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        e.setSize (c.width, c.height);
        pump (30);
        EXPECT_EQ (e.getWidth(), c.width);
        EXPECT_EQ (e.getHeight(), c.height);
        EXPECT_NEAR (e.getZoom(), c.zoom, 0.002f);

        const auto shown = e.getLocalArea (&e.getContent(), e.getContent().getLocalBounds().toFloat());
        EXPECT_NEAR (shown.getCentreX(), c.width * 0.5f, 1.0f);
        EXPECT_NEAR (shown.getCentreY(), c.height * 0.5f, 1.0f);
        EXPECT_GE (shown.getX(), -0.01f);
        EXPECT_GE (shown.getY(), -0.01f);
        EXPECT_LE (shown.getRight(), (float) c.width + 0.01f);
        EXPECT_LE (shown.getBottom(), (float) c.height + 0.01f);

        // The margin (where there is one) in the frame's colour, not black.
        const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
        if (shown.getX() >= 2.0f)
        {
            EXPECT_EQ (image.getPixelAt (1, c.height / 2), juce::Colour (0xff101114));
        }
        if (shown.getY() >= 2.0f)
        {
            EXPECT_EQ (image.getPixelAt (c.width / 2, 1), juce::Colour (0xff101114));
        }
    }
}

// The corner the user drags stays clear of the frame's corner screw, at
// every zoom and in a window of another shape.
TEST_F (ZoomTest, TheCornerStaysClearOfTheScrew)
{
    auto& e = open();
    auto* corner = findCorner (e);
    ASSERT_NE (corner, nullptr);
    auto check = [&]
    {
        const auto screw = e.getLocalArea (&e.getContent(), juce::Rectangle<float> (969.0f, 507.0f, 6.0f, 6.0f));
        EXPECT_FALSE (corner->getBounds().toFloat().intersects (screw)) << corner->getBounds().toString();
        EXPECT_EQ (corner->getBottom(), e.getHeight());
        EXPECT_GT (corner->getX(), e.getWidth() - 60);
    };
    for (float zoom : zq2::UserSettings::zoomSteps)
    {
        SCOPED_TRACE (zoom);
        e.setZoom (zoom);
        check();
    }
    e.setSize (1400, 600);
    check();
}

// Hosts that let a user-resizable window grow but never shrink get a window
// only the view resizes; elsewhere the host may resize it too.
TEST (WindowSizing, WhereTheHostMayResizeTheWindow)
{
    using W = juce::AudioProcessor;
    struct Case
    {
        bool ardour;
        W::WrapperType format;
        bool hostResizes;
    };
    const Case cases[] = {
        { false, W::wrapperType_VST3, true },       { true, W::wrapperType_VST3, false },
        { false, W::wrapperType_LV2, false },       { true, W::wrapperType_LV2, false },
        { false, W::wrapperType_Standalone, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (WindowSizing::hostResizesWindow (c.ardour, c.format), c.hostResizes)
            << c.ardour << " " << (int) c.format;
}

// The largest zoom that fits a screen's work area, with room for a host's
// frame and toolbar: never past the largest step, never below the smallest.
TEST (WindowFit, TheLargestZoomThatFitsAScreen)
{
    struct Case
    {
        int width, height;
        float pixelsPerUnit, zoom;
    };
    for (const auto& c : { Case { 2560, 1400, 1.0f, 2.0f }, // roomy: the largest step
                           Case { 1920, 1080, 1.0f, 1.84f }, // the height decides
                           Case { 1920, 1200, 1.0f, 1.91f }, // the width decides
                           Case { 1366, 728, 1.0f, 1.16f },
                           Case { 3840, 2160, 2.0f, 1.93f }, // a desktop at twice the density
                           Case { 640, 480, 1.0f, 0.75f } }) // too small for any: the smallest
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        EXPECT_NEAR (WindowSizing::largestZoomThatFits ({ 0, 0, c.width, c.height }, c.pixelsPerUnit, 982, 520),
                     c.zoom,
                     0.001f);
    }
}

// A zoom remembered from a larger screen opens at the largest that fits this
// one (run on a 1920 x 1080 screen too), and stays remembered.
TEST_F (ZoomTest, ARememberedZoomNeverOpensLargerThanTheScreen)
{
    zq2::UserSettings::saveZoom (2.0f);
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    const auto area = (display->userArea.toFloat() * (float) display->scale).toNearestInt();
    const float fit = WindowSizing::largestZoomThatFits (area, (float) display->scale, 982, 520);

    auto& e = open();
    EXPECT_NEAR (e.getZoom(), fit, 0.001f);
    EXPECT_LE ((float) e.getWidth() * (float) display->scale, (float) area.getWidth());
    EXPECT_LE ((float) e.getHeight() * (float) display->scale, (float) area.getHeight());
    close();
    EXPECT_NEAR (zq2::UserSettings::loadZoom(), 2.0f, 0.001f) << "the user's choice is kept for a larger screen";
}
