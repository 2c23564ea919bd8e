/*
 * Keeps a ring of the window's last 16 writes to one port, so the audio thread can tell the host
 * handing back a write from the host's own change, and can tell a write the host ignored. Only the
 * message thread advances uiWritesMade, and only the audio thread advances uiWritesSettled. Each
 * slot's sequence is zeroed while the slot is rewritten and set to n + 1 afterwards, so a reader
 * that sees another sequence skips the slot. The time checks subtract unsigned millisecond values,
 * so a wrapping clock still gives the right age.
 */
#include "lv2/PortSync.h"

namespace zq2::lv2ports
{
PortSync::PortSync() = default;

void PortSync::noteUiWrite (float value, std::uint32_t nowMs, std::uint32_t runsSoFar) noexcept
{
    const auto n = uiWritesMade.load (std::memory_order_relaxed);
    auto& w = uiWrites[n % maxUiWrites];
    w.sequence.store (0, std::memory_order_relaxed); // being rewritten
    w.value.store (value, std::memory_order_relaxed);
    w.timeMs.store (nowMs, std::memory_order_relaxed);
    w.runs.store (runsSoFar, std::memory_order_relaxed);
    w.sequence.store (n + 1, std::memory_order_release);
    // The count rises only after the slot is published.
    uiWritesMade.store (n + 1, std::memory_order_release);
}

bool PortSync::isUiEcho (float portValue, std::uint32_t nowMs) noexcept
{
    const auto made = uiWritesMade.load (std::memory_order_acquire);
    auto settled = uiWritesSettled.load (std::memory_order_relaxed);
    // Older slots were reused. For example, with 20 made and 2 settled, the scan starts at 4.
    if (made - settled > maxUiWrites)
        settled = made - maxUiWrites; // overwritten: gone

    bool echo = false;
    for (auto n = settled; n < made; ++n)
    {
        auto& w = uiWrites[n % maxUiWrites];
        const auto value = w.value.load (std::memory_order_relaxed);
        // The fields are read before the sequence is checked, so a rewrite during these loads
        // shows up as a changed sequence.
        const auto age = nowMs - w.timeMs.load (std::memory_order_relaxed);
        if (w.sequence.load (std::memory_order_acquire) != n + 1)
            continue; // rewritten meanwhile

        // A match settles that write and every older one, and a later match moves this further.
        // For example, with writes of 0.2, 0.5 and 0.2 and a port value of 0.2, all three are
        // settled.
        if (value == portValue && age <= uiWriteLifetimeMs)
        {
            settled = n + 1;
            echo = true;
        }
    }

    // No match means the host's own value, which is later than every write, so all of them are
    // settled.
    uiWritesSettled.store (echo ? settled : made, std::memory_order_relaxed);
    return echo;
}

bool PortSync::hostRefusedUiWrites (std::uint32_t nowMs, std::uint32_t runsSoFar) noexcept
{
    const auto made = uiWritesMade.load (std::memory_order_acquire);
    const auto settled = uiWritesSettled.load (std::memory_order_relaxed);
    if (made == settled)
        return false;

    // The newest write decides: an older one the host skipped for a newer
    // one is no refusal.
    auto& w = uiWrites[(made - 1) % maxUiWrites];
    if (w.sequence.load (std::memory_order_acquire) != made)
        return false; // being written now

    // Both limits must pass. For example, a write made at 1000 ms after 10 runs is not yet refused
    // at 1500 ms after 12 runs, because only two runs have passed.
    const auto age = nowMs - w.timeMs.load (std::memory_order_relaxed);
    const auto runs = runsSoFar - w.runs.load (std::memory_order_relaxed);
    if (age < refusalMs || runs < refusalRuns)
        return false;

    // Settling stops the same refusal being reported on every run until the window writes again.
    uiWritesSettled.store (made, std::memory_order_relaxed);
    return true;
}

bool PortSync::announceDue (bool portHoldsParameterValue, std::uint32_t nowMs) noexcept
{
    // An explicit request always wins and restarts the reannounce timer.
    if (announce.exchange (false, std::memory_order_relaxed))
    {
        lastAnnounceMs = nowMs;
        return true;
    }
    // Otherwise it repeats only while the host is uninformed and its port still differs, at most
    // once every 500 ms.
    if (portHoldsParameterValue || ! hostUninformed.load (std::memory_order_relaxed)
        || nowMs - lastAnnounceMs < reannounceMs)
        return false;

    lastAnnounceMs = nowMs;
    return true;
}
} // namespace zq2::lv2ports
