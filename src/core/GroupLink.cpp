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
    publishSilence (m);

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

    // Readers tie to the member again and find no frames and no spectra.
    for (auto& v : member.framePeaks)
        v.store (0.0f, std::memory_order_relaxed);
    member.framesDone.store (0, std::memory_order_relaxed);
    member.snapshotsDone.store (0, std::memory_order_relaxed);
    member.epoch.fetch_add (1, std::memory_order_release);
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

namespace grouplink
{
void KickPublisher::restart (KickMember* member) noexcept
{
    current = member;
    position = 0;
    framePeak = 0.0f;
    if (member == nullptr)
        return;

    member->framesDone.store (0, std::memory_order_relaxed);
    member->snapshotsDone.store (0, std::memory_order_relaxed);
    member->blockStart.store (0, std::memory_order_relaxed);
    member->epoch.fetch_add (1, std::memory_order_release);
}

void KickPublisher::beginBlock (KickMember* member) noexcept
{
    if (member != current)
        restart (member);
    if (member != nullptr)
        member->blockStart.store (position, std::memory_order_release);
}

void KickPublisher::addSamples (KickMember* member, const float* x, int numSamples) noexcept
{
    for (int i = 0; i < numSamples;)
    {
        const int toFrameEnd = frameSize - (int) (position % (std::uint64_t) frameSize);
        const int len = std::min (toFrameEnd, numSamples - i);
        // Four running maxima: the order does not matter to a maximum.
        float m[4] = { framePeak, 0.0f, 0.0f, 0.0f };
        int k = 0;
        for (; k + 4 <= len; k += 4)
            for (int lane = 0; lane < 4; ++lane)
                m[lane] = std::max (m[lane], std::abs (x[i + k + lane]));
        for (; k < len; ++k)
            m[0] = std::max (m[0], std::abs (x[i + k]));
        framePeak = std::max (std::max (m[0], m[1]), std::max (m[2], m[3]));
        i += len;
        position += (std::uint64_t) len;

        if (position % (std::uint64_t) frameSize == 0)
        {
            if (member != nullptr)
            {
                const auto frame = position / (std::uint64_t) frameSize - 1;
                member->framePeaks[(size_t) (frame % (std::uint64_t) numFrameValues)].store (framePeak,
                                                                                             std::memory_order_relaxed);
                member->framesDone.store (frame + 1, std::memory_order_release);
            }
            framePeak = 0.0f;
        }
    }
}

void KickPublisher::publishSpectrum (KickMember* member, const float* bins) noexcept
{
    if (member == nullptr)
        return;

    const auto done = member->snapshotsDone.load (std::memory_order_relaxed);
    const auto index = (size_t) (done % (std::uint32_t) numSnapshots);
    for (size_t b = 0; b < (size_t) numBins; ++b)
        member->snapshots[index][b].store (bins[b], std::memory_order_relaxed);
    member->snapshotAt[index].store (position, std::memory_order_relaxed);
    member->snapshotsDone.store (done + 1, std::memory_order_release);
}

void GroupFollower::reset() noexcept
{
    ties = {};
    slotSeen = -1;
    live = 0;
    spectrum.fill (0.0f);
}

void GroupFollower::beginBlock (const GroupSlot& slot,
                                int slotIndex,
                                unsigned liveMask,
                                std::uint64_t readerPosition) noexcept
{
    if (slotIndex != slotSeen)
    {
        reset();
        slotSeen = slotIndex;
    }

    live = 0;
    for (size_t i = 0; i < (size_t) numMembers; ++i)
    {
        const auto& m = slot.members[i];
        auto& tie = ties[i];
        if ((liveMask & (1u << i)) == 0 || ! m.claimed.load (std::memory_order_acquire))
        {
            tie.tied = false;
            continue;
        }

        live |= 1u << i;
        const auto epoch = m.epoch.load (std::memory_order_acquire);
        if (! tie.tied || tie.epoch != epoch)
        {
            tie.tied = true;
            tie.epoch = epoch;
            tie.offset = (std::int64_t) m.blockStart.load (std::memory_order_acquire) - (std::int64_t) readerPosition;
            tie.snapshot = -1;
        }
    }
}

float GroupFollower::kickBefore (const GroupSlot& slot, std::uint64_t readerPosition) noexcept
{
    float peak = 0.0f;
    for (size_t i = 0; i < (size_t) numMembers; ++i)
    {
        auto& tie = ties[i];
        if ((live & (1u << i)) == 0)
            continue;

        const auto& m = slot.members[i];
        const auto done = (std::int64_t) m.framesDone.load (std::memory_order_acquire);
        if (done == 0)
            continue;

        // The member's frame that ends at or before this moment.
        const std::int64_t at = (std::int64_t) readerPosition + tie.offset;
        std::int64_t frame = (at >= 0 ? at / frameSize : -1) - 1;
        if (frame >= done)
            frame = done - 1; // not there yet: the latest
        else if (frame < done - numFrameValues)
        {
            // Far behind what the member has published: tie again to its latest.
            tie.offset += (done - 1 - frame) * frameSize;
            frame = done - 1;
        }
        if (frame < 0)
            continue;

        peak = std::max (peak, m.framePeaks[(size_t) (frame % numFrameValues)].load (std::memory_order_relaxed));
    }
    return peak;
}

const std::array<float, numBins>& GroupFollower::spectrumAt (const GroupSlot& slot,
                                                             std::uint64_t readerPosition) noexcept
{
    bool moved = false;
    for (size_t i = 0; i < (size_t) numMembers; ++i)
    {
        auto& tie = ties[i];
        int chosen = -1;
        if ((live & (1u << i)) != 0)
        {
            // The newest spectrum taken at or before this moment.
            const auto& m = slot.members[i];
            const auto done = (std::int64_t) m.snapshotsDone.load (std::memory_order_acquire);
            const std::int64_t at = (std::int64_t) readerPosition + tie.offset;
            for (std::int64_t s = done - 1; s >= std::max<std::int64_t> (0, done - numSnapshots); --s)
                if ((std::int64_t) m.snapshotAt[(size_t) (s % numSnapshots)].load (std::memory_order_relaxed) <= at)
                {
                    chosen = (int) s;
                    break;
                }
        }
        if (chosen != tie.snapshot)
        {
            tie.snapshot = chosen;
            moved = true;
        }
    }

    if (moved)
    {
        spectrum.fill (0.0f);
        for (size_t i = 0; i < (size_t) numMembers; ++i)
        {
            if (ties[i].snapshot < 0 || (live & (1u << i)) == 0)
                continue;
            const auto& bins = slot.members[i].snapshots[(size_t) (ties[i].snapshot % numSnapshots)];
            for (size_t b = 0; b < (size_t) numBins; ++b)
                spectrum[b] = std::max (spectrum[b], bins[b].load (std::memory_order_relaxed));
        }
    }
    return spectrum;
}
} // namespace grouplink
