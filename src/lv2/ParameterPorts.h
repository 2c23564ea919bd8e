#pragma once

#include "lv2/PortSync.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

/** The LV2 wrapper's side of the plug-in's parameters: every parameter is
    also a control input port holding its value in the parameter's own
    units. This keeps the two in step between three threads without locks:
    the audio thread applies the host's port values at each run, the message
    thread's open window writes the plug-in's own changes to the host's
    ports, and the host's state thread saves and restores. */
namespace zq2::lv2ports
{
/** What the open LV2 window does for the plug-in: it alone can write the
    host's control ports. Message thread. */
struct PortWriter
{
    virtual ~PortWriter() = default;
    virtual void writePort (int parameterIndex, float value) = 0;
    virtual void touchPort (int parameterIndex, bool grabbed) = 0;
};

class ParameterPorts
{
public:
    /** The time in milliseconds (a wrapping counter). */
    using Clock = std::uint32_t (*)() noexcept;

    explicit ParameterPorts (juce::AudioProcessor& processor, Clock clock = &juce::Time::getMillisecondCounter);

    int size() const noexcept { return (int) ports.size(); }

    /** The host connected (or disconnected) a parameter's port. */
    void connect (int parameterIndex, const float* data) noexcept;

    /** Audio thread, at the start of each run (and once at activation):
        applies what changed on the ports since the last run. The window's own
        writes coming back are not applied again; a write the host refused
        gives way to the host's value; at the first run after a restore, a
        port the host merely restored gives way to the state. */
    void applyPorts() noexcept;

    /** Audio thread, after processing: calls `announce (parameterIndex,
        value)` for each value to announce to the host now (see
        PortSync::announceDue). */
    template <typename Announce>
    void forEachAnnouncement (Announce&& announce) noexcept
    {
        const auto nowMs = clock();
        for (int i = 0; i < size(); ++i)
        {
            auto& port = *ports[(size_t) i];
            if (port.sync.announceDue (portHoldsParameterValue (i, port.lastValue), nowMs))
                announce (i, getPlainValue (i));
        }
    }

    /** The host's state thread, when saving: what the host's ports held as far
        as the plug-in knows, as text to keep beside the state. */
    juce::String getHostValuesText() const;

    /** The host's state thread, right after the plug-in's state was restored,
        with the text saved beside it (empty if none): the next run settles
        the ports against the restored state. */
    void noteRestoredState (const juce::String& hostValuesWhenSaved);

    /** Message thread: the open window that writes the host's ports, or
        nullptr when it closes. An opening window writes the values the
        plug-in changed while none was open, and only those. */
    void setWriter (PortWriter* writer);

    /** From the processor's listener, on any thread: a parameter changed, or
        a gesture began or ended. Only the plug-in's own changes on the
        message thread (the window, a completed Learn, a state restored there)
        go to the host; the ports' own changes and the audio thread's never
        do. Never posts or locks. */
    void parameterChanged (int parameterIndex) noexcept;
    void gestureChanged (int parameterIndex, bool starting);

    /** Whether a port value means the parameter's present value. */
    bool portHoldsParameterValue (int parameterIndex, float portValue) const noexcept;

    /** The parameter's present value in its own units, as its port holds it. */
    float getPlainValue (int parameterIndex) const noexcept;

    /** A port's value as the parameter's normalised value. A toggled port is
        on above 0 (the framework's switches turn on only at 0.5). */
    static float portValueToNormalised (const juce::AudioProcessorParameter& parameter, float value) noexcept;

private:
    struct Port
    {
        const float* data = nullptr;
        float lastValue = std::numeric_limits<float>::quiet_NaN(); // audio thread
        PortSync sync;
        std::atomic<float> atRestore { std::numeric_limits<float>::quiet_NaN() };
        std::atomic<float> whenSaved { std::numeric_limits<float>::quiet_NaN() };
    };

    void settleRestoredState() noexcept;
    void setFromPort (int parameterIndex, float value) noexcept;
    bool changedByPlugin (int parameterIndex) const noexcept;
    void writeToHost (int parameterIndex);
    juce::AudioProcessorParameter* getParameter (int parameterIndex) const noexcept;

    juce::AudioProcessor& processor;
    const Clock clock;
    std::vector<std::unique_ptr<Port>> ports;
    std::atomic<std::uint32_t> runsStarted { 0 }; // written by the audio thread only
    std::atomic<bool> restoreToSettle { false };
    std::atomic<juce::Thread::ThreadID> applyingOn { nullptr };
    PortWriter* writer = nullptr; // message thread
};
} // namespace zq2::lv2ports
