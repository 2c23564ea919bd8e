/*
 * Records, as strings such as "pivot begin", each value change and gesture start or end the
 * processor reports for the listed parameters. balanced and count then read that log back after a
 * test has driven the editor. Listeners are attached in the constructor and removed in the
 * destructor.
 */
#pragma once

#include "core/ZQ2AudioProcessor.h"

namespace zq2ui
{
/** What a host hears of some parameters, in order: "pivot begin",
    "pivot value", "pivot end". */
struct GestureLog : public juce::AudioProcessorParameter::Listener
{
    GestureLog (ZQ2AudioProcessor& p, std::initializer_list<const char*> ids) : processor (p)
    {
        // Each id must name an existing parameter, since the looked-up pointer is used without a
        // check.
        for (auto* id : ids)
            processor.parameters.getParameter (id)->addListener (this);
    }

    ~GestureLog() override
    {
        // Removing from every parameter also covers whichever ids the constructor attached to.
        for (auto* param : processor.getParameters())
            param->removeListener (this);
    }

    juce::String idOf (int index) const
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
        // A parameter without a string ID is logged under its index number instead.
        return p != nullptr ? p->getParameterID() : juce::String (index);
    }

    void parameterValueChanged (int index, float) override { events.add (idOf (index) + " value"); }
    void parameterGestureChanged (int index, bool starting) override
    {
        events.add (idOf (index) + (starting ? " begin" : " end"));
    }

    /** Whether one parameter's gestures never overlap and all are closed. */
    bool balanced (const juce::String& id) const
    {
        int depth = 0;
        for (const auto& e : events)
        {
            // For example, begin, end, begin, end peaks at depth 1 and returns true, while two
            // begins in a row fail at the second.
            if (e == id + " begin" && ++depth > 1)
                return false;
            if (e == id + " end" && --depth < 0)
                return false;
        }
        // An unclosed begin leaves depth at 1, so the result is false; an id never logged gives
        // true.
        return depth == 0;
    }

    int count (const juce::String& event) const
    {
        int n = 0;
        for (const auto& e : events)
            n += e == event ? 1 : 0;
        return n;
    }

    ZQ2AudioProcessor& processor;
    juce::StringArray events;
};
} // namespace zq2ui
