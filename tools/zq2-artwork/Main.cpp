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

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
constexpr int width = 982, height = 520;
constexpr float pi = juce::MathConstants<float>::pi;

namespace art
{
const juce::Colour base { 0xff16171a };
const juce::Colour baseLow { 0xff0f1012 };
const juce::Colour headerTop { 0xff25272c };
const juce::Colour headerBottom { 0xff1b1c20 };
const juce::Colour panelTop { 0xff202226 };
const juce::Colour recess { 0xff0a0b0d };
} // namespace art

/** A fine, fixed grain over a region: keeps large dark areas from banding. */
void addGrain (juce::Image& image, juce::Rectangle<int> logicalArea, int seed, float amount)
{
    // In the picture's own pixels, whatever its scale.
    const int scale = image.getWidth() / width;
    const auto area = logicalArea * scale;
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
            const float n = (rng.nextFloat() - 0.5f) * amount;
            c = n > 0 ? c.brighter (n) : c.darker (-n);
            data.setPixelColour (x, y, c);
        }
}

/** A raised panel: soft drop shadow, vertical gradient, a bright top edge
    and a dark outline. */
void drawPanel (juce::Graphics& g, juce::Rectangle<float> r, float corner)
{
    juce::DropShadow (juce::Colours::black.withAlpha (0.55f), 14, { 0, 5 }).drawForRectangle (g, r.toNearestInt());

    g.setGradientFill (
        juce::ColourGradient (art::panelTop, 0.0f, r.getY(), palette::darkPanel, 0.0f, r.getBottom(), false));
    g.fillRoundedRectangle (r, corner);

    // A faint sheen across the upper third.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.035f),
                                             0.0f,
                                             r.getY(),
                                             juce::Colours::transparentWhite,
                                             0.0f,
                                             r.getY() + r.getHeight() * 0.35f,
                                             false));
    g.fillRoundedRectangle (r, corner);

    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.drawRoundedRectangle (r.expanded (0.5f), corner + 0.5f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.drawRoundedRectangle (r.reduced (0.5f), corner - 0.5f, 1.0f);

    juce::Path topEdge;
    topEdge.startNewSubPath (r.getX() + corner, r.getY() + 0.75f);
    topEdge.lineTo (r.getRight() - corner, r.getY() + 0.75f);
    g.setColour (juce::Colours::white.withAlpha (0.10f));
    g.strokePath (topEdge, juce::PathStrokeType (1.0f));
}

/** A recessed slot: darker floor, inner shadow from the top, a light lip at
    the bottom edge. */
void drawRecess (juce::Graphics& g, juce::Rectangle<float> r, float corner, juce::Colour floor = art::recess)
{
    g.setColour (floor);
    g.fillRoundedRectangle (r, corner);

    juce::Graphics::ScopedSaveState state (g);
    juce::Path shape;
    shape.addRoundedRectangle (r, corner);
    g.reduceClipRegion (shape);

    // Inner shadow: the shape's outline, blurred, falling from the top.
    juce::Path ring;
    ring.addRectangle (r.expanded (20.0f));
    ring.addRoundedRectangle (r.translated (0.0f, 2.0f), corner);
    ring.setUsingNonZeroWinding (false);
    juce::DropShadow (juce::Colours::black.withAlpha (0.9f), 8, { 0, 1 }).drawForPath (g, ring);

    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawRoundedRectangle (r.reduced (0.5f), corner, 1.0f);

    g.resetToDefaultState();
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    juce::Path lip;
    lip.startNewSubPath (r.getX() + corner, r.getBottom() + 0.5f);
    lip.lineTo (r.getRight() - corner, r.getBottom() + 0.5f);
    g.strokePath (lip, juce::PathStrokeType (1.0f));
}

/** A machined knob socket for a knob of the given bounds: a dark well behind
    the value arc, scale ticks just outside it and a brushed cap carrying
    the pointer dot. */
void drawSocket (juce::Graphics& g, juce::Rectangle<int> knob)
{
    const auto c = knob.toFloat().getCentre();
    const float arcRadius = (float) juce::jmin (knob.getWidth() / 2, knob.getHeight() / 2) - 2.0f;
    const bool large = arcRadius >= 34.0f;

    // Well under the arc.
    const float well = arcRadius + (large ? 5.0f : 3.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff08090a),
                                             c.x,
                                             c.y - well,
                                             juce::Colour (0xff17181b),
                                             c.x,
                                             c.y + well,
                                             false));
    g.fillEllipse (juce::Rectangle<float> (2.0f * well, 2.0f * well).withCentre (c));
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.drawEllipse (juce::Rectangle<float> (2.0f * well, 2.0f * well).withCentre (c).reduced (0.5f), 1.0f);

    // Scale ticks along the knob's travel, 1.2 pi to 2.8 pi.
    const int ticks = large ? 21 : 11;
    for (int i = 0; i < ticks; ++i)
    {
        const float a = 1.2f * pi + 1.6f * pi * (float) i / (float) (ticks - 1);
        const bool major = i == 0 || i == ticks - 1 || i == (ticks - 1) / 2;
        const float r0 = well + 2.0f, r1 = well + (major ? 6.0f : 4.0f);
        g.setColour ((major ? palette::idleText : juce::Colour (0xff5a5d63)).withAlpha (major ? 0.75f : 0.6f));
        g.drawLine (c.x + std::sin (a) * r0,
                    c.y - std::cos (a) * r0,
                    c.x + std::sin (a) * r1,
                    c.y - std::cos (a) * r1,
                    major ? 1.4f : 1.0f);
    }

    // Cap: a drop shadow, a metallic body lit from above, a bevel and a
    // soft specular highlight.
    const float cap = arcRadius - (large ? 9.0f : 7.0f);
    const auto capBounds = juce::Rectangle<float> (2.0f * cap, 2.0f * cap).withCentre (c);
    juce::Path capPath;
    capPath.addEllipse (capBounds);
    juce::DropShadow (juce::Colours::black.withAlpha (0.8f), large ? 10 : 7, { 0, 3 }).drawForPath (g, capPath);

    juce::ColourGradient body (juce::Colour (0xff3b3e44),
                               c.x,
                               capBounds.getY(),
                               juce::Colour (0xff1d1f23),
                               c.x,
                               capBounds.getBottom(),
                               false);
    body.addColour (0.5, juce::Colour (0xff2a2c31));
    g.setGradientFill (body);
    g.fillPath (capPath);

    // Concentric machining marks.
    for (float rr = cap - 2.0f; rr > 2.0f; rr -= 1.5f)
    {
        g.setColour (juce::Colours::white.withAlpha (0.012f + 0.01f * (rr / cap)));
        g.drawEllipse (juce::Rectangle<float> (2.0f * rr, 2.0f * rr).withCentre (c), 0.6f);
    }

    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.28f),
                                             c.x,
                                             capBounds.getY(),
                                             juce::Colours::white.withAlpha (0.0f),
                                             c.x,
                                             c.y,
                                             false));
    g.drawEllipse (capBounds.reduced (0.6f), 1.2f);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawEllipse (capBounds.expanded (0.5f), 1.0f);

    juce::ColourGradient shine (juce::Colours::white.withAlpha (0.10f),
                                c.x - cap * 0.3f,
                                c.y - cap * 0.55f,
                                juce::Colours::transparentWhite,
                                c.x - cap * 0.3f,
                                c.y + cap * 0.1f,
                                true);
    g.setGradientFill (shine);
    g.fillPath (capPath);
}

void caption (juce::Graphics& g,
              const juce::String& text,
              float centreX,
              float centreY,
              float size = 12.0f,
              juce::Colour colour = palette::idleText)
{
    const auto font = makeBoldFont (size);
    g.setFont (font);
    auto spaced = font.withExtraKerningFactor (0.12f);
    g.setFont (spaced);
    const auto w = spaced.getStringWidthFloat (text) + 8.0f;
    const juce::Rectangle<float> r (centreX - w / 2.0f, centreY - size * 0.6f, w, size * 1.2f);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawText (text, r.translated (0.0f, 1.0f), juce::Justification::centred, false);
    g.setColour (colour);
    g.drawText (text, r, juce::Justification::centred, false);
}

void screw (juce::Graphics& g, float x, float y)
{
    const auto r = juce::Rectangle<float> (7.0f, 7.0f).withCentre ({ x, y });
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
    g.drawLine (x - 2.2f, y + 1.2f, x + 2.2f, y - 1.2f, 1.1f);
}

juce::Image drawArtwork (int scale)
{
    juce::Image image (juce::Image::ARGB, width * scale, height * scale, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale ((float) scale));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // Base: charcoal with a gentle vertical falloff, grain and a vignette.
    g.setGradientFill (juce::ColourGradient (art::base, 0.0f, 72.0f, art::baseLow, 0.0f, (float) height, false));
    g.fillAll();
    addGrain (image, { 0, 0, width, height }, 7, 0.045f);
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
    g.fillRect (0, 0, width, 72);
    addGrain (image, { 0, 0, width, 72 }, 11, 0.03f);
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
    g.fillRoundedRectangle (26.0f, 27.0f, 3.0f, 16.0f, 1.5f);
    {
        auto font = makeBoldFont (15.0f).withExtraKerningFactor (0.14f);
        g.setFont (font);
        g.setColour (palette::text);
        g.drawText ("VESK AUDIO",
                    juce::Rectangle<float> (36.0f, 26.0f, 108.0f, 18.0f),
                    juce::Justification::centredLeft,
                    false);
    }

    // Product title, centred, with a quiet subtitle.
    {
        auto title = makeBoldFont (30.0f).withExtraKerningFactor (0.06f);
        g.setFont (title);
        const juce::Rectangle<float> r (0.0f, 12.0f, (float) width, 34.0f);
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.drawText ("ZQ-2", r.translated (0.0f, 1.5f), juce::Justification::centred, false);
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
    caption (g, "TRACK", 818.0f, 39.0f, 11.0f);
    drawRecess (g, { 854.0f, 22.0f, 104.0f, 34.0f }, 9.0f, juce::Colour (0xff101114));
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
        const juce::Rectangle<float> display (24.0f, 92.0f, 662.0f, 214.0f);
        drawPanel (g, display.expanded (6.0f), 16.0f);
        drawRecess (g, display, 12.0f, juce::Colour (0xff07080a));
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x1600d4ff),
                                                 display.getCentreX(),
                                                 display.getBottom(),
                                                 juce::Colours::transparentBlack,
                                                 display.getCentreX(),
                                                 display.getY(),
                                                 true));
        g.fillRoundedRectangle (display.reduced (1.0f), 12.0f);
    }

    // Lower-left panel: Learn, pivot, slope, gravity.
    drawPanel (g, { 23.0f, 320.0f, 392.0f, 171.0f }, 12.0f);
    caption (g, "TILT", 43.0f, 333.0f, 9.5f, palette::lightCyan.withAlpha (0.6f));
    drawRecess (g, { 85.0f, 341.0f, 117.0f, 46.0f }, 15.0f, juce::Colour (0xff0e0f12));
    drawSocket (g, { 66, 398, 64, 64 });
    drawSocket (g, { 158, 398, 64, 64 });
    drawSocket (g, { 266, 353, 100, 100 });
    caption (g, "PIVOT", 98.0f, 469.0f);
    caption (g, "SLOPE", 190.0f, 469.0f);
    caption (g, "GRAVITY", 316.0f, 468.0f);

    // Lower-middle panel: side chain, threshold, ratio.
    drawPanel (g, { 429.0f, 320.0f, 259.0f, 171.0f }, 12.0f);
    caption (g, "DUCK", 451.0f, 333.0f, 9.5f, palette::lightCyan.withAlpha (0.6f));
    drawRecess (g, { 507.0f, 337.0f, 102.0f, 37.0f }, 18.5f, juce::Colour (0xff0e0f12));
    drawSocket (g, { 471, 394, 64, 64 });
    drawSocket (g, { 581, 394, 64, 64 });
    caption (g, "THRESH", 503.0f, 462.0f);
    caption (g, "RATIO", 613.0f, 463.0f);

    // Right-hand column: gain, auto gain, output, HPF.
    drawPanel (g, { 709.0f, 91.0f, 135.0f, 400.0f }, 12.0f);
    drawSocket (g, { 744, 122, 64, 64 });
    caption (g, "GAIN", 776.0f, 190.0f);
    drawRecess (g, { 729.0f, 198.0f, 94.0f, 35.0f }, 17.5f, juce::Colour (0xff0e0f12));
    drawSocket (g, { 744, 258, 64, 64 });
    caption (g, "OUTPUT", 776.0f, 327.0f);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillRect (721, 343, 111, 1);
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.fillRect (721, 344, 111, 1);
    drawSocket (g, { 744, 364, 64, 64 });
    drawRecess (g, { 747.0f, 428.0f, 58.0f, 34.0f }, 17.0f, juce::Colour (0xff0e0f12));
    caption (g, "SUB CUT", 776.0f, 478.0f, 9.5f, palette::lightCyan.withAlpha (0.6f));

    // Meter panel: two grooves with a dB scale, clip housings, captions.
    drawPanel (g, { 865.0f, 91.0f, 96.0f, 400.0f }, 12.0f);
    for (float x : { 893.0f, 923.0f })
    {
        drawRecess (g, { x - 3.0f, 126.0f, 14.0f, 337.0f }, 7.0f, juce::Colour (0xff060708));
        drawRecess (g, { x - 3.0f, 115.0f, 14.0f, 14.0f }, 5.0f, juce::Colour (0xff140a0b));
    }
    {
        auto font = makeRegularFont (8.5f);
        g.setFont (font);
        for (int db = 0; db >= -60; db -= 12)
        {
            const float y = 129.0f + (float) (-db) / 60.0f * 331.0f;
            g.setColour (juce::Colours::white.withAlpha (0.18f));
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
    caption (g, "OUT", 897.0f, 476.0f, 11.0f);
    caption (g, "SC", 927.0f, 476.0f, 11.0f);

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
    const auto out = cwd.getChildFile (arg.empty() ? "resources/background.png" : arg.c_str());

    // The picture for 100 %, and the one for high-density screens and large
    // zooms beside it.
    const auto out2x = out.getSiblingFile (out.getFileNameWithoutExtension() + "@2x" + out.getFileExtension());
    for (auto [scale, file] : { std::pair { 1, out }, std::pair { 2, out2x } })
    {
        const auto image = drawArtwork (scale);
        file.deleteFile();
        juce::FileOutputStream stream (file);
        if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
        {
            std::cerr << "zq2-artwork: could not write " << file.getFullPathName() << std::endl;
            return 1;
        }
        std::cout << "wrote " << file.getFullPathName() << std::endl;
    }
    return 0;
}
