/*
 * Draws a two-panel picture of a render. averageSpectrumDb mixes a buffer to mono, averages
 * Hann-windowed 4096-point FFT magnitudes over half-overlapping frames and returns dB per bin.
 * drawRenderPlot computes this for input and output, picks a shared top level, draws a
 * log-frequency grid and both curves through drawSpectrum. It then plots the ducking depth below
 * as a filled shape hanging from the top edge. drawSpectrum's bin-to-Hz mapping assumes the
 * 4096-point frames that averageSpectrumDb uses.
 */
#include "Plot.h"

#include <juce_dsp/juce_dsp.h>

std::vector<float> averageSpectrumDb (const juce::AudioBuffer<float>& audio)
{
    // At 48 kHz each of the 2048 bins covers 48000 / 4096 ≈ 11.7 Hz, and frames advance by 2048
    // samples.
    constexpr int order = 12, size = 1 << order, hop = size / 2;
    juce::dsp::FFT fft (order);
    juce::dsp::WindowingFunction<float> window ((size_t) size, juce::dsp::WindowingFunction<float>::hann, true);
    std::vector<double> sum ((size_t) size / 2, 0.0);
    std::vector<float> work ((size_t) size * 2);
    int frames = 0;

    const int length = audio.getNumSamples();
    // The start == 0 test guarantees one frame, zero-padded, even for audio shorter than 4096
    // samples. After that only whole frames are used, so samples after the last full frame are not
    // analysed.
    for (int start = 0; start == 0 || start + size <= length; start += hop)
    {
        // The whole work area is cleared because the frequency-only transform works on 2 * size
        // floats, and the tail of a short frame must be silence.
        std::fill (work.begin(), work.end(), 0.0f);
        // Dividing by the channel count makes the mono mix the average of the channels.
        for (int i = 0; i < size && start + i < length; ++i)
            for (int ch = 0; ch < audio.getNumChannels(); ++ch)
                work[(size_t) i] += audio.getSample (ch, start + i) / (float) audio.getNumChannels();

        window.multiplyWithWindowingTable (work.data(), (size_t) size);
        fft.performFrequencyOnlyForwardTransform (work.data(), true);
        // Magnitudes are divided by the FFT size before being summed across frames.
        for (size_t m = 0; m < sum.size(); ++m)
            sum[m] += work[m] / size;
        ++frames;
    }

    std::vector<float> db (sum.size());
    // The tiny offset keeps log10 away from zero, and results are floored at -120 dB; frames is at
    // least 1 here.
    for (size_t m = 0; m < db.size(); ++m)
        db[m] = (float) juce::jmax (-120.0, 20.0 * std::log10 (sum[m] / juce::jmax (1, frames) + 1.0e-12));
    return db;
}

namespace
{
const juce::Colour background (0xff191a1e), grid (0xff3a3d43), text (0xffc9ccd1), inputColour (0xffa5a3a8),
    outputColour (0xff00d4ff), duckColour (0xff8fe9ff);

void drawSpectrum (juce::Graphics& g,
                   juce::Rectangle<float> area,
                   const std::vector<float>& db,
                   double sampleRate,
                   float topDb,
                   juce::Colour colour)
{
    // The curve spans 84 dB, from topDb at the top of the area to topDb - 84 at the bottom; lower
    // values are clamped to the bottom edge.
    constexpr float minDb = 84.0f; // range shown below the top
    // log(hz / 20) / log(1000) maps 20 Hz to 0, about 632 Hz to 0.5 and 20 kHz to 1 across the
    // width.
    auto xFor = [&] (double hz)
    { return area.getX() + area.getWidth() * (float) (std::log (hz / 20.0) / std::log (1000.0)); };
    auto yFor = [&] (float v)
    { return area.getY() + area.getHeight() * juce::jlimit (0.0f, 1.0f, (topDb - v) / minDb); };

    juce::Path p;
    bool started = false;
    // Bin 0 and bins outside 20 Hz..20 kHz are skipped, and the first bin kept starts the path; at
    // 48 kHz that is bin 2, at about 23.4 Hz.
    for (size_t m = 1; m < db.size(); ++m)
    {
        // The bin spacing assumes the 4096-point frames of averageSpectrumDb.
        const double hz = m * sampleRate / 4096.0;
        if (hz < 20.0 || hz > 20000.0)
            continue;
        const auto pt = juce::Point<float> (xFor (hz), yFor (db[m]));
        started ? p.lineTo (pt) : p.startNewSubPath (pt);
        started = true;
    }
    g.setColour (colour);
    g.strokePath (p, juce::PathStrokeType (1.6f));
}
} // namespace

juce::Image drawRenderPlot (const juce::AudioBuffer<float>& input,
                            const juce::AudioBuffer<float>& output,
                            double sampleRate,
                            const std::vector<float>& duck,
                            double secondsPerBlock)
{
    constexpr int width = 1200, height = 760;
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);
    g.setFont (15.0f);

    // Spectra.
    const auto spectrumArea = juce::Rectangle<float> (70.0f, 50.0f, width - 100.0f, 400.0f);
    const auto inDb = averageSpectrumDb (input);
    const auto outDb = averageSpectrumDb (output);
    // The top of the scale is the loudest bin of either spectrum, rounded up to a multiple of 6
    // dB, plus 6 dB of headroom. A peak of -15.2 dB gives ceil(-2.53) * 6 + 6 = -6 dB.
    float topDb = -120.0f;
    for (size_t m = 0; m < inDb.size(); ++m)
        topDb = std::max ({ topDb, inDb[m], outDb[m] });
    topDb = std::ceil (topDb / 6.0f) * 6.0f + 6.0f;

    g.setColour (text);
    g.drawText ("Spectrum: input (grey) and output (cyan)", 70, 14, 700, 24, juce::Justification::centredLeft);

    for (double hz : { 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0 })
    {
        const float x =
            spectrumArea.getX() + spectrumArea.getWidth() * (float) (std::log (hz / 20.0) / std::log (1000.0));
        g.setColour (grid);
        g.drawVerticalLine ((int) x, spectrumArea.getY(), spectrumArea.getBottom());
        g.setColour (text);
        g.drawText (hz >= 1000.0 ? juce::String (hz / 1000.0) + "k" : juce::String ((int) hz),
                    (int) x - 30,
                    (int) spectrumArea.getBottom() + 4,
                    60,
                    18,
                    juce::Justification::centred);
    }
    // Eight lines, 12 dB apart, cover the same 84 dB span that drawSpectrum uses, labelled
    // downward from topDb.
    for (int step = 0; step <= 84; step += 12)
    {
        const float y = spectrumArea.getY() + spectrumArea.getHeight() * step / 84.0f;
        g.setColour (grid);
        g.drawHorizontalLine ((int) y, spectrumArea.getX(), spectrumArea.getRight());
        g.setColour (text);
        g.drawText (juce::String ((int) (topDb - step)) + " dB",
                    4,
                    (int) y - 9,
                    62,
                    18,
                    juce::Justification::centredRight);
    }

    drawSpectrum (g, spectrumArea, inDb, sampleRate, topDb, inputColour);
    drawSpectrum (g, spectrumArea, outDb, sampleRate, topDb, outputColour);

    // Ducking depth over time, drawn downward as a cut.
    const auto duckArea = juce::Rectangle<float> (70.0f, 540.0f, width - 100.0f, 180.0f);
    // The depth scale is at least 6 dB and is rounded up to a multiple of 3, giving four lines: a
    // deepest cut of 7.1 dB makes the scale 9, with lines at 0, 3, 6 and 9.
    float maxDuck = 6.0f;
    for (auto d : duck)
        maxDuck = std::max (maxDuck, d);
    maxDuck = std::ceil (maxDuck / 3.0f) * 3.0f;

    g.setColour (text);
    g.drawText ("Ducking depth over time (dB of cut)", 70, 504, 700, 24, juce::Justification::centredLeft);
    g.setColour (grid);
    g.drawRect (duckArea);
    for (float d = 0.0f; d <= maxDuck; d += maxDuck / 3.0f)
    {
        const float y = duckArea.getY() + duckArea.getHeight() * d / maxDuck;
        g.setColour (grid);
        g.drawHorizontalLine ((int) y, duckArea.getX(), duckArea.getRight());
        g.setColour (text);
        g.drawText ((d > 0.0f ? "-" : "") + juce::String (d, 1),
                    4,
                    (int) y - 9,
                    62,
                    18,
                    juce::Justification::centredRight);
    }

    // Each depth value covers secondsPerBlock, and labels fall on whole seconds of that total; the
    // jmax avoids dividing by zero when the list is empty.
    const double totalSeconds = duck.size() * secondsPerBlock;
    for (int s = 0; s <= (int) totalSeconds; ++s)
    {
        const float x = duckArea.getX() + duckArea.getWidth() * (float) (s / juce::jmax (totalSeconds, 1.0e-9));
        g.setColour (text);
        g.drawText (juce::String (s) + " s",
                    (int) x - 30,
                    (int) duckArea.getBottom() + 4,
                    60,
                    18,
                    juce::Justification::centred);
    }

    if (! duck.empty())
    {
        juce::Path p;
        // The shape starts and ends on the top edge, so 0 dB of cut lies along the top and deeper
        // cuts reach down, clamped to the area.
        p.startNewSubPath (duckArea.getX(), duckArea.getY());
        for (size_t i = 0; i < duck.size(); ++i)
        {
            const float x = duckArea.getX() + duckArea.getWidth() * (float) i / (float) duck.size();
            p.lineTo (x, duckArea.getY() + duckArea.getHeight() * juce::jlimit (0.0f, 1.0f, duck[i] / maxDuck));
        }
        p.lineTo (duckArea.getRight(), duckArea.getY());
        p.closeSubPath();
        g.setColour (duckColour.withAlpha (0.35f));
        g.fillPath (p);
        g.setColour (duckColour);
        g.strokePath (p, juce::PathStrokeType (1.2f));
    }

    return image;
}
