// Runs the engine in-process on generated stereo material and prints the
// cost per stereo frame and the share of one core it takes in real time:
// the straightforward reference engine and the fast one side by side, then
// the whole plug-in (parameters, slicing and all) around the fast one.
//
//   zq2-bench [--seconds N] [--rate HZ] [--block N]

#include "core/ZQ2AudioProcessor.h"
#include "editor/ZQ2AudioProcessorEditor.h"
#include "reference/Engine.h"

#include <algorithm>
#include <vector>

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
    std::string only; // run only the chains whose name contains this (and no editor)
};

/** A few seconds of a bass line (channels 0-1) and a kick on the beat
    (channels 2-3), looped by the caller. */
juce::AudioBuffer<float> makeMaterial (double sampleRate)
{
    const int length = (int) (sampleRate * 4.0);
    juce::AudioBuffer<float> b (4, length);
    const double notes[] = { 55.0, 55.0, 73.42, 65.41 };
    double bassPhase = 0.0, kickPhase = 0.0;

    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        const double hz = notes[(int) t % 4];
        bassPhase += 2.0 * juce::MathConstants<double>::pi * hz / sampleRate;
        const double bass =
            0.35 * std::sin (bassPhase) + 0.12 * std::sin (2.0 * bassPhase) + 0.05 * std::sin (3.0 * bassPhase);

        const double beat = std::fmod (t, 0.5); // 120 bpm
        const double kickHz = 50.0 + 100.0 * std::exp (-beat * 30.0);
        kickPhase += 2.0 * juce::MathConstants<double>::pi * kickHz / sampleRate;
        const double kick = 0.6 * std::exp (-beat * 9.0) * std::sin (kickPhase);

        b.setSample (0, i, (float) bass);
        b.setSample (1, i, (float) (bass * 0.97));
        b.setSample (2, i, (float) kick);
        b.setSample (3, i, (float) kick);
    }
    return b;
}

struct Scenario
{
    const char* name;
    std::function<void (ZQ2AudioProcessor&)> setUp;
    bool kickOnMainBus = false; // the instance measured is a Kick
    bool kickOnSideChain = false; // feed the kick into the side-chain bus
    bool groupKickInstance = false; // run an untimed Kick instance in the group
    std::function<void (BlockParams&)> engineSetUp = {}; // the same settings, for the bare engines
    bool decayingTail = false; // one hit, then silence: the filters ring down
};

void setParam (ZQ2AudioProcessor& p, const char* id, float value)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

void fill (juce::AudioBuffer<float>& buffer,
           int destChannel,
           const juce::AudioBuffer<float>& material,
           int srcChannel,
           int readPos,
           int n)
{
    for (int i = 0; i < n; ++i)
        buffer.setSample (destChannel, i, material.getSample (srcChannel, (readPos + i) % material.getNumSamples()));
}

/** Runs one engine type directly (no plug-in around it) and returns the
    nanoseconds per stereo frame. */
template <typename EngineType>
double runEngine (const Scenario& s, const Options& o, const juce::AudioBuffer<float>& material)
{
    juce::ScopedNoDenormals noDenormals; // as the plug-in does on the audio thread
    auto shared = std::make_unique<InterPluginSharedData>();
    EngineType engine, groupKick;
    engine.setSharedData (shared.get());
    groupKick.setSharedData (shared.get());

    BlockParams params;
    if (s.engineSetUp)
        s.engineSetUp (params);
    if (s.kickOnMainBus)
        params.roleIndex = 0;
    BlockParams kickParams;
    kickParams.roleIndex = 0;
    engine.prepare (o.sampleRate, o.blockSize, 2, params);
    groupKick.prepare (o.sampleRate, o.blockSize, 2, kickParams);

    juce::AudioBuffer<float> buffer (2, o.blockSize), sc (2, o.blockSize), kickBuffer (2, o.blockSize);
    const auto totalFrames = (long long) (o.seconds * o.sampleRate);
    long long done = 0;
    int readPos = 0;
    std::chrono::nanoseconds spent { 0 };

    while (done < totalFrames)
    {
        const int n = (int) std::min<long long> (o.blockSize, totalFrames - done);
        const int mainSource = s.kickOnMainBus ? 2 : 0;
        for (int ch = 0; ch < 2; ++ch)
        {
            fill (buffer, ch, material, mainSource + ch, readPos, n);
            fill (sc, ch, material, 2 + ch, readPos, n);
            fill (kickBuffer, ch, material, 2 + ch, readPos, n);
        }
        if (s.decayingTail && done > 0)
            buffer.clear();

        if (s.groupKickInstance)
        {
            juce::AudioBuffer<float> kickView (kickBuffer.getArrayOfWritePointers(), 2, 0, n);
            groupKick.processKick (kickView, 2, kickParams);
        }
        readPos = (readPos + n) % material.getNumSamples();

        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, 0, n);
        typename EngineType::SideChain side;
        if (s.kickOnSideChain)
            side = { sc.getArrayOfWritePointers(), 2 };

        const auto start = std::chrono::steady_clock::now();
        if (s.kickOnMainBus)
            engine.processKick (block, 2, params);
        else
            engine.processBass (block, 2, side, params);
        spent += std::chrono::steady_clock::now() - start;
        done += n;
    }

    return (double) spent.count() / (double) totalFrames;
}

double runScenario (const Scenario& s, const Options& o, const juce::AudioBuffer<float>& material)
{
    ZQ2AudioProcessor p;
    if (s.kickOnSideChain)
        p.getBus (true, 1)->enable (true);
    s.setUp (p);
    p.setRateAndBufferSizeDetails (o.sampleRate, o.blockSize);
    p.prepareToPlay (o.sampleRate, o.blockSize);

    ZQ2AudioProcessor groupKick;
    setParam (groupKick, "role", 0.0f);
    groupKick.prepareToPlay (o.sampleRate, o.blockSize);
    juce::AudioBuffer<float> kickBuffer (2, o.blockSize);

    juce::AudioBuffer<float> buffer (p.getTotalNumInputChannels(), o.blockSize);
    juce::MidiBuffer midi;
    const auto totalFrames = (long long) (o.seconds * o.sampleRate);
    long long done = 0;
    int readPos = 0;
    std::chrono::nanoseconds spent { 0 };

    while (done < totalFrames)
    {
        const int n = (int) std::min<long long> (o.blockSize, totalFrames - done);
        const int mainSource = s.kickOnMainBus ? 2 : 0;
        for (int ch = 0; ch < 2; ++ch)
            fill (buffer, ch, material, mainSource + ch, readPos, n);
        if (s.decayingTail && done > 0)
            for (int ch = 0; ch < 2; ++ch)
                buffer.clear (ch, 0, n);
        if (s.kickOnSideChain)
            for (int ch = 2; ch < 4; ++ch)
                fill (buffer, ch, material, ch, readPos, n);

        if (s.groupKickInstance)
        {
            for (int ch = 0; ch < 2; ++ch)
                fill (kickBuffer, ch, material, 2 + ch, readPos, n);
            juce::AudioBuffer<float> kickView (kickBuffer.getArrayOfWritePointers(), 2, 0, n);
            groupKick.processBlock (kickView, midi);
        }
        readPos = (readPos + n) % material.getNumSamples();

        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), 0, n);
        const auto start = std::chrono::steady_clock::now();
        p.processBlock (block, midi);
        spent += std::chrono::steady_clock::now() - start;
        done += n;
    }

    return (double) spent.count() / (double) totalFrames;
}
/** One paint of the whole editor into an image, or one refresh (the
    timer's work and the paint of what it repaints: display and meters),
    with ducking against a side-chain kick and the spectra flowing: the
    median over many frames, audio advancing one 16 ms frame between paints
    as it does in a host. */
double medianEditorPaintMs (const Options& o,
                            const juce::AudioBuffer<float>& material,
                            bool refreshOnly,
                            float zoom = 1.0f)
{
    ZQ2AudioProcessor p;
    p.getBus (true, 1)->enable (true);
    setParam (p, "dyn_on", 1.0f);
    setParam (p, "dyn_thresh", -30.0f);
    setParam (p, "gravity", 10.0f);
    setParam (p, "hpf_on", 1.0f);
    p.setRateAndBufferSizeDetails (o.sampleRate, o.blockSize);
    p.prepareToPlay (o.sampleRate, o.blockSize);
    std::unique_ptr<ZQ2AudioProcessorEditor> editor (dynamic_cast<ZQ2AudioProcessorEditor*> (p.createEditorIfNeeded()));
    editor->setZoom (zoom);

    juce::AudioBuffer<float> buffer (p.getTotalNumInputChannels(), o.blockSize);
    juce::MidiBuffer midi;
    int readPos = 0;
    auto play = [&] (int samples)
    {
        for (int done = 0; done < samples; done += o.blockSize)
        {
            for (int ch = 0; ch < 4; ++ch)
                fill (buffer, ch, material, ch, readPos, o.blockSize);
            readPos = (readPos + o.blockSize) % material.getNumSamples();
            p.processBlock (buffer, midi);
        }
    };

    play ((int) o.sampleRate); // a second of audio before the first frame
    // Opaque, like the window surface the editor paints into.
    juce::Image frame (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);
    std::vector<double> times;
    for (int i = 0; i < 240; ++i)
    {
        play ((int) (o.sampleRate * 0.016));
        juce::Graphics g (frame);
        const auto start = std::chrono::steady_clock::now();
        if (refreshOnly)
        {
            editor->refresh (true); // as the timer does it while the window is seen
            g.reduceClipRegion (ZQ2AudioProcessorEditor::liveAreas());
        }
        editor->paintEntireComponent (g, true);
        times.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
    }

    p.editorBeingDeleted (editor.get());
    std::sort (times.begin(), times.end());
    return times[times.size() / 2];
}

/** One refresh of a seen window with nothing moving (silence, nothing
    changing, everything come to rest): the timer's work alone, nothing
    painted. The median, in ms. */
double medianIdleTickMs (const Options& o)
{
    ZQ2AudioProcessor p;
    p.setRateAndBufferSizeDetails (o.sampleRate, o.blockSize);
    p.prepareToPlay (o.sampleRate, o.blockSize);
    std::unique_ptr<ZQ2AudioProcessorEditor> editor (dynamic_cast<ZQ2AudioProcessorEditor*> (p.createEditorIfNeeded()));
    juce::AudioBuffer<float> silence (p.getTotalNumInputChannels(), o.blockSize);
    silence.clear();
    juce::MidiBuffer midi;

    // Until a refresh finds nothing to do.
    for (int i = 0; i < 2000; ++i)
    {
        p.processBlock (silence, midi);
        if (! editor->refresh (true))
            break;
    }

    std::vector<double> times;
    for (int i = 0; i < 2000; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        editor->refresh (true);
        times.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
    }
    p.editorBeingDeleted (editor.get());
    std::sort (times.begin(), times.end());
    return times[times.size() / 2];
}
} // namespace

int main (int argc, char* argv[])
{
    Options o;
    const char* usage = "usage: zq2-bench [--seconds N] [--rate HZ] [--block N] [--only TEXT]\n";
    for (int i = 1; i < argc; i += 2)
    {
        const std::string key = argv[i];
        if (key == "--help" || key == "-h")
        {
            std::printf ("%s", usage);
            return 0;
        }
        if (i + 1 >= argc)
        {
            std::fprintf (stderr, "zq2-bench: '%s' needs a value, or is unknown\n%s", key.c_str(), usage);
            return 2;
        }
        if (key == "--seconds")
            o.seconds = std::atof (argv[i + 1]);
        else if (key == "--rate")
            o.sampleRate = std::atof (argv[i + 1]);
        else if (key == "--block")
            o.blockSize = std::atoi (argv[i + 1]);
        else if (key == "--only")
            o.only = argv[i + 1];
        else
        {
            std::fprintf (stderr, "zq2-bench: unknown option '%s'\n%s", key.c_str(), usage);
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

    auto ducking = [] (ZQ2AudioProcessor& p)
    {
        setParam (p, "dyn_on", 1.0f);
        setParam (p, "dyn_thresh", -30.0f);
    };
    auto engineDucking = [] (BlockParams& b)
    {
        b.dynOn = true;
        b.dynThreshDb = -30.0f;
    };
    auto none = [] (ZQ2AudioProcessor&) {};

    const Scenario scenarios[] = {
        { "Bass chain, editor closed", none },
        { "Bass chain, tp_safe off",
          [] (ZQ2AudioProcessor& p) { setParam (p, "tp_safe", 0.0f); },
          false,
          false,
          false,
          [] (BlockParams& b) { b.tpSafe = false; } },
        { "Bass, ducking on side-chain kick", ducking, false, true, false, engineDucking },
        { "Bass, ducking on group kick", ducking, false, false, true, engineDucking },
        { "Bass, editor open (analyser)",
          [] (ZQ2AudioProcessor& p) { p.editorOpen = true; },
          false,
          false,
          false,
          [] (BlockParams& b) { b.editorOpen = true; } },
        { "Bass, Learn on (analyser)",
          [] (ZQ2AudioProcessor& p) { setParam (p, "learn", 1.0f); },
          false,
          false,
          false,
          [] (BlockParams& b) { b.learn = true; } },
        { "Kick chain", [] (ZQ2AudioProcessor& p) { setParam (p, "role", 0.0f); }, true },
        { "Bass, decaying tail (hit, then silence)", none, false, false, false, {}, true },
    };

    const double framePeriodNs = 1.0e9 / o.sampleRate;
    std::printf ("%.0f s of stereo at %.0f Hz in blocks of %d; ns per stereo frame\n",
                 o.seconds,
                 o.sampleRate,
                 o.blockSize);
    std::printf ("%-40s %10s %10s %8s %10s %12s\n",
                 "scenario",
                 "reference",
                 "fast",
                 "speed-up",
                 "plug-in",
                 "% of a core");

    for (const auto& s : scenarios)
    {
        if (! o.only.empty() && std::string (s.name).find (o.only) == std::string::npos)
            continue;
        const double slow = runEngine<reference::Engine> (s, o, material);
        const double fast = runEngine<Engine> (s, o, material);
        const double plugin = runScenario (s, o, material);
        std::printf ("%-40s %10.1f %10.1f %7.1fx %10.1f %12.3f\n",
                     s.name,
                     slow,
                     fast,
                     slow / fast,
                     plugin,
                     100.0 * plugin / framePeriodNs);
    }
    std::printf ("(%% of a core: the plug-in's share of one core in real time at this rate.)\n");
    if (! o.only.empty())
        return 0;

    // The window: one paint of the whole editor, and one refresh as the
    // timer does it 62 times a second (target: at most 0.5 ms).
    const double paintMs = medianEditorPaintMs (o, material, false);
    std::printf ("\n%-40s %10.2f ms %12.3f\n",
                 "Editor paint, 982 x 520 (median)",
                 paintMs,
                 100.0 * paintMs * 62.5 / 1000.0);
    const double refreshMs = medianEditorPaintMs (o, material, true);
    std::printf ("%-40s %10.2f ms %12.3f\n",
                 "Editor refresh, audio playing (median)",
                 refreshMs,
                 100.0 * refreshMs * 62.5 / 1000.0);
    // A still window: its timer's own work, at the rate it slows to.
    const double idleMs = medianIdleTickMs (o);
    std::printf ("%-40s %10.4f ms %12.3f\n",
                 "Editor idle tick, nothing moving (median)",
                 idleMs,
                 100.0 * idleMs * 1000.0 / ZQ2AudioProcessorEditor::quietInterval / 1000.0);

    // At 200 % (1964 x 1040 pixels; target: at most 4 ms for a whole paint).
    const double largeMs = medianEditorPaintMs (o, material, false, 2.0f);
    std::printf ("%-40s %10.2f ms %12.3f\n",
                 "Editor paint at 200 % (median)",
                 largeMs,
                 100.0 * largeMs * 62.5 / 1000.0);
    return 0;
}
