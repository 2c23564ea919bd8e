#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class ZQ2AudioProcessor;

/** The plug-in window: a fixed 982 x 520 editor bound to one processor. */
class ZQ2AudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int editorWidth = 982;
    static constexpr int editorHeight = 520;

    explicit ZQ2AudioProcessorEditor (ZQ2AudioProcessor& processor);
    ~ZQ2AudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;

private:
    ZQ2AudioProcessor& zq2Processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZQ2AudioProcessorEditor)
};
