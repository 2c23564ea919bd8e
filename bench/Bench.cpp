// Runs the engine in-process on generated stereo material and prints the
// cost per stereo frame and the share of one core it takes in real time.
//
//   zq2-bench [--seconds N] [--rate HZ] [--block N]

#include "core/ZQ2AudioProcessor.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace
{
struct Options
{
    double seconds = 60.0;
    double sampleRate = 48000.0;
    int blockSize = 512;
};

/** A few seconds of a bass line with a kick on the beat, looped by the caller. */
juce::AudioBuffer<float> makeMaterial (double sampleRate)
{
    const int length = (int) (sampleRate * 4.0);
    juce::AudioBuffer<float> b (2, length);
    const double notes[] = { 55.0, 55.0, 73.42, 65.41 };
    double bassPhase = 0.0, kickPhase = 0.0;

    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        const double hz = notes[(int) t % 4];
        bassPhase += 2.0 * juce::MathConstants<double>::pi * hz / sampleRate;
        const double bass = 0.35 * std::sin (bassPhase) + 0.12 * std::sin (2.0 * bassPhase) + 0.05 * std::sin (3.0 * bassPhase);

        const double beat = std::fmod (t, 0.5); // 120 bpm
        const double kickHz = 50.0 + 100.0 * std::exp (-beat * 30.0);
        kickPhase += 2.0 * juce::MathConstants<double>::pi * kickHz / sampleRate;
        const double kick = 0.6 * std::exp (-beat * 9.0) * std::sin (kickPhase);

        b.setSample (0, i, (float) (bass + kick));
        b.setSample (1, i, (float) (bass * 0.97 + kick));
    }
    return b;
}

struct Scenario
{
    const char* name;
    std::function<void (ZQ2AudioProcessor&)> setUp;
};

void setParam (ZQ2AudioProcessor& p, const char* id, float value)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

double runScenario (const Scenario& s, const Options& o, const juce::AudioBuffer<float>& material)
{
    ZQ2AudioProcessor p;
    s.setUp (p);
    p.setRateAndBufferSizeDetails (o.sampleRate, o.blockSize);
    p.prepareToPlay (o.sampleRate, o.blockSize);

    juce::AudioBuffer<float> buffer (p.getTotalNumInputChannels(), o.blockSize);
    juce::MidiBuffer midi;
    const auto totalFrames = (long long) (o.seconds * o.sampleRate);
    long long done = 0;
    int readPos = 0;
    std::chrono::nanoseconds spent { 0 };

    while (done < totalFrames)
    {
        const int n = (int) std::min<long long> (o.blockSize, totalFrames - done);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, material.getSample (ch, (readPos + i) % material.getNumSamples()));
        readPos = (readPos + n) % material.getNumSamples();

        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), 0, n);
        const auto start = std::chrono::steady_clock::now();
        p.processBlock (block, midi);
        spent += std::chrono::steady_clock::now() - start;
        done += n;
    }

    return (double) spent.count() / (double) totalFrames;
}
} // namespace

int main (int argc, char* argv[])
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string key = argv[i];
        if (key == "--seconds")
            o.seconds = std::atof (argv[i + 1]);
        else if (key == "--rate")
            o.sampleRate = std::atof (argv[i + 1]);
        else if (key == "--block")
            o.blockSize = std::atoi (argv[i + 1]);
        else
        {
            std::fprintf (stderr, "usage: zq2-bench [--seconds N] [--rate HZ] [--block N]\n");
            return 2;
        }
    }

    if (o.seconds <= 0.0 || o.sampleRate < 8000.0 || o.blockSize < 1)
    {
        std::fprintf (stderr, "zq2-bench: seconds, rate and block must be positive\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    const auto material = makeMaterial (o.sampleRate);

    const Scenario scenarios[] = {
        { "Bass chain (editor closed)", [] (ZQ2AudioProcessor&) {} },
        { "Bass chain, tp_safe off", [] (ZQ2AudioProcessor& p) { setParam (p, "tp_safe", 0.0f); } },
        { "Kick chain", [] (ZQ2AudioProcessor& p) { setParam (p, "role", 0.0f); } },
    };

    const double framePeriodNs = 1.0e9 / o.sampleRate;
    std::printf ("%.0f s of stereo at %.0f Hz in blocks of %d\n", o.seconds, o.sampleRate, o.blockSize);
    std::printf ("%-34s %14s %12s\n", "scenario", "ns/frame", "% of a core");

    for (const auto& s : scenarios)
    {
        const double ns = runScenario (s, o, material);
        std::printf ("%-34s %14.1f %12.3f\n", s.name, ns, 100.0 * ns / framePeriodNs);
    }
    return 0;
}
