#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>

/** What the LV2 wrapper knows of one parameter's control port, between the
    window (message thread), which writes the parameter's value to the
    host's port, and run() (audio thread), which reads the port. Lock-free:
    every member is an atomic, each written by one thread. */
namespace zq2::lv2ports
{
class PortSync
{
public:
    PortSync();

    /** Message thread: the window wrote `value` to the host's port at time
        `nowMs`, when `runsSoFar` runs had started. */
    void noteUiWrite (float value, std::uint32_t nowMs, std::uint32_t runsSoFar) noexcept;

    /** Audio thread, with a new port value: whether it is one the window
        wrote coming back (and so not to be applied again). It settles that
        write and every older one; a value the window never wrote is the
        host's own change and settles them all, being later than any. */
    bool isUiEcho (float portValue, std::uint32_t nowMs) noexcept;

    /** Audio thread, when the port still holds its old value: whether the
        host refused the window's writes (Ardour in automation Play mode
        ignores them). A write not handed back within three runs and
        `refusalMs` is refused: the host's value is the one that holds, so
        the plug-in takes it again. Settles the writes. */
    bool hostRefusedUiWrites (std::uint32_t nowMs, std::uint32_t runsSoFar) noexcept;

    /** Audio thread, each run: whether to announce the parameter's value to
        the host now (Ardour sets its control from the announcement). Once
        when asked (`announce`), and again every `reannounceMs` for as long
        as the host stays uninformed and its port does not hold the value: a
        host may miss one, for example in the first runs after loading. */
    bool announceDue (bool portHoldsParameterValue, std::uint32_t nowMs) noexcept;

    static constexpr std::uint32_t maxUiWrites = 16;
    static constexpr std::uint32_t reannounceMs = 500;
    static constexpr std::uint32_t uiWriteLifetimeMs = 2000;
    static constexpr std::uint32_t refusalMs = 400;
    static constexpr std::uint32_t refusalRuns = 3;

    // The last value the port held in run(), NaN before any.
    std::atomic<float> hostValue { std::numeric_limits<float>::quiet_NaN() };

    // The plug-in changed the parameter where the host could not see it (no
    // window was open): the next window writes it, and the audio thread
    // announces it to hosts that listen.
    std::atomic<bool> hostUninformed { false };
    std::atomic<bool> announce { false };

private:
    struct UiWrite
    {
        std::atomic<std::uint32_t> sequence { 0 };
        std::atomic<float> value { 0.0f };
        std::atomic<std::uint32_t> timeMs { 0 };
        std::atomic<std::uint32_t> runs { 0 };
    };
    std::array<UiWrite, maxUiWrites> uiWrites;
    std::atomic<std::uint32_t> uiWritesMade { 0 }; // message thread
    std::atomic<std::uint32_t> uiWritesSettled { 0 }; // audio thread: seen or dropped
    std::uint32_t lastAnnounceMs = 0; // audio thread
};
} // namespace zq2::lv2ports
