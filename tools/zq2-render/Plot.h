#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <vector>

/** A picture of a render: the input and output spectra on a log frequency
    axis, and the ducking depth over time. */
juce::Image drawRenderPlot (const juce::AudioBuffer<float>& input,
                            const juce::AudioBuffer<float>& output,
                            double sampleRate,
                            const std::vector<float>& duckDepthDb,
                            double secondsPerBlock);

/** Average magnitude spectrum in dB (4096-point Hann frames, half overlap)
    of a buffer's channels summed to mono; 2048 bins. */
std::vector<float> averageSpectrumDb (const juce::AudioBuffer<float>& audio);
