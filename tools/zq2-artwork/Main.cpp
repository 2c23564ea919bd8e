// zq2-artwork: draws the editor's 982 x 520 background picture with JUCE's
// Graphics and the embedded Inter fonts, and writes it as a PNG, once at
// 982 x 520 and once at twice the pixels for large zooms and high-density
// screens. The results are committed as resources/background.png and
// resources/background@2x.png; run this to regenerate them.
//
//   build/bin/zq2-artwork [OUT.png]     (default resources/background.png)
//
// Every panel, slot, knob socket, groove and caption of the window is drawn
// here at the coordinates the editor's controls assume.

#include "ToolArgs.h"

#include "controls/Fonts.h"
#include "controls/Palette.h"
#include "controls/PanelArt.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
// The picture's layout size in points. drawArtwork multiplies both values by its scale, and
// addGrain divides the image width by width to get that scale back. The image width therefore has
// to be an exact multiple of 982; for example, 1964 / 982 = 2.
constexpr int width = 982, height = 520;

namespace art
{
// base and baseLow are the two ends of the background's vertical gradient; headerTop and
// headerBottom are the two ends of the header band's gradient.
const juce::Colour base { 0xff16171a };
const juce::Colour baseLow { 0xff0f1012 };
const juce::Colour headerTop { 0xff25272c };
const juce::Colour headerBottom { 0xff1b1c20 };
} // namespace art

/** A fine, fixed grain over a region: keeps large dark areas from banding. */
void addGrain (juce::Image& image, juce::Rectangle<int> logicalArea, int seed, float amount)
{
    // In the picture's own pixels, whatever its scale.
    const int scale = image.getWidth() / width;
    // BitmapData writes pixels straight into the image and skips the Graphics transform, so the
    // area given in points is scaled here. At scale 2 the header area {0, 0, 982, 72} becomes {0,
    // 0, 1964, 144}.
    const auto area = logicalArea * scale;
    // A fixed seed gives the same grain on every run, so a regenerated PNG changes only where the
    // drawing changes.
    juce::Random rng (seed);
    juce::Image::BitmapData data (image,
                                  area.getX(),
                                  area.getY(),
                                  area.getWidth(),
                                  area.getHeight(),
                                  juce::Image::BitmapData::readWrite);
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            auto c = data.getPixelColour (x, y);
            // n is uniform in [-amount/2, amount/2). With amount 0.045, each pixel moves by at
            // most 0.0225 towards brighter or darker.
            const float n = (rng.nextFloat() - 0.5f) * amount;
            // brighter and darker each take a non-negative amount, so the sign of n picks which
            // one to call.
            c = n > 0 ? c.brighter (n) : c.darker (-n);
            data.setPixelColour (x, y, c);
        }
}

void screw (juce::Graphics& g, float x, float y)
{
    // The screw head is 7 x 7 points, centred on the given point.
    const auto r = juce::Rectangle<float> (7.0f, 7.0f).withCentre ({ x, y });
    // A vertical gradient from the top to the bottom of the head makes it look lit from above.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a4d54),
                                             x,
                                             r.getY(),
                                             juce::Colour (0xff1c1d21),
                                             x,
                                             r.getBottom(),
                                             false));
    g.fillEllipse (r);
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.drawEllipse (r, 0.8f);
    g.setColour (juce::Colour (0xff111214));
    // The slot is a diagonal 4.4 wide and 2.4 tall through the centre.
    g.drawLine (x - 2.2f, y + 1.2f, x + 2.2f, y - 1.2f, 1.1f);
}

juce::Image drawArtwork (int scale)
{
    // The image starts cleared to transparent. Its pixel size is the layout size times scale.
    juce::Image image (juce::Image::ARGB, width * scale, height * scale, true);
    juce::Graphics g (image);
    // Every coordinate below is in the 982 x 520 layout, and this transform maps it to pixels, so
    // both outputs come from one set of numbers.
    g.addTransform (juce::AffineTransform::scale ((float) scale));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // Base: charcoal with a gentle vertical falloff, grain and a vignette.
    g.setGradientFill (juce::ColourGradient (art::base, 0.0f, 72.0f, art::baseLow, 0.0f, (float) height, false));
    // The gradient starts at y = 72, at the header's lower edge, and is clamped above that point.
    // The rows it fills above 72 are then covered by the header band.
    g.fillAll();
    // addGrain changes the pixels already drawn, so it has to come after the fill it roughens.
    // Everything drawn later lies on top of the grain.
    addGrain (image, { 0, 0, width, height }, 7, 0.045f);
    // This is a radial gradient, clear at (491, 286). It reaches 35 % black at the distance to the
    // corner (0, 0), about 568 points, so only the edges and corners darken.
    juce::ColourGradient vignette (juce::Colours::transparentBlack,
                                   width * 0.5f,
                                   height * 0.55f,
                                   juce::Colours::black.withAlpha (0.35f),
                                   0.0f,
                                   0.0f,
                                   true);
    g.setGradientFill (vignette);
    g.fillAll();

    // Header band.
    g.setGradientFill (juce::ColourGradient (art::headerTop, 0.0f, 0.0f, art::headerBottom, 0.0f, 72.0f, false));
    // The header band is 72 points tall and covers the top of the base fill and its grain.
    g.fillRect (0, 0, width, 72);
    // The header's fill covered the earlier grain, so the band gets its own, weaker grain with a
    // different seed.
    addGrain (image, { 0, 0, width, 72 }, 11, 0.03f);
    // The edge under the header is built up in order: a white highlight at y = 72, a black line at
    // y = 73, then a shadow from 74 to 86 that fades out.
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRect (0, 73, width, 1);
    g.setColour (juce::Colours::white.withAlpha (0.16f));
    g.fillRect (0, 72, width, 1);
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.35f),
                                             0.0f,
                                             74.0f,
                                             juce::Colours::transparentBlack,
                                             0.0f,
                                             86.0f,
                                             false));
    g.fillRect (0, 74, width, 12);

    // Maker's lettering at the left, ending before the help button at x = 152.
    g.setColour (palette::accent);
    // This is a 3 x 16 accent bar just left of the lettering, which starts at x = 36.
    g.fillRoundedRectangle (26.0f, 27.0f, 3.0f, 16.0f, 1.5f);
    {
        auto font = makeBoldFont (15.0f).withExtraKerningFactor (0.14f);
        g.setFont (font);
        g.setColour (palette::text);
        // The text box runs from x = 36 to 144, which leaves 8 points before the help button at
        // 152.
        g.drawText ("VESK AUDIO",
                    juce::Rectangle<float> (36.0f, 26.0f, 108.0f, 18.0f),
                    juce::Justification::centredLeft,
                    false);
    }

    // Product title, centred, with a quiet subtitle.
    {
        auto title = makeBoldFont (30.0f).withExtraKerningFactor (0.06f);
        g.setFont (title);
        // The box is as wide as the window, so centred text is centred on the whole picture.
        const juce::Rectangle<float> r (0.0f, 12.0f, (float) width, 34.0f);
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        // A dark copy 1.5 points lower is drawn first and acts as a drop shadow under the
        // gradient-filled title.
        g.drawText ("ZQ-2", r.translated (0.0f, 1.5f), juce::Justification::centred, false);
        // The fill runs from light at y = 18 to grey at y = 42, the glyphs' top and bottom inside
        // the 12 to 46 box.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xfff2f4f7),
                                                 0.0f,
                                                 r.getY() + 6.0f,
                                                 juce::Colour (0xffaeb4bc),
                                                 0.0f,
                                                 r.getBottom() - 4.0f,
                                                 false));
        g.drawText ("ZQ-2", r, juce::Justification::centred, false);

        auto sub = makeRegularFont (10.5f).withExtraKerningFactor (0.32f);
        g.setFont (sub);
        g.setColour (palette::lightCyan.withAlpha (0.75f));
        g.drawText ("KICK  /  BASS  LOW-END  EQ",
                    juce::Rectangle<float> (0.0f, 47.0f, (float) width, 14.0f),
                    juce::Justification::centred,
                    false);
    }

    // Track caption and the selector slot, with its drop-down arrow in the
    // right 20 px.
    panelArt::drawCaption (g, "TRACK", 818.0f, 39.0f, 11.0f);
    // The selector slot spans x = 854 to 958. Its right 20 points, 938 to 958, hold the arrow,
    // which spans 939 to 947. A faint divider at x = 934 sets the arrow apart from the text area.
    panelArt::drawRecess (g, { 854.0f, 22.0f, 104.0f, 34.0f }, 9.0f, juce::Colour (0xff101114));
    {
        juce::Path arrow;
        arrow.addTriangle (939.0f, 36.0f, 947.0f, 36.0f, 943.0f, 41.0f);
        g.setColour (palette::accent.withAlpha (0.85f));
        g.fillPath (arrow);
        g.setColour (juce::Colours::white.withAlpha (0.06f));
        g.fillRect (934, 27, 1, 24);
    }

    // Display recess.
    {
        // The panel is drawn 6 points larger than the display on each side, and the recess is
        // drawn inside it.
        const juce::Rectangle<float> display (24.0f, 92.0f, 662.0f, 214.0f);
        panelArt::drawPanel (g, display.expanded (6.0f), 16.0f);
        panelArt::drawRecess (g, display, 12.0f, juce::Colour (0xff07080a));
        // This radial tint is centred on the bottom edge's midpoint, and its radius is the display
        // height, 214. It fades out exactly at the top edge.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x1600d4ff),
                                                 display.getCentreX(),
                                                 display.getBottom(),
                                                 juce::Colours::transparentBlack,
                                                 display.getCentreX(),
                                                 display.getY(),
                                                 true));
        // The tint is inset by 1 point so it stays inside the recess's rim.
        g.fillRoundedRectangle (display.reduced (1.0f), 12.0f);
    }

    // Lower-left panel: Learn, pivot, slope, gravity.
    panelArt::drawPanel (g, { 23.0f, 320.0f, 392.0f, 171.0f }, 12.0f);
    panelArt::drawCaption (g, "TILT", 43.0f, 333.0f, 9.5f, palette::lightCyan.withAlpha (0.6f));
    panelArt::drawRecess (g, { 85.0f, 341.0f, 117.0f, 46.0f }, 15.0f, juce::Colour (0xff0e0f12));
    // Each caption x equals its socket's centre: 66 + 32 = 98, 158 + 32 = 190, and for the
    // 100-point socket 266 + 50 = 316.
    panelArt::drawKnobSocket (g, { 66, 398, 64, 64 });
    panelArt::drawKnobSocket (g, { 158, 398, 64, 64 });
    panelArt::drawKnobSocket (g, { 266, 353, 100, 100 });
    panelArt::drawCaption (g, "PIVOT", 98.0f, 469.0f);
    panelArt::drawCaption (g, "SLOPE", 190.0f, 469.0f);
    panelArt::drawCaption (g, "GRAVITY", 316.0f, 468.0f);

    // Lower-middle panel: side chain, threshold, ratio.
    panelArt::drawPanel (g, { 429.0f, 320.0f, 259.0f, 171.0f }, 12.0f);
    panelArt::drawCaption (g, "DUCK", 451.0f, 333.0f, 9.5f, palette::lightCyan.withAlpha (0.6f));
    panelArt::drawRecess (g, { 507.0f, 337.0f, 102.0f, 37.0f }, 18.5f, juce::Colour (0xff0e0f12));
    // Here too the caption x values are the socket centres: 471 + 32 = 503 and 581 + 32 = 613.
    panelArt::drawKnobSocket (g, { 471, 394, 64, 64 });
    panelArt::drawKnobSocket (g, { 581, 394, 64, 64 });
    panelArt::drawCaption (g, "THRESH", 503.0f, 462.0f);
    panelArt::drawCaption (g, "RATIO", 613.0f, 463.0f);

    // Right-hand column: gain, auto gain, output, HPF.
    panelArt::drawPanel (g, { 709.0f, 91.0f, 135.0f, 400.0f }, 12.0f);
    // All sockets in this column start at x = 744 and are 64 wide, so their captions sit at x =
    // 776.
    panelArt::drawKnobSocket (g, { 744, 122, 64, 64 });
    panelArt::drawCaption (g, "GAIN", 776.0f, 190.0f);
    panelArt::drawRecess (g, { 729.0f, 198.0f, 94.0f, 35.0f }, 17.5f, juce::Colour (0xff0e0f12));
    panelArt::drawKnobSocket (g, { 744, 258, 64, 64 });
    panelArt::drawCaption (g, "OUTPUT", 776.0f, 327.0f);
    // A dark line over a faint light line makes an engraved divider between the output knob and
    // the sub-cut control.
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillRect (721, 343, 111, 1);
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.fillRect (721, 344, 111, 1);
    panelArt::drawKnobSocket (g, { 744, 364, 64, 64 });
    panelArt::drawRecess (g, { 747.0f, 428.0f, 58.0f, 34.0f }, 17.0f, juce::Colour (0xff0e0f12));
    panelArt::drawCaption (g, "SUB CUT", 776.0f, 478.0f, 9.5f, palette::lightCyan.withAlpha (0.6f));

    // Meter panel: two grooves with a dB scale, clip housings, captions.
    panelArt::drawPanel (g, { 865.0f, 91.0f, 96.0f, 400.0f }, 12.0f);
    // Each groove and clip housing is 14 wide from x - 3, so its centre is x + 4. That gives 897
    // and 927, the x values of the OUT and SC captions.
    for (float x : { 893.0f, 923.0f })
    {
        panelArt::drawRecess (g, { x - 3.0f, 126.0f, 14.0f, 337.0f }, 7.0f, juce::Colour (0xff060708));
        // The clip housing spans y = 115 to 129 and overlaps the top 3 points of the groove, which
        // starts at 126.
        panelArt::drawRecess (g, { x - 3.0f, 115.0f, 14.0f, 14.0f }, 5.0f, juce::Colour (0xff140a0b));
    }
    {
        auto font = makeRegularFont (8.5f);
        g.setFont (font);
        // The loop draws six ticks, at 0, -12, -24, -36, -48 and -60 dB.
        for (int db = 0; db >= -60; db -= 12)
        {
            // The scale is linear: 0 dB maps to y = 129 and -60 dB to 129 + 331 = 460. For
            // example, -12 dB gives 129 + 12 / 60 * 331 = 195.2.
            const float y = 129.0f + (float) (-db) / 60.0f * 331.0f;
            g.setColour (juce::Colours::white.withAlpha (0.18f));
            // The bright tick sits between the two grooves at x = 906 to 918. The faint one sits
            // at the panel's left edge, and the label goes to the right of both grooves.
            g.fillRect (juce::Rectangle<float> (906.0f, y - 0.5f, 12.0f, 1.0f));
            g.setColour (juce::Colours::white.withAlpha (0.07f));
            g.fillRect (juce::Rectangle<float> (872.0f, y - 0.5f, 14.0f, 1.0f));
            g.setColour (palette::idleText.withAlpha (0.7f));
            g.drawText (juce::String (db),
                        juce::Rectangle<float> (936.0f, y - 6.0f, 22.0f, 12.0f),
                        juce::Justification::centredLeft,
                        false);
        }
    }
    panelArt::drawCaption (g, "OUT", 897.0f, 476.0f, 11.0f);
    panelArt::drawCaption (g, "SC", 927.0f, 476.0f, 11.0f);

    // Corner screws on the outer frame.
    for (auto [x, y] : { std::pair { 10.0f, 10.0f },
                         std::pair { 972.0f, 10.0f },
                         std::pair { 10.0f, 510.0f },
                         std::pair { 972.0f, 510.0f } })
        screw (g, x, y);

    // A hairline frame around the whole window.
    g.setColour (juce::Colours::black);
    g.drawRect (0, 0, width, height, 1);
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.drawRect (1, 1, width - 2, height - 2, 1);

    return image;
}
} // namespace

int main (int argc, char* argv[])
{
    // The argument is empty when no output path was given.
    const auto arg =
        zq2tools::optionalPathArgument (argc,
                                        argv,
                                        "zq2-artwork",
                                        "usage: zq2-artwork [OUT.png]\n"
                                        "Draws the editor's background picture (default resources/background.png,\n"
                                        "relative to the current folder: run it from the repository root), and\n"
                                        "beside it the same at twice the pixels (background@2x.png).\n");

    juce::ScopedJuceInitialiser_GUI juceInit;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // A relative path, including the default, is resolved against the working folder. The default
    // lands in the repository's resources only when the tool runs from the root.
    const auto out = cwd.getChildFile (arg.empty() ? "resources/background.png" : arg.c_str());

    // The picture for 100 %, and the one for high-density screens and large
    // zooms beside it.
    const auto out2x = out.getSiblingFile (out.getFileNameWithoutExtension() + "@2x" + out.getFileExtension());
    for (auto [scale, file] : { std::pair { 1, out }, std::pair { 2, out2x } })
    {
        const auto image = drawArtwork (scale);
        // The old file is deleted first because a FileOutputStream on an existing file starts
        // writing at its end, not at its start.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        // The loop stops at the first failure. If the 2x write fails, the 1x file has already been
        // replaced.
        if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
        {
            std::cerr << "zq2-artwork: could not write " << file.getFullPathName() << std::endl;
            return 1;
        }
        std::cout << "wrote " << file.getFullPathName() << std::endl;
    }
    return 0;
}
