// zq2-gallery: draws every control of the plug-in window in each of its
// states, with the real look-and-feel and fonts, into one PNG for review.
//
//   xvfb-run -a build/bin/zq2-gallery [OUT.png]
//
// The live states (a knob being dragged, the typed-value bubble, the popup
// menus) are produced by driving real components in a window with mouse
// events, then photographed.

#include "ToolArgs.h"
#include "UiDriver.h"

#include "controls/Fonts.h"
#include "controls/PremiumLookAndFeel.h"
#include "controls/ToggleVisual.h"
#include "controls/ZQ2HeaderIconButton.h"
#include "controls/ZQ2Slider.h"
#include "controls/ZQ2Toggle.h"
#include "controls/ZQ2TrackButton.h"
#include "core/ZQ2AudioProcessor.h"

#include <iostream>

using namespace zq2ui;

namespace
{
// These are the sheet's own colours: page background, cell panel, caption text and heading text.
const juce::Colour background { 0xff141518 };
const juce::Colour panel { 0xff191a1e };
const juce::Colour caption { 0xffa5a3a8 };
const juce::Colour heading { 0xff8fe9ff };

/** Knobs, a track button and a help button as the editor has them, on a
    panel in a real window so that they can be driven. */
struct Stage : public juce::Component
{
    explicit Stage (PremiumLookAndFeel& look)
    {
        setLookAndFeel (&look);
        setSize (420, 300);
        look.setColour (juce::TooltipWindow::textColourId, juce::Colours::white);

        // Each tuple holds a knob member, the processor parameter it controls, the value suffix
        // and its x position. The knobs are 64-point squares at y = 150, spaced 120 apart.
        for (auto [knob, id, suffix, x] : { std::tuple { &pivot, "pivot", " Hz", 60 },
                                            std::tuple { &ratio, "sc_ratio", ":1", 180 },
                                            std::tuple { &gravity, "gravity", " %", 300 } })
        {
            addAndMakeVisible (*knob);
            knob->setWantsKeyboardFocus (false);
            knob->configure (processor.parameters, id, suffix, this);
            knob->setBounds (x, 150, 64, 64);
            // Each attachment links a knob to its parameter. The vector keeps the attachments
            // alive for as long as the stage.
            attachments.push_back (
                std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.parameters,
                                                                                        id,
                                                                                        *knob));
        }

        addAndMakeVisible (track);
        track.setBounds (20, 20, 140, 24);
        // The track button reads its current track through this callback. A fixed value makes the
        // track menu show the same selection on every run.
        track.getIndex = [] { return 4; };
    }

    ~Stage() override
    {
        // The attachments go first, while the knobs and the processor's parameters they link are
        // still alive. The look-and-feel is then released before the stage is destroyed.
        attachments.clear();
        setLookAndFeel (nullptr);
    }

    void paint (juce::Graphics& g) override { g.fillAll (panel); }

    // The processor is declared before the knobs and attachments, so it is destroyed after them.
    ZQ2AudioProcessor processor;
    ZQ2Slider pivot, ratio, gravity;
    ZQ2TrackButton track;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> attachments;
};

juce::Image snapshot (juce::Component& c, juce::Rectangle<int> area)
{
    // The snapshot is clipped to area, includes child components and is taken at scale 1.
    return c.createComponentSnapshot (area, true, 1.0f);
}

juce::Image photographMenus()
{
    // The menus photographed side by side, as they stand on the screen.
    const auto menus = openMenuWindows();
    if (menus.isEmpty())
        return {};

    // The union starts from the first menu's bounds and grows to cover the rest. For example,
    // (100, 100, 200, 300) and (300, 120, 180, 200) give (100, 100, 380, 300).
    juce::Rectangle<int> all;
    for (auto* m : menus)
        all = all.isEmpty() ? m->getScreenBounds() : all.getUnion (m->getScreenBounds());

    juce::Image image (juce::Image::ARGB, all.getWidth(), all.getHeight(), true);
    juce::Graphics g (image);
    // Menus are drawn from last to first, so menus[0] ends up painted over any menu that overlaps
    // it.
    for (int i = menus.size(); --i >= 0;)
    {
        auto* m = menus[i];
        // Each snapshot is placed at its screen position minus the union's origin, which keeps the
        // menus' real arrangement.
        g.drawImageAt (snapshot (*m, m->getLocalBounds()), m->getScreenX() - all.getX(), m->getScreenY() - all.getY());
    }
    return image;
}

/** Opens a menu with a click, rests the pointer on its second item (which
    opens a sub-menu if it has one), photographs it and closes it. */
juce::Image photographMenu (Mouse& mouse, juce::Point<float> at, bool rightClick, int settleMs)
{
    mouse.wait (1000);
    mouse.click (at, {}, rightClick);
    // The pump lets the click's menu open before the code looks for it.
    pump (200);

    juce::Image photo;
    if (auto menus = openMenuWindows(); ! menus.isEmpty())
    {
        const auto items = menuItems (*menus[0]);
        Mouse menuMouse (*menus[0]);
        if (items.size() > 1)
            menuMouse.hover (menus[0]->getLocalPoint (items[1], items[1]->getLocalBounds().getCentre()).toFloat());
        // The settle time lets a sub-menu open; main passes 450 ms for the track menu and 150 ms
        // for the knob menu.
        pump (settleMs);
        photo = photographMenus();
    }
    // Closing every menu lets the next photograph start from a screen with no menus.
    juce::PopupMenu::dismissAllActiveMenus();
    pump (100);
    return photo;
}

/** One cell of the sheet: a picture with a caption under it. */
struct Cell
{
    juce::String text;
    juce::Image image;
    // main sets opacity to 0.35 to show a dimmed control. Scale resizes the picture on the sheet,
    // not in the cell's image.
    float opacity = 1.0f;
    float scale = 1.0f;
};

class Sheet
{
public:
    // image is declared before g, so it is built first and g can draw into it. Reordering the two
    // members would hand g an unconstructed image.
    Sheet (int width, int height) : image (juce::Image::ARGB, width, height, true), g (image)
    {
        g.setGradientFill (
            juce::ColourGradient (background.brighter (0.05f), 0.0f, 0.0f, background, 0.0f, (float) height, false));
        g.fillAll();
        g.setColour (heading);
        g.setFont (makeBoldFont (20.0f));
        g.drawText ("ZQ-2 controls", 24, 14, 400, 28, juce::Justification::centredLeft);
        g.setColour (caption);
        g.setFont (makeRegularFont (12.0f));
        g.drawText ("PremiumLookAndFeel, Inter 4.001 18pt, every state",
                    24,
                    40,
                    600,
                    16,
                    juce::Justification::centredLeft);
        // Rows start at y = 72, below the title and subtitle.
        y = 72;
    }

    // Each row draws its title and a rule, then lays the cells out left to right. y then moves
    // down by the tallest cell plus 18, ready for the next row.
    void row (const juce::String& title, const std::vector<Cell>& cells)
    {
        g.setColour (heading.withAlpha (0.8f));
        g.setFont (makeBoldFont (13.0f));
        g.drawText (title.toUpperCase(), 24, y, 400, 18, juce::Justification::centredLeft);
        g.setColour (juce::Colour (0xff3a3d43));
        g.fillRect (24, y + 20, image.getWidth() - 48, 1);
        y += 30;

        int x = 24, tallest = 0;
        for (const auto& cell : cells)
        {
            const int w = juce::roundToInt ((float) cell.image.getWidth() * cell.scale);
            const int h = juce::roundToInt ((float) cell.image.getHeight() * cell.scale);
            // Each cell is at least 96 wide so captions have room. A 16-point help image is
            // centred in it at x + (96 - 16) / 2 = x + 40.
            const int cellWidth = juce::jmax (w, 96);

            g.setColour (panel);
            // The backing panel extends 6 points beyond the picture on each side and 34 below the
            // picture's top plus its height, leaving room for the caption.
            g.fillRoundedRectangle ((float) x - 6.0f,
                                    (float) y - 6.0f,
                                    (float) cellWidth + 12.0f,
                                    (float) h + 34.0f,
                                    6.0f);
            // Opacity applies only to the picture. It is reset so the caption is never dimmed.
            g.setOpacity (cell.opacity);
            g.drawImage (cell.image,
                         x + (cellWidth - w) / 2,
                         y,
                         w,
                         h,
                         0,
                         0,
                         cell.image.getWidth(),
                         cell.image.getHeight());
            g.setOpacity (1.0f);

            g.setColour (caption);
            g.setFont (makeRegularFont (11.0f));
            g.drawText (cell.text, x - 4, y + h + 6, cellWidth + 8, 16, juce::Justification::centred);

            // The next cell starts 24 points after this cell's width; the row does not wrap.
            x += cellWidth + 24;
            tallest = juce::jmax (tallest, h + 34);
        }
        y += tallest + 18;
    }

    juce::Image image;

private:
    juce::Graphics g;
    int y = 0;
};

// The plain slider only supplies the rotary start and end angles and the slider argument. position
// is a proportion from 0 to 1.
juce::Image knobAt (PremiumLookAndFeel& look, int size, double position)
{
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    const auto p = slider.getRotaryParameters();
    look.drawRotarySlider (g, 0, 0, size, size, (float) position, p.startAngleRadians, p.endAngleRadians, slider);
    return image;
}

juce::Image toggleImage (const juce::String& text, int w, int h, bool on)
{
    ZQ2Toggle toggle;
    toggle.labelText = text;
    toggle.setSize (w, h);
    toggle.setToggleState (on, juce::dontSendNotification);
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    // The toggle is painted directly, never shown, as neither hovered nor pressed.
    toggle.paintButton (g, false, false);
    return image;
}

juce::Image helpImage (bool hovered, bool pressed, float scale)
{
    ZQ2HelpButton help;
    help.setSize (16, 16);
    // The button is laid out at 16 x 16 and painted through a scale transform, so the x3 cells
    // show real detail rather than an enlarged bitmap. At scale 3 the image is 48 x 48.
    const int size = juce::roundToInt (16.0f * scale);
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    help.paintButton (g, hovered, pressed);
    return image;
}

juce::Image pillImage (const juce::String& text, int w, int h, float fontHeight, float radius, bool on)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    drawToggleVisual (g, { 0.0f, 0.0f, (float) w, (float) h }, text, fontHeight, radius, on);
    return image;
}

juce::Image tooltipImage (PremiumLookAndFeel& look, const juce::String& text)
{
    // The look-and-feel sizes the tooltip for the text, placed at the origin inside a 1000 x 1000
    // area. Only the width and height are used.
    const auto b = look.getTooltipBounds (text, { 0, 0 }, { 0, 0, 1000, 1000 });
    juce::Image image (juce::Image::ARGB, b.getWidth(), b.getHeight(), true);
    juce::Graphics g (image);
    look.drawTooltip (g, text, b.getWidth(), b.getHeight());
    return image;
}
} // namespace

int main (int argc, char* argv[])
{
    const auto arg =
        zq2tools::optionalPathArgument (argc,
                                        argv,
                                        "zq2-gallery",
                                        "usage: zq2-gallery [OUT.png]\n"
                                        "Draws every control of the plug-in window in each of its states into one\n"
                                        "picture (default gallery.png). Needs a display: xvfb-run -a zq2-gallery\n");

    // Without a display the framework cannot make a window: say so.
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        std::fprintf (stderr, "zq2-gallery: no display (run it as xvfb-run -a zq2-gallery)\n");
        return 2;
    }

    prepareBareDisplay();
    juce::ScopedJuceInitialiser_GUI juceInit;
    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile (arg.empty() ? "gallery.png" : arg.c_str());

    PremiumLookAndFeel look;
    look.setColour (juce::TooltipWindow::textColourId, juce::Colours::white);
    Stage stage (look);
    DesktopWindow window (stage, stage.getWidth(), stage.getHeight());
    Mouse mouse (window);

    // A knob being dragged, with the framework's value popup.
    const auto ratioCentre = stage.ratio.getBounds().getCentre().toFloat();
    mouse.down (ratioCentre);
    mouse.drag (ratioCentre - juce::Point<float> (0.0f, 20.0f));
    mouse.drag (ratioCentre - juce::Point<float> (0.0f, 45.0f));
    pump (120);
    const auto dragging = snapshot (stage, stage.ratio.getBounds().expanded (60, 50));
    // The button is released where the last drag ended, so the knob does not jump on release.
    mouse.up (ratioCentre - juce::Point<float> (0.0f, 45.0f));
    pump (60);

    // The typed-value bubble, its text selected.
    stage.pivot.showValueEditor();
    pump (120);
    // The snapshot is taken from the window, not the stage, because the bubble is drawn on the
    // window.
    const auto bubble = snapshot (window, stage.pivot.getBounds().expanded (30, 40)); // the bubble sits on the window
    stage.pivot.closeValueEditor (false);
    pump (60);

    // The knob's context menu with an item highlighted, and the track menu
    // with Group 2 open (its Bass ticked).
    const auto knobMenu = photographMenu (mouse, stage.gravity.getBounds().getCentre().toFloat(), true, 150);
    const auto trackMenu = photographMenu (mouse, stage.track.getBounds().getCentre().toFloat(), false, 450);

    Sheet sheet (1080, 900);
    sheet.row ("Knobs",
               { { "64 px, minimum", knobAt (look, 64, 0.0) },
                 { "64 px, 35 %", knobAt (look, 64, 0.35) },
                 { "64 px, maximum", knobAt (look, 64, 1.0) },
                 { "100 px, 60 %", knobAt (look, 100, 0.6) },
                 { "dimmed (disabled)", knobAt (look, 64, 0.5), 0.35f },
                 { "dragging: value popup", dragging } });
    sheet.row ("Value entry and menus",
               { { "typed-value bubble", bubble },
                 { "knob menu, hovered", knobMenu },
                 { "track menu, Group 2 open", trackMenu },
                 { "tooltip", tooltipImage (look, "Pivot: the frequency the tilt turns around") } });
    sheet.row ("Toggles",
               { { "HPF off", toggleImage ("HPF", 64, 24, false) },
                 { "HPF on", toggleImage ("HPF", 64, 24, true) },
                 { "SIDE CHAIN off", toggleImage ("SIDE CHAIN", 96, 31, false) },
                 { "SIDE CHAIN on", toggleImage ("SIDE CHAIN", 96, 31, true) },
                 { "AUTO GAIN on", toggleImage ("AUTO GAIN", 96, 31, true) },
                 { "AUTO GAIN, dimmed", toggleImage ("AUTO GAIN", 96, 31, true), 0.35f } });
    sheet.row ("Learn and header",
               { { "Learn, idle", pillImage ("LEARN", 111, 40, 14.0f, 13.0f, false) },
                 { "Learn, learning", pillImage ("LEARNING 25%", 113, 42, 12.5f, 13.0f, true) },
                 { "help, idle", helpImage (false, false, 1.0f) },
                 { "help, hover", helpImage (true, false, 1.0f) },
                 { "help, pressed", helpImage (false, true, 1.0f) },
                 { "help, idle (x3)", helpImage (false, false, 3.0f) },
                 { "help, hover (x3)", helpImage (true, false, 3.0f) },
                 { "help, pressed (x3)", helpImage (false, true, 3.0f) } });

    juce::FileOutputStream stream (out);
    // An existing file opens with the position at its end. Moving to 0 and truncating replaces the
    // old contents; only the truncate result is checked.
    if (! stream.openedOk() || ! (stream.setPosition (0), stream.truncate().wasOk())
        || ! juce::PNGImageFormat().writeImageToStream (sheet.image, stream))
    {
        std::cerr << "zq2-gallery: could not write " << out.getFullPathName() << std::endl;
        return 1;
    }
    std::cout << "wrote " << out.getFullPathName() << std::endl;
    return 0;
}
