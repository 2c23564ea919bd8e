#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The small speech bubble with a text field in which a knob's value is
    typed. Owned by the knob, but a child of the editor so it can stand
    above the knob and scales with the editor. */
class InlineValueBubble : public juce::Component
{
public:
    InlineValueBubble();

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::TextEditor textEditor;

    static inline const juce::Colour outlineColour { 0xff00d4ff };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InlineValueBubble)
};
