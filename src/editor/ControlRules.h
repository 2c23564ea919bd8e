#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** When a control of the window or the settings panel does something, and
    why not when it does not: the one place for these rules. A control that
    does nothing now is dimmed, ignores the mouse, and says on hover what
    would make it work. */
namespace zq2::controlrules
{
enum class Control
{
    learn,
    gravity,
    pivot,
    slope,
    gain,
    autoGain,
    volume,
    hpfFreq,
    hpfToggle,
    sideChain,
    threshold,
    ratio,
    drive,
    oversampling,
    truePeak,
    focus,
    ceiling
};

/** The switches the rules depend on. */
struct Switches
{
    bool bass = true;
    bool autoGain = false;
    bool sideChain = false;
    bool hpf = false;
    bool truePeak = true;

    /** The switches as the parameters hold them now. */
    static Switches read (juce::AudioProcessorValueTreeState& parameters);
};

/** The control's name as the window shows it ("THRESH", "SUB CUT"). */
juce::String nameOf (Control control);

/** Empty while the control works; otherwise what would make it work, for
    its tooltip ("Switch SIDE CHAIN on to use THRESH"). */
juce::String whyInactive (Control control, const Switches& switches);

/** How opaque a control is drawn: dimmed ones clearly so. */
inline constexpr float inactiveAlpha = 0.25f;

/** A control under the rules, with what its tooltip says while it works. */
struct Ruled
{
    juce::Component* component;
    Control control;
    juce::String tip;
};

/** Enables or dims each control by the rules, and gives it its tooltip:
    its own while it works, otherwise what would make it work. Changes only
    what differs (this runs on every refresh). */
void apply (const std::vector<Ruled>& controls, const Switches& switches);
} // namespace zq2::controlrules
