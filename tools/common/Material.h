#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

/** Deterministic material that behaves like music: a bass line with notes
    changing every half second and a kick on every beat. Used by the demo
    render and by the tests. */
namespace material
{
inline constexpr double twoPi = 6.283185307179586;

/** A bass line around 55 Hz; `harmonics` sets how many partials (1 = pure). */
inline juce::AudioBuffer<float>
    bass (double sr, double seconds, int harmonics, float amplitude = 0.4f, int channels = 2)
{
    const int n = (int) (sr * seconds);
    const double notes[] = { 55.0, 55.0, 73.42, 65.41, 49.0, 55.0, 82.41, 61.74 };
    juce::AudioBuffer<float> b (channels, n);
    double phase = 0.0;

    for (int i = 0; i < n; ++i)
    {
        phase += twoPi * notes[(i / (int) (sr / 2)) % 8] / sr;
        double v = 0.0;
        for (int h = 1; h <= harmonics; ++h)
            v += std::sin (phase * h) / h;
        for (int ch = 0; ch < channels; ++ch)
            b.setSample (ch, i, amplitude * (float) v);
    }
    return b;
}

/** A kick every half second: a decaying sine sweeping from `startHz` down
    toward `endHz`. */
inline juce::AudioBuffer<float> kick (double sr,
                                      double seconds,
                                      double startHz = 150.0,
                                      double endHz = 50.0,
                                      float amplitude = 0.8f,
                                      int channels = 2)
{
    const int n = (int) (sr * seconds);
    juce::AudioBuffer<float> b (channels, n);
    double phase = 0.0;

    for (int i = 0; i < n; ++i)
    {
        const double t = std::fmod (i / sr, 0.5);
        if (t < 1.0 / sr)
            phase = 0.0;
        phase += twoPi * (endHz + (startHz - endHz) * std::exp (-t * 30.0)) / sr;
        const float v = amplitude * (float) (std::exp (-t * 9.0) * std::sin (phase));
        for (int ch = 0; ch < channels; ++ch)
            b.setSample (ch, i, v);
    }
    return b;
}
} // namespace material
