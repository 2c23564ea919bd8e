#pragma once

#include "AudioFiles.h"

#include "core/ZQ2AudioProcessor.h"

#include <functional>

/** Runs ZQ-2 over whole tracks the way a host would: a Bass instance on the
    main track (with the side-chain if given) and, for a kick track, a second
    instance in the Kick role of the same group. */
class RenderSession
{
public:
    RenderSession (const Track& main, const Track* sidechain, const Track* kick, int blockSize);

    ZQ2AudioProcessor& bass() { return *bassInstance; }

    /** Loads a host state block into the Bass instance. Throws ToolError. */
    void loadState (const juce::File& file);

    /** Sets a parameter in its own units after checking name, number and range. Throws ToolError. */
    void setParameter (const juce::String& id, const juce::String& value);

    /** Plays the material in a loop with Learn on until the Bass instance's
        Learn completes, applying its suggestions as the editor does, and
        then until the Kick instance (if any) has learned its fundamental or
        its Learn window has closed. Returns false when the material is too
        quiet for the Bass instance's Learn to finish. */
    bool learn (const std::function<void (double)>& progress);

    /** Whether the Kick instance found its fundamental in the last learn(), and what it is. */
    bool kickLearned() const { return kickLearnt; }
    float kickFundamentalHz() const { return kickInstance != nullptr ? kickInstance->detectHz.load() : 0.0f; }

    struct Result
    {
        juce::AudioBuffer<float> output;
        int latency = 0;
        // The display's ducking depth per 512 samples (the largest of the
        // blocks that overlap them), so that it reads alike at every block size.
        std::vector<float> duckDepthDb;
        double secondsPerBlock = 0.0; // of duckDepthDb's entries
    };

    /** Renders the whole track from a fresh start, latency removed and the
        tail flushed, so the output lines up with the input. */
    Result render (const std::function<void (double)>& progress);

    /** Every parameter as "Name: text", in host order. */
    juce::StringArray describeSettings() const;

private:
    void prepareAll();
    void processBlock (int start, int numSamples, bool loop, juce::AudioBuffer<float>* outputBuffer, int outputOffset);

    const Track& mainTrack;
    const Track* sidechainTrack;
    const Track* kickTrack;
    int blockSize;

    std::unique_ptr<ZQ2AudioProcessor> bassInstance, kickInstance;
    bool kickLearnt = false;
    juce::AudioBuffer<float> bassBuffer, kickBuffer;
    juce::MidiBuffer midi;
};

/** Level figures for the report. */
struct LevelStats
{
    float peakDb = -100.0f, rmsDb = -100.0f, truePeakDb = -100.0f;
};

LevelStats measureLevels (const juce::AudioBuffer<float>& audio, double sampleRate, bool withTruePeak);
