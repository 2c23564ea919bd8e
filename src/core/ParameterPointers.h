#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

#include "core/ParameterIds.h"

namespace zq2
{
/** Raw value pointers of the parameters the engine reads, looked up once so
    the audio thread never searches the tree. A parameter that cannot be found
    leaves its pointer null; readers then use a fixed fallback. */
struct ParameterPointers
{
    std::atomic<float>* learn = nullptr;
    std::atomic<float>* gravity = nullptr;
    std::atomic<float>* pivot = nullptr;
    std::atomic<float>* autogain = nullptr;
    std::atomic<float>* volume = nullptr;
    std::atomic<float>* slope = nullptr;
    std::atomic<float>* role = nullptr;
    std::atomic<float>* group = nullptr;
    std::atomic<float>* gain = nullptr;
    std::atomic<float>* hpfFreq = nullptr;
    std::atomic<float>* hpfOn = nullptr;
    std::atomic<float>* dynOn = nullptr;
    std::atomic<float>* dynThresh = nullptr;
    std::atomic<float>* scRatio = nullptr;
    std::atomic<float>* scFocus = nullptr;
    std::atomic<float>* tpSafe = nullptr;
    std::atomic<float>* tpCeiling = nullptr;

    void bind (juce::AudioProcessorValueTreeState& tree)
    {
        learn = tree.getRawParameterValue (ParamIDs::learn);
        gravity = tree.getRawParameterValue (ParamIDs::gravity);
        pivot = tree.getRawParameterValue (ParamIDs::pivot);
        autogain = tree.getRawParameterValue (ParamIDs::autogain);
        volume = tree.getRawParameterValue (ParamIDs::volume);
        slope = tree.getRawParameterValue (ParamIDs::slope);
        role = tree.getRawParameterValue (ParamIDs::role);
        group = tree.getRawParameterValue (ParamIDs::group);
        gain = tree.getRawParameterValue (ParamIDs::gain);
        hpfFreq = tree.getRawParameterValue (ParamIDs::hpfFreq);
        hpfOn = tree.getRawParameterValue (ParamIDs::hpfOn);
        dynOn = tree.getRawParameterValue (ParamIDs::dynOn);
        dynThresh = tree.getRawParameterValue (ParamIDs::dynThresh);
        scRatio = tree.getRawParameterValue (ParamIDs::scRatio);
        scFocus = tree.getRawParameterValue (ParamIDs::scFocus);
        tpSafe = tree.getRawParameterValue (ParamIDs::tpSafe);
        tpCeiling = tree.getRawParameterValue (ParamIDs::tpCeiling);
    }

    /** Reads a raw value, or the fallback when the pointer is missing. */
    static float read (const std::atomic<float>* p, float fallback) noexcept
    {
        return p != nullptr ? p->load (std::memory_order_relaxed) : fallback;
    }
};
} // namespace zq2
