#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The small speech bubble with a text field in which a knob's value is
    typed. Owned by the knob, but a child of the knob's topmost ancestor so
    it can stand above the knob. */
class InlineValueBubble : public juce::Component
{
public:
    InlineValueBubble();

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::TextEditor textEditor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InlineValueBubble)
};
