#include "core/GroupLink.h"

#include <juce_core/juce_core.h>

#include <thread>

InterPluginSharedData::InterPluginSharedData() = default;

namespace
{
struct SharedDataHolder
{
    std::atomic<int> lock { 0 };
    std::weak_ptr<InterPluginSharedData> current;
};

SharedDataHolder& holder()
{
    static SharedDataHolder instance; // created on first use, thread-safe
    return instance;
}

bool tryLock (std::atomic<int>& flag) noexcept
{
    int expected = 0;
    return flag.compare_exchange_strong (expected, 1, std::memory_order_acquire);
}
} // namespace

std::shared_ptr<InterPluginSharedData> acquireSharedData()
{
    auto& h = holder();

    // One attempt, twenty more at once, then yield between attempts.
    bool locked = tryLock (h.lock);
    for (int i = 0; i < 20 && ! locked; ++i)
        locked = tryLock (h.lock);
    while (! locked)
    {
        std::this_thread::yield();
        locked = tryLock (h.lock);
    }

    auto shared = h.current.lock();
    if (shared == nullptr)
    {
        // Value-initialised: every slot and member starts at its initial value.
        shared = std::make_shared<InterPluginSharedData>();
        h.current = shared;
    }

    h.lock.store (0, std::memory_order_release);
    return shared;
}

namespace grouplink
{
int slotForGroup (float groupValue) noexcept { return juce::jlimit (0, numSlots - 1, (int) groupValue - 1); }

void releaseMember (GroupSlot& slot, int memberIndex) noexcept
{
    if (memberIndex < 0 || memberIndex >= numMembers)
        return;

    auto& m = slot.members[(size_t) memberIndex];
    m.peak.store (0.0f, std::memory_order_relaxed);
    for (auto& bin : m.spectrum)
        bin.store (0.0f, std::memory_order_relaxed);

    // Only a cleared place is handed back.
    m.claimed.store (false, std::memory_order_release);
}

int claimMember (GroupSlot& slot) noexcept
{
    for (int i = 0; i < numMembers; ++i)
    {
        bool expected = false;
        if (slot.members[(size_t) i].claimed.compare_exchange_strong (expected, true, std::memory_order_acq_rel))
            return i;
    }
    return -1;
}

void aggregate (GroupSlot& slot, unsigned liveMask) noexcept
{
    float peak = 0.0f;
    std::array<float, numBins> bins {};

    for (size_t i = 0; i < slot.members.size(); ++i)
    {
        auto& m = slot.members[i];
        if ((liveMask & (1u << i)) == 0 || ! m.claimed.load (std::memory_order_acquire))
            continue;

        const float p = m.peak.load (std::memory_order_relaxed);
        if (p > peak)
            peak = p;

        for (size_t b = 0; b < (size_t) numBins; ++b)
            bins[b] = std::max (bins[b], m.spectrum[b].load (std::memory_order_relaxed));
    }

    slot.kickPeak.store (peak, std::memory_order_relaxed);
    for (size_t b = 0; b < (size_t) numBins; ++b)
        slot.kickSpectrum[b].store (bins[b], std::memory_order_relaxed);
}

void publishSilence (KickMember& member) noexcept
{
    member.peak.store (0.0f, std::memory_order_relaxed);
    for (auto& bin : member.spectrum)
        bin.store (0.0f, std::memory_order_relaxed);
}

void LivenessWatch::reset (int slotIndex, double sampleRate) noexcept
{
    watchedSlot = slotIndex;
    staleLimit = std::max (1, (int) (sampleRate * staleSeconds));
    lastCount.fill (0);
    unchangedSamples.fill (0);
}

unsigned LivenessWatch::update (const GroupSlot& slot, int slotIndex, int numSamples) noexcept
{
    if (slotIndex != watchedSlot)
    {
        watchedSlot = slotIndex;
        lastCount.fill (0);
        unchangedSamples.fill (0);
    }

    unsigned live = 0;
    for (size_t i = 0; i < (size_t) numMembers; ++i)
    {
        const auto count = slot.members[i].blockCount.load (std::memory_order_relaxed);
        if (count != lastCount[i])
        {
            lastCount[i] = count;
            unchangedSamples[i] = 0;
        }
        else
        {
            // Stops just past the limit, so it cannot overflow.
            unchangedSamples[i] = std::min (unchangedSamples[i] + numSamples, staleLimit + 1);
        }

        if (unchangedSamples[i] <= staleLimit)
            live |= 1u << i;
    }
    return live;
}

KickMember* Membership::updateForKick (InterPluginSharedData& shared, int slot) noexcept
{
    if (holdsMember() && slotIndex != slot)
        release (shared);

    if (! holdsMember())
    {
        const int claimed = claimMember (shared.slots[(size_t) slot]);
        if (claimed < 0)
            return nullptr; // all four places taken: try again next block

        memberIndex = claimed;
        slotIndex = slot;
    }

    return &shared.slots[(size_t) slotIndex].members[(size_t) memberIndex];
}

void Membership::release (InterPluginSharedData& shared) noexcept
{
    if (holdsMember())
        releaseMember (shared.slots[(size_t) slotIndex], memberIndex);

    memberIndex = -1;
    slotIndex = -1;
}
} // namespace grouplink
