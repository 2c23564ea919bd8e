// What the host-level tests share: loading the built bundles of each format,
// finding parameters by name, and rendering audio through a hosted instance.
#pragma once

#include "PluginHost.h"

#include <gtest/gtest.h>

namespace zq2hosttest
{
enum class Format
{
    vst3,
    lv2
};

inline juce::String nameOf (Format format) { return format == Format::lv2 ? "LV2" : "VST3"; }

/** The built bundle, or the one ZQ2_VST3_BUNDLE / ZQ2_LV2_BUNDLE name: the
    packaging tests point these at an installed or unpacked copy. */
inline juce::File bundleOf (Format format)
{
    const auto chosen = [] (const char* variable, const char* built)
    {
        const auto path = juce::SystemStats::getEnvironmentVariable (variable, {});
        return juce::File (path.isNotEmpty() ? path : juce::String (built)).getLinkedTarget();
    };
#ifdef ZQ2_LV2_BUNDLE_PATH
    if (format == Format::lv2)
        return chosen ("ZQ2_LV2_BUNDLE", ZQ2_LV2_BUNDLE_PATH);
#endif
    juce::ignoreUnused (format);
    return chosen ("ZQ2_VST3_BUNDLE", ZQ2_VST3_BUNDLE_PATH);
}

inline std::unique_ptr<juce::AudioPluginInstance>
    loadFormat (Format format, juce::PluginDescription& description, juce::String& error)
{
    return zq2host::loadBundle (bundleOf (format), 48000.0, 512, description, error);
}

/** A hosted instance's parameter by its name: the formats place the host's
    bypass control differently (last in VST3, first in LV2). */
inline juce::AudioProcessorParameter& param (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (100) == name)
            return *p;

    ADD_FAILURE() << "no parameter named " << name;
    static juce::AudioParameterFloat none ({ "none", 1 }, "none", 0.0f, 1.0f, 0.0f);
    return none;
}

/** The host's bypass aside, the plug-in's own parameters in the host's order. */
inline juce::Array<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& instance)
{
    juce::Array<juce::AudioProcessorParameter*> result;
    for (auto* p : instance.getParameters())
        if (p != instance.getBypassParameter())
            result.add (p);
    return result;
}

constexpr int testBlockSize = 512;

/** A bass-range test signal (noise plus low tones), or a kick-like burst. */
inline juce::AudioBuffer<float> testSignal (int length, bool withNoise, bool kick = false)
{
    juce::Random rng (42);
    juce::AudioBuffer<float> signal (2, length);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
        {
            const float t = (float) (i % 12000);
            signal.setSample (ch,
                              i,
                              kick ? 0.8f * std::sin (0.0065f * t) * std::exp (-t / 2500.0f)
                                   : (withNoise ? 0.2f * (rng.nextFloat() - 0.5f) : 0.0f)
                                         + 0.3f * std::sin (0.0072f * (float) i)
                                         + 0.2f * std::sin (0.029f * (float) i + (float) ch));
        }
    return signal;
}

inline void prepare (juce::AudioPluginInstance& plugin, bool sidechain)
{
    auto layout = plugin.getBusesLayout();
    layout.inputBuses.getReference (1) =
        sidechain ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled();
    plugin.setBusesLayout (layout);
    plugin.setRateAndBufferSizeDetails (48000.0, testBlockSize);
    plugin.prepareToPlay (48000.0, testBlockSize);
}

/** Processes one block of `input` (and `sidechain`, when given) at `start`
    into `output`. */
inline void processBlockAt (juce::AudioPluginInstance& plugin,
                            const juce::AudioBuffer<float>& input,
                            const juce::AudioBuffer<float>* sidechain,
                            juce::AudioBuffer<float>& output,
                            int start)
{
    // The host sizes the buffer for every input and output channel.
    const int channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels(), 2);
    juce::AudioBuffer<float> buffer (channels, testBlockSize);
    juce::MidiBuffer midi;
    buffer.clear();
    for (int ch = 0; ch < 2; ++ch)
    {
        buffer.copyFrom (ch, 0, input, ch, start, testBlockSize);
        if (sidechain != nullptr && channels >= 4)
            buffer.copyFrom (2 + ch, 0, *sidechain, ch, start, testBlockSize);
    }
    plugin.processBlock (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        output.copyFrom (ch, start, buffer, ch, 0, testBlockSize);
}

struct Setting
{
    const char* name;
    float normalised;
};

/** Sets parameters as a host's automation or controls do. Done after
    prepareToPlay: JUCE's LV2 hosting makes a new instance there and gives it
    the old one's state, which holds only what that instance has processed. */
inline void apply (juce::AudioPluginInstance& plugin, std::initializer_list<Setting> settings)
{
    for (const auto& s : settings)
        param (plugin, s.name).setValueNotifyingHost (s.normalised);
}

/** Renders `input` through the hosted plug-in with the given settings;
    returns the output. */
inline juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin,
                                        const juce::AudioBuffer<float>& input,
                                        const juce::AudioBuffer<float>* sidechain = nullptr,
                                        std::initializer_list<Setting> settings = {})
{
    prepare (plugin, sidechain != nullptr);
    apply (plugin, settings);
    zq2host::pumpMessages (50);

    juce::AudioBuffer<float> output (2, input.getNumSamples());
    for (int start = 0; start + testBlockSize <= input.getNumSamples(); start += testBlockSize)
        processBlockAt (plugin, input, sidechain, output, start);

    plugin.releaseResources();
    return output;
}

/** The index of the first sample where two renders differ, or -1. */
inline int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < a.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            if (a.getSample (ch, i) != b.getSample (ch, i))
                return i;
    return -1;
}

inline double energy (const juce::AudioBuffer<float>& buffer)
{
    double sum = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            sum += (double) buffer.getSample (ch, i) * buffer.getSample (ch, i);
    return sum;
}
/** Runs a few blocks of silence so that what the plug-in reports after
    processing (the LV2 latency port) has reached the host. */
inline void settle (juce::AudioPluginInstance& instance, int blockSize = 512)
{
    const int channels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < 2; ++b)
    {
        buffer.clear();
        instance.processBlock (buffer, midi);
    }
    zq2host::pumpMessages (100);
}

/** Sets parameters while playing, as a user does, and lets them arrive (an
    LV2 plug-in reads its control ports in its next run); a render after it
    plays from the start with them. */
inline void setWhilePlaying (juce::AudioPluginInstance& plugin, std::initializer_list<Setting> settings)
{
    prepare (plugin, false);
    apply (plugin, settings);
    settle (plugin);
}
} // namespace zq2hosttest
