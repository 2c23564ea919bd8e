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

float latestSpectrum (const KickMember& member, int bin) noexcept
{
    const auto done = member.snapshotsDone.load (std::memory_order_acquire);
    if (done == 0 || bin < 0 || bin >= numBins)
        return 0.0f;
    return member.snapshots[snapshotIndex (member, (std::int64_t) done - 1)][(size_t) bin].load (
        std::memory_order_relaxed);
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

void publishSilence (KickMember& member) noexcept
{
    member.peak.store (0.0f, std::memory_order_relaxed);

    // Readers tie to the member again and find no frames and no spectra.
    for (auto& v : member.framePeaks)
        v.store (0.0f, std::memory_order_relaxed);
    member.framesDone.store (0, std::memory_order_relaxed);
    member.snapshotsDone.store (0, std::memory_order_relaxed);
    member.blocksDone.store (0, std::memory_order_relaxed);
    member.blockStart.store (0, std::memory_order_relaxed);
    member.position.store (0, std::memory_order_relaxed);
    member.epoch.fetch_add (1, std::memory_order_release);
}

void LivenessWatch::reset (int slotIndex, double sampleRate) noexcept
{
    watchedSlot = slotIndex;
    staleLimit = std::max (1, (int) (sampleRate * staleSeconds));
    lastCount.fill (0);
    unchangedSamples.fill (0);
    unchangedBlocks.fill (0);
}

unsigned LivenessWatch::update (const GroupSlot& slot, int slotIndex, int numSamples, bool startsHostBlock) noexcept
{
    if (slotIndex != watchedSlot)
    {
        watchedSlot = slotIndex;
        lastCount.fill (0);
        unchangedSamples.fill (0);
        unchangedBlocks.fill (0);
    }

    unsigned live = 0;
    for (size_t i = 0; i < (size_t) numMembers; ++i)
    {
        const auto count = slot.members[i].blockCount.load (std::memory_order_relaxed);
        if (count != lastCount[i])
        {
            lastCount[i] = count;
            unchangedSamples[i] = 0;
            unchangedBlocks[i] = 0;
        }
        else
        {
            // Both stop just past their limits, so they cannot overflow.
            unchangedSamples[i] = std::min (unchangedSamples[i] + numSamples, staleLimit + 1);
            if (startsHostBlock)
                unchangedBlocks[i] = std::min (unchangedBlocks[i] + 1, 3);
        }

        if (unchangedSamples[i] <= staleLimit || unchangedBlocks[i] < 2)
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
namespace
{
/** Rounds towards minus infinity, for counts that may lie before zero. */
std::int64_t floorDiv (std::int64_t a, std::int64_t b) noexcept { return a >= 0 ? a / b : -((-a + b - 1) / b); }

/** The member's kept block records that overlap [from, to) of its count,
    by a callback with each record's index; returns how many did. */
template <typename Each>
int forRecordsOverlapping (const KickMember& m, std::int64_t from, std::int64_t to, Each&& each) noexcept
{
    const auto done = (std::int64_t) m.blocksDone.load (std::memory_order_acquire);
    int found = 0;
    for (auto r = std::max<std::int64_t> (0, done - numBlockRecords); r < done; ++r)
    {
        const auto index = (size_t) (r % numBlockRecords);
        const auto start = (std::int64_t) m.blockRecordStart[index].load (std::memory_order_relaxed);
        const auto end = r + 1 < done ? (std::int64_t) m.blockRecordStart[(size_t) ((r + 1) % numBlockRecords)].load (
                             std::memory_order_relaxed)
                                      : std::numeric_limits<std::int64_t>::max();
        if (start < to && end > from)
        {
            each (index, r);
            ++found;
        }
    }
    return found;
}
} // namespace

void KickPublisher::restart (KickMember* member) noexcept
{
    current = member;
    recording = nullptr;
    position = 0;
    framePeak = 0.0f;
    if (member == nullptr)
        return;

    member->framesDone.store (0, std::memory_order_relaxed);
    member->snapshotsDone.store (0, std::memory_order_relaxed);
    member->snapshotCapacity.store (snapshotCapacity, std::memory_order_relaxed);
    member->blocksDone.store (0, std::memory_order_relaxed);
    member->blockStart.store (0, std::memory_order_relaxed);
    member->position.store (0, std::memory_order_relaxed);
    member->epoch.fetch_add (1, std::memory_order_release);
}

void KickPublisher::setLongestBlock (KickMember* member, int samples) noexcept
{
    if (samples == longestBlock)
        return;
    longestBlock = samples;

    // Two blocks of spectra (one per 1024 samples) with room to spare.
    const auto wanted = (std::uint32_t) std::clamp (2 * ((samples + 1023) / 1024) + 4, 8, numSnapshots);
    if (wanted != snapshotCapacity)
    {
        snapshotCapacity = wanted;
        restart (member);
    }
}

void KickPublisher::beginBlock (KickMember* member) noexcept
{
    if (member != current)
        restart (member);
    if (member == nullptr)
        return;

    // A new block record, cleared before it is announced.
    const auto done = member->blocksDone.load (std::memory_order_relaxed);
    recordIndex = (std::size_t) (done % (std::uint32_t) numBlockRecords);
    recording = member;
    member->blockRecordPeak[recordIndex].store (0.0f, std::memory_order_relaxed);
    member->blockRecordStart[recordIndex].store (position, std::memory_order_relaxed);
    member->blocksDone.store (done + 1, std::memory_order_release);

    member->blockStart.store (position, std::memory_order_release);
}

void GroupFollower::reset (double sampleRate) noexcept
{
    ties = {};
    slotSeen = -1;
    live = 0;
    restartPending = false;
    lastHostBlock = 0;
    currentBlockStart = 0;
    currentBlockLength = 1;
    recoverSamples = std::max<std::int64_t> (1, (std::int64_t) sampleRate);
    spectrum.fill (0.0f);
}

void GroupFollower::tie (Tie& t,
                         const KickMember& m,
                         std::uint32_t epoch,
                         std::int64_t readerPosition,
                         std::int64_t blockLength) noexcept
{
    // This block is taken to be the one the Kick ran last: the same moment
    // where the Kick ran first in this cycle, one block late where it has
    // not; and where it is still running, the block it has published.
    const auto start = (std::int64_t) m.blockStart.load (std::memory_order_acquire);
    const auto published = (std::int64_t) m.position.load (std::memory_order_acquire);
    const auto anchor = std::min (start, published - blockLength);
    t.tied = true;
    t.epoch = epoch;
    t.offset = anchor - readerPosition;
    // The block before is merged into the first frame read: a Kick that
    // took its place while this instance was already running its block
    // (another thread) is heard from its first kick, one block late.
    t.cursor = std::max<std::int64_t> (0, floorDiv (anchor - blockLength, frameSize) - 1);
    t.aheadSamples = 0;
    t.aheadBlocks = 0;
    t.minSpare = std::numeric_limits<std::int64_t>::max();
    t.held = 0.0f;
    t.snapshot = -1;
}

void GroupFollower::beginBlock (const GroupSlot& slot,
                                int slotIndex,
                                unsigned liveMask,
                                std::uint64_t readerPosition,
                                int hostBlockLength,
                                bool startsHostBlock) noexcept
{
    if (slotIndex != slotSeen)
    {
        ties = {};
        spectrum.fill (0.0f);
        slotSeen = slotIndex;
    }

    const bool restartNow = restartPending;
    restartPending = false;

    // Ties are made where the host's block started, also when a member
    // appears in a later slice of it.
    if (startsHostBlock)
    {
        currentBlockStart = (std::int64_t) readerPosition;
        currentBlockLength = (std::int64_t) std::max (1, hostBlockLength);
    }
    const auto reader = currentBlockStart;
    const auto blockLength = currentBlockLength;

    live = 0;
    for (size_t i = 0; i < (size_t) numMembers; ++i)
    {
        const auto& m = slot.members[i];
        auto& t = ties[i];
        if ((liveMask & (1u << i)) == 0 || ! m.claimed.load (std::memory_order_acquire))
        {
            t.tied = false;
            t.snapshot = -1;
            continue;
        }

        live |= 1u << i;
        const auto epoch = m.epoch.load (std::memory_order_acquire);
        if (! t.tied || t.epoch != epoch || restartNow)
        {
            tie (t, m, epoch, reader, blockLength);
            continue;
        }
        if (! startsHostBlock)
            continue;

        // What the member has published beyond this whole block, in its count.
        const auto published = (std::int64_t) m.position.load (std::memory_order_acquire);
        const auto spare = published - (reader + t.offset) - blockLength;

        if (spare < 0)
        {
            // The Kick has not run this cycle yet: step back so that the
            // block is covered. The frames between were taken already.
            t.offset += spare;
            t.aheadSamples = 0;
            t.aheadBlocks = 0;
            t.minSpare = std::numeric_limits<std::int64_t>::max();
        }
        else if (spare > std::max (blockLength, lastHostBlock))
        {
            // More than a block behind the Kick: this instance was not run
            // for a while. What the Kick did meanwhile is past.
            tie (t, m, epoch, reader, blockLength);
        }
        else
        {
            // Ahead for a second and 32 blocks without a break: the Kick runs
            // first now; step forward by the least it was ahead (the frames
            // stepped over are merged into the next one read). A host that
            // changes its order at random would do this once in 2^32 blocks.
            t.minSpare = std::min (t.minSpare, spare);
            t.aheadSamples += blockLength;
            ++t.aheadBlocks;
            if (t.aheadSamples >= recoverSamples && t.aheadBlocks >= recoverBlocks)
            {
                t.offset += t.minSpare;
                t.aheadSamples = 0;
                t.aheadBlocks = 0;
                t.minSpare = std::numeric_limits<std::int64_t>::max();
            }
        }
    }

    if (startsHostBlock)
        lastHostBlock = blockLength;
}

float GroupFollower::kickBefore (const GroupSlot& slot, std::uint64_t readerPosition) noexcept
{
    float peak = 0.0f;
    for (size_t i = 0; i < (size_t) numMembers; ++i)
    {
        if ((live & (1u << i)) == 0)
            continue;

        auto& t = ties[i];
        const auto& m = slot.members[i];

        // Every published frame up to the one that ends at or before this
        // moment, that was not taken yet.
        const auto done = (std::int64_t) m.framesDone.load (std::memory_order_acquire);
        const auto last = std::min (floorDiv ((std::int64_t) readerPosition + t.offset, frameSize) - 1, done - 1);
        if (last < t.cursor)
        {
            // Nothing new yet (the tie stepped back, or the Kick is late):
            // the kick stays where it was rather than falling to nothing.
            peak = std::max (peak, t.held);
            continue;
        }

        auto first = t.cursor;
        float v = 0.0f;
        if (first < done - numFrameValues)
            first = done - numFrameValues;
        for (auto f = first; f <= last; ++f)
            v = std::max (v, m.framePeaks[(size_t) (f & frameMask)].load (std::memory_order_relaxed));

        // Frames the ring no longer held, or that were overwritten while
        // being read: the peaks of the Kick's blocks they were in stand in
        // for them (its latest block's where even those are gone).
        const auto kept = (std::int64_t) m.framesDone.load (std::memory_order_acquire) - numFrameValues;
        if (t.cursor < kept)
        {
            float lost = 0.0f;
            const int found = forRecordsOverlapping (
                m,
                t.cursor * frameSize,
                std::min (kept, last + 1) * frameSize,
                [&] (size_t index, std::int64_t)
                { lost = std::max (lost, m.blockRecordPeak[index].load (std::memory_order_relaxed)); });
            v = std::max (v, found > 0 ? lost : m.peak.load (std::memory_order_relaxed));
        }

        t.cursor = last + 1;
        t.held = v;
        peak = std::max (peak, v);
    }
    return peak;
}

const std::array<float, numBins>& GroupFollower::spectrumAt (const GroupSlot& slot,
                                                             std::uint64_t readerPosition) noexcept
{
    bool moved = false;
    for (size_t i = 0; i < (size_t) numMembers; ++i)
    {
        auto& t = ties[i];
        std::int64_t chosen = -1;
        if ((live & (1u << i)) != 0)
        {
            const auto& m = slot.members[i];
            const auto done = (std::int64_t) m.snapshotsDone.load (std::memory_order_acquire);
            const auto capacity =
                (std::int64_t) std::clamp<std::uint32_t> (m.snapshotCapacity.load (std::memory_order_acquire),
                                                          1,
                                                          numSnapshots);
            const auto oldest = std::max<std::int64_t> (0, done - capacity);
            const auto at = (std::int64_t) readerPosition + t.offset;
            auto takenAt = [&m, capacity] (std::int64_t s)
            { return (std::int64_t) m.snapshotAt[(size_t) (s % capacity)].load (std::memory_order_relaxed); };

            // The newest spectrum taken at or before this moment: readers
            // move forward, so start from the one in use.
            std::int64_t s =
                t.snapshot >= oldest && t.snapshot < done && takenAt (t.snapshot) <= at ? t.snapshot : done - 1;
            if (s == done - 1)
                while (s >= oldest && takenAt (s) > at)
                    --s;
            while (s + 1 < done && takenAt (s + 1) <= at)
                ++s;
            chosen = s >= oldest ? s : -1;

            // A block longer than the ring: the oldest kept rather than none.
            if (chosen < 0 && done > capacity)
                chosen = oldest;
        }
        if (chosen != t.snapshot)
        {
            t.snapshot = chosen;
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
            const auto& bins = slot.members[i].snapshots[snapshotIndex (slot.members[i], ties[i].snapshot)];
            for (size_t b = 0; b < (size_t) numBins; ++b)
                spectrum[b] = std::max (spectrum[b], bins[b].load (std::memory_order_relaxed));
        }
    }
    return spectrum;
}
} // namespace grouplink
