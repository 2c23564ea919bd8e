#include "editor/ZQ2AudioProcessorEditor.h"

#include "core/ZQ2AudioProcessor.h"

ZQ2AudioProcessorEditor::ZQ2AudioProcessorEditor (ZQ2AudioProcessor& p) : AudioProcessorEditor (p), zq2Processor (p)
{
    setResizable (false, false);
    setSize (editorWidth, editorHeight);
}

ZQ2AudioProcessorEditor::~ZQ2AudioProcessorEditor()
{
    zq2Processor.editorOpen.store (false, std::memory_order_relaxed);
}

void ZQ2AudioProcessorEditor::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xff191a1e)); }
