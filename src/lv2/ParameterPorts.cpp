#include "lv2/ParameterPorts.h"

#include "lv2/PortRestore.h"

#include <cmath>

namespace zq2::lv2ports
{
ParameterPorts::ParameterPorts (juce::AudioProcessor& processorIn, Clock clockIn)
    : processor (processorIn), clock (clockIn)
{
    for (int i = 0; i < processor.getParameters().size(); ++i)
        ports.push_back (std::make_unique<Port>());
}

void ParameterPorts::connect (int parameterIndex, const float* data) noexcept
{
    if (juce::isPositiveAndBelow (parameterIndex, size()))
        ports[(size_t) parameterIndex]->data = data;
}

void ParameterPorts::applyPorts() noexcept
{
    const auto nowMs = clock();
    const auto runs = runsStarted.load (std::memory_order_relaxed) + 1;
    runsStarted.store (runs, std::memory_order_relaxed);

    // What the parameters' listeners hear from here on is the host's word, not
    // the plug-in's own change.
    applyingOn = juce::Thread::getCurrentThreadId();

    if (restoreToSettle.exchange (false))
        settleRestoredState();

    for (int i = 0; i < size(); ++i)
    {
        auto& port = *ports[(size_t) i];
        if (port.data == nullptr)
            continue;

        const auto value = *port.data;
        if (std::isnan (value))
            continue;

        if (value == port.lastValue)
        {
            // The host kept its value over the window's write (automation
            // playing): its value holds, in the plug-in too.
            if (port.sync.hostRefusedUiWrites (nowMs, runs) && ! portHoldsParameterValue (i, value))
                setFromPort (i, value);
            continue;
        }

        port.lastValue = value;
        port.sync.hostValue.store (value, std::memory_order_relaxed);

        if (! port.sync.isUiEcho (value, nowMs))
            setFromPort (i, value);

        if (portHoldsParameterValue (i, value))
            port.sync.hostUninformed.store (false, std::memory_order_relaxed);
    }

    applyingOn = nullptr;
}

// The first run after a state was restored. The state holds the parameters; the
// ports hold what the host restored for them, or nothing new. A port the host
// left alone since the restore, or that holds just what the host held when the
// state was saved (the host never saw the plug-in's own changes, such as a
// Learn with no window open), is stale: the state wins, and the host is told
// where it can be. Any other value is the host's later word, applied as any
// port change.
void ParameterPorts::settleRestoredState() noexcept
{
    for (int i = 0; i < size(); ++i)
    {
        auto& port = *ports[(size_t) i];
        const auto* parameter = getParameter (i);
        if (port.data == nullptr || parameter == nullptr)
            continue;

        const auto value = *port.data;
        if (isHostsLaterWord (*parameter,
                              value,
                              port.atRestore.load (std::memory_order_relaxed),
                              port.whenSaved.load (std::memory_order_relaxed)))
            continue;

        port.lastValue = value;
        port.sync.hostValue.store (value, std::memory_order_relaxed);

        if (std::isnan (value) || ! portHoldsParameterValue (i, value))
        {
            port.sync.hostUninformed.store (true, std::memory_order_relaxed);
            port.sync.announce.store (true, std::memory_order_relaxed);
        }
    }
}

juce::String ParameterPorts::getHostValuesText() const
{
    std::vector<float> values;
    for (const auto& port : ports)
        values.push_back (port->sync.hostValue.load (std::memory_order_relaxed));

    return writeValues (values);
}

void ParameterPorts::noteRestoredState (const juce::String& hostValuesWhenSaved)
{
    const auto saved = readValues (hostValuesWhenSaved, ports.size());

    for (size_t i = 0; i < ports.size(); ++i)
    {
        auto& port = *ports[i];
        port.atRestore.store (port.data != nullptr ? *port.data : std::numeric_limits<float>::quiet_NaN(),
                              std::memory_order_relaxed);
        port.whenSaved.store (saved[i], std::memory_order_relaxed);
    }

    restoreToSettle = true;
}

void ParameterPorts::setWriter (PortWriter* newWriter)
{
    writer = newWriter;
    if (writer == nullptr)
        return;

    // The host already holds every value but those the plug-in changed while
    // no window was open: opening the window is no edit.
    for (int i = 0; i < size(); ++i)
        if (ports[(size_t) i]->sync.hostUninformed.load (std::memory_order_relaxed))
            writeToHost (i);
}

bool ParameterPorts::changedByPlugin (int parameterIndex) const noexcept
{
    return juce::isPositiveAndBelow (parameterIndex, size()) && applyingOn != juce::Thread::getCurrentThreadId()
           && juce::MessageManager::existsAndIsCurrentThread();
}

void ParameterPorts::parameterChanged (int parameterIndex) noexcept
{
    if (! changedByPlugin (parameterIndex))
        return;

    if (writer != nullptr)
    {
        writeToHost (parameterIndex);
        return;
    }

    // No window: the host is told where it listens, and the next window
    // writes it.
    auto& sync = ports[(size_t) parameterIndex]->sync;
    sync.hostUninformed.store (true, std::memory_order_relaxed);
    sync.announce.store (true, std::memory_order_relaxed);
}

void ParameterPorts::gestureChanged (int parameterIndex, bool starting)
{
    if (changedByPlugin (parameterIndex) && writer != nullptr)
        writer->touchPort (parameterIndex, starting);
}

void ParameterPorts::writeToHost (int parameterIndex)
{
    const auto value = getPlainValue (parameterIndex);
    auto& sync = ports[(size_t) parameterIndex]->sync;
    sync.noteUiWrite (value, clock(), runsStarted.load (std::memory_order_relaxed));
    writer->writePort (parameterIndex, value);
    sync.hostUninformed.store (false, std::memory_order_relaxed);
    sync.announce.store (false, std::memory_order_relaxed);
}

void ParameterPorts::setFromPort (int parameterIndex, float value) noexcept
{
    if (auto* parameter = getParameter (parameterIndex))
    {
        const auto normalised = portValueToNormalised (*parameter, value);
        if (normalised != parameter->getValue())
            parameter->setValueNotifyingHost (normalised);
    }
}

bool ParameterPorts::portHoldsParameterValue (int parameterIndex, float portValue) const noexcept
{
    if (auto* parameter = getParameter (parameterIndex))
        return portValueToNormalised (*parameter, portValue) == parameter->getValue();

    return true;
}

float ParameterPorts::getPlainValue (int parameterIndex) const noexcept
{
    if (auto* parameter = getParameter (parameterIndex))
    {
        if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter))
            return ranged->convertFrom0to1 (parameter->getValue());

        return parameter->getValue();
    }

    return 0.0f;
}

float ParameterPorts::portValueToNormalised (const juce::AudioProcessorParameter& parameter, float value) noexcept
{
    if (parameter.isBoolean())
        return value > 0.0f ? 1.0f : 0.0f;

    if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (&parameter))
        return ranged->convertTo0to1 (value);

    return juce::jlimit (0.0f, 1.0f, value);
}

juce::AudioProcessorParameter* ParameterPorts::getParameter (int parameterIndex) const noexcept
{
    return processor.getParameters()[parameterIndex];
}
} // namespace zq2::lv2ports
