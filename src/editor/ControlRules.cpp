/*
 * Reads five switches from the parameter state, decides from them whether each control works, and
 * when one does not, words what would make it work. whyInactive builds its messages on nameOf, and
 * apply takes an empty reason to mean the control is enabled. apply writes a component's enabled
 * state, opacity or tooltip only when it differs from what is wanted, so calling it on every
 * refresh leaves matching controls untouched.
 */
#include "editor/ControlRules.h"

#include "core/ParameterIds.h"

namespace zq2::controlrules
{
Switches Switches::read (juce::AudioProcessorValueTreeState& parameters)
{
    // A parameter that cannot be found reads as the fallback: Bass role, true-peak on, all other
    // switches off, the same as the struct's defaults.
    auto raw = [&parameters] (const char* id, float fallback)
    {
        auto* value = parameters.getRawParameterValue (id);
        return value != nullptr ? value->load (std::memory_order_relaxed) : fallback;
    };
    Switches s;
    // The role is rounded, and any nonzero result counts as Bass: 0.4 rounds to 0 (Kick), 0.6
    // rounds to 1 (Bass).
    s.bass = juce::roundToInt (raw (ParamIDs::role, 1.0f)) != 0;
    // Switches are held as floats, and anything above 0.5 counts as on.
    s.autoGain = raw (ParamIDs::autogain, 0.0f) > 0.5f;
    s.sideChain = raw (ParamIDs::dynOn, 0.0f) > 0.5f;
    s.hpf = raw (ParamIDs::hpfOn, 0.0f) > 0.5f;
    s.truePeak = raw (ParamIDs::tpSafe, 1.0f) > 0.5f;
    return s;
}

juce::String nameOf (Control control)
{
    switch (control)
    {
        case Control::learn:
            return "LEARN";
        case Control::gravity:
            return "GRAVITY";
        case Control::pivot:
            return "PIVOT";
        case Control::slope:
            return "SLOPE";
        case Control::gain:
            return "GAIN";
        case Control::autoGain:
            return "AUTO GAIN";
        case Control::volume:
            return "OUTPUT";
        case Control::hpfFreq:
            return "SUB CUT";
        case Control::hpfToggle:
            return "HPF";
        case Control::sideChain:
            return "SIDE CHAIN";
        case Control::threshold:
            return "THRESH";
        case Control::ratio:
            return "RATIO";
        case Control::drive:
            return "DRIVE TYPE";
        case Control::oversampling:
            return "OVERSAMPLING";
        case Control::truePeak:
            return "TRUE-PEAK SAFE";
        case Control::focus:
            return "SC FOCUS";
        case Control::ceiling:
            return "TP CEILING";
    }
    // Reached only by a value outside the listed enumerators, which then gets an empty name.
    return {};
}

juce::String whyInactive (Control control, const Switches& s)
{
    const auto name = nameOf (control);

    // A Kick track only feeds its group: nothing of its own applies.
    if (! s.bass)
        return "A Kick track only sends to its group: choose a Bass track under TRACK to use " + name;

    switch (control)
    {
        case Control::gain:
            return s.autoGain ? "Switch AUTO GAIN off to set GAIN by hand" : juce::String();
        case Control::threshold:
        case Control::ratio:
        case Control::focus:
            // The three side-chain controls share one message, so RATIO reads "Switch SIDE CHAIN
            // on to use RATIO".
            return s.sideChain ? juce::String() : "Switch SIDE CHAIN on to use " + name;
        case Control::hpfFreq:
            return s.hpf ? juce::String() : "Switch HPF on to use " + name;
        case Control::ceiling:
            return s.truePeak ? juce::String() : "Switch TRUE-PEAK SAFE on to use " + name;
        // Controls that always work in the Bass role fall through to the empty reason.
        case Control::learn:
        case Control::gravity:
        case Control::pivot:
        case Control::slope:
        case Control::autoGain:
        case Control::volume:
        case Control::hpfToggle:
        case Control::sideChain:
        case Control::drive:
        case Control::oversampling:
        case Control::truePeak:
            break;
    }
    return {};
}

void apply (const std::vector<Ruled>& controls, const Switches& switches)
{
    for (const auto& ruled : controls)
    {
        auto& c = *ruled.component;
        const auto why = whyInactive (ruled.control, switches);
        const bool enabled = why.isEmpty();
        const float alpha = enabled ? 1.0f : inactiveAlpha;
        // Each setter is called only on a change, so a refresh that changes nothing costs no
        // repaint from these calls.
        if (c.isEnabled() != enabled)
            c.setEnabled (enabled);
        if (c.getAlpha() != alpha)
            c.setAlpha (alpha);
        // Components without a settable tooltip are still enabled or dimmed, but get no tooltip.
        if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (&c))
        {
            // A working control shows its own tip, a dimmed one shows the reason.
            const auto& tip = enabled ? ruled.tip : why;
            if (client->getTooltip() != tip)
                client->setTooltip (tip);
        }
    }
}
} // namespace zq2::controlrules
