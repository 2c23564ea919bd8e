#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

/** The process-wide link between instances: four groups, each with places
    for up to four Kick instances that publish their kick, frame by frame,
    for the group's Bass instances to read. Every field is an atomic:
    instances on different audio threads read and write it without locks,
    and each reader checks what it takes against the counters published
    with it. */
namespace grouplink
{
inline constexpr int numSlots = 4;
inline constexpr int numMembers = 4;
inline constexpr int numBins = 256;

using BinArray = std::array<std::atomic<float>, numBins>;

inline constexpr int frameSize = 32; // samples per published kick frame

// The rings hold a Kick's recent history: enough for two host blocks of
// 131072 samples, since a linked Bass may read a block behind a Kick that is
// already writing the next one. Longer blocks still duck, from the peaks of
// the Kick's blocks and its oldest spectrum kept.
inline constexpr int numFrameValues = 8192; // frame peaks: 262144 samples
inline constexpr std::int64_t frameMask = numFrameValues - 1;
static_assert ((numFrameValues & frameMask) == 0, "the frame ring is indexed by a mask");
inline constexpr int numSnapshots = 264; // spectra, one per analyser hop of 1024 samples
inline constexpr int numBlockRecords = 4; // the latest host blocks' peaks

struct KickMember
{
    std::atomic<bool> claimed { false };

    /** The holder's latest host block peak: the fallback when a reader needs
        frames the ring no longer holds. */
    std::atomic<float> peak { 0.0f };

    /** Advanced by the holder on every block it processes, so readers can
        tell a Kick that the host stopped calling from one that plays on. */
    std::atomic<std::uint32_t> blockCount { 0 };

    // The kick by position in the holder's own sample count, so that a Bass
    // instance can take the values of its own moments whatever the hosts'
    // block sizes: each 32-sample frame's peak, and each new spectrum with
    // the position it was taken at. `epoch` changes whenever the count
    // starts again (a new holder, a prepare, a bypass).
    std::atomic<std::uint32_t> epoch { 0 };
    std::atomic<std::uint64_t> blockStart { 0 }; // the count at the start of the latest host block
    std::atomic<std::uint64_t> position { 0 }; // the count after the latest samples processed
    std::atomic<std::uint64_t> framesDone { 0 };
    std::array<std::atomic<float>, numFrameValues> framePeaks {};
    std::atomic<std::uint32_t> snapshotsDone { 0 };
    // The entries in use: enough for two of the holder's largest blocks, so
    // that a Kick on small blocks keeps its ring in the cache.
    std::atomic<std::uint32_t> snapshotCapacity { numSnapshots };
    std::array<std::atomic<std::uint64_t>, numSnapshots> snapshotAt {};
    std::array<BinArray, numSnapshots> snapshots {};

    // Each of the latest host blocks as a whole: where it started and its
    // largest frame peak, what a reader takes for frames the ring no longer
    // holds.
    std::atomic<std::uint32_t> blocksDone { 0 }; // records begun
    std::array<std::atomic<std::uint64_t>, numBlockRecords> blockRecordStart {};
    std::array<std::atomic<float>, numBlockRecords> blockRecordPeak {};
};

struct GroupSlot
{
    std::atomic<int> learnGeneration { 0 };
    std::array<KickMember, numMembers> members {};
};
} // namespace grouplink

struct InterPluginSharedData
{
    InterPluginSharedData();

    std::array<grouplink::GroupSlot, grouplink::numSlots> slots;
};

/** Returns the one live shared object, creating it if there is none. Takes a
    spin lock: call it only while constructing a processor, never on the
    audio thread. */
std::shared_ptr<InterPluginSharedData> acquireSharedData();

namespace grouplink
{
/** Slot index for a raw `group` value: truncated, minus 1, clamped to 0..3. */
int slotForGroup (float groupValue) noexcept;

/** Clears the member's published values, then gives the place back. Does
    nothing for an index outside 0..3. */
void releaseMember (GroupSlot& slot, int memberIndex) noexcept;

/** The ring entry of a member's snapshot number s. */
inline std::size_t snapshotIndex (const KickMember& member, std::int64_t s) noexcept
{
    const auto capacity =
        std::clamp<std::int64_t> (member.snapshotCapacity.load (std::memory_order_acquire), 1, numSnapshots);
    return (std::size_t) (s % capacity);
}

/** Bin b of the member's newest published spectrum (0 before the first). */
float latestSpectrum (const KickMember& member, int bin) noexcept;

/** Claims the first free place by compare-and-swap; returns its index or -1. */
int claimMember (GroupSlot& slot) noexcept;

/** Clears a held member's published values but keeps the place, and
    starts its count again: a Kick that is bypassed publishes silence. */
void publishSilence (KickMember& member) noexcept;

/** A Bass instance's view of whether each member of its slot is still
    being processed: a member whose block counter has not moved for the
    given time of the reader's own audio counts as silent. */
class LivenessWatch
{
public:
    /** Forgets what was seen, e.g. when the slot or the sample rate changes. */
    void reset (int slotIndex, double sampleRate) noexcept;

    /** Looks at the slot's members after a block of numSamples; returns a
        bit per member that is still live. A member goes stale only after
        two host blocks without a block of its own as well: with the host's
        order changing, a live Kick can miss one. */
    unsigned update (const GroupSlot& slot, int slotIndex, int numSamples, bool startsHostBlock = true) noexcept;

    static constexpr double staleSeconds = 1.5;

private:
    int watchedSlot = -1;
    int staleLimit = 66150;
    std::array<std::uint32_t, numMembers> lastCount {};
    std::array<int, numMembers> unchangedSamples {};
    std::array<int, numMembers> unchangedBlocks {};
};

/** The Kick side of the frame link: counts its samples in 32-sample frames
    and publishes each frame's peak and each new spectrum with its position. */
class KickPublisher
{
public:
    /** Starts the count again (prepare, a new place, after a bypass). */
    void restart (KickMember* member) noexcept;

    /** Sizes the spectrum ring in use for blocks of up to this many samples
        (at prepare, and when the host sends a longer block: the count then
        starts again). */
    void setLongestBlock (KickMember* member, int samples) noexcept;

    /** Grows the ring for a host block longer than any so far. */
    void noteBlock (KickMember* member, int samples) noexcept
    {
        if (samples > longestBlock)
            setLongestBlock (member, samples);
    }

    /** At the start of each host block (not of its later slices): tells
        readers where this block starts. */
    void beginBlock (KickMember* member) noexcept;

    /** Takes the kick's filtered samples; publishes each frame as it completes. */
    void addSamples (KickMember* member, const float* filtered, int numSamples) noexcept
    {
        addSamples (member, numSamples, [filtered] (int i) { return std::abs (filtered[i]); });
    }

    /** The same for samples made on the way: magnitudeOf (i) makes sample i
        of the block and returns its magnitude, so the caller's own loop over
        the block is the only one. */
    template <typename MagnitudeOf>
    void addSamples (KickMember* member, int numSamples, MagnitudeOf&& magnitudeOf) noexcept
    {
        if (member != current)
            restart (member); // a place taken in a later slice of the host block

        for (int i = 0; i < numSamples;)
        {
            const int len = std::min (frameSize - (int) (position % (std::uint64_t) frameSize), numSamples - i);
            float peak = framePeak;
            for (int k = i; k < i + len; ++k)
                peak = std::max (peak, magnitudeOf (k));
            framePeak = peak;
            i += len;
            position += (std::uint64_t) len;
            if (position % (std::uint64_t) frameSize == 0)
                completeFrame (member);
        }

        // After the frames: a reader that sees this position finds them.
        if (member != nullptr)
            member->position.store (position, std::memory_order_release);
    }

    /** Publishes a spectrum (256 log bins) taken at the given position of
        the count (at most the current one); binAt (b) makes bin b, straight
        into the shared ring. */
    template <typename BinAt>
    void publishSpectrumOf (KickMember* member, std::uint64_t takenAt, BinAt&& binAt) noexcept
    {
        if (member == nullptr)
            return;

        const auto done = member->snapshotsDone.load (std::memory_order_relaxed);
        auto& entry = member->snapshots[(size_t) (done % snapshotCapacity)];
        for (size_t b = 0; b < (size_t) numBins; ++b)
            entry[b].store (binAt ((int) b), std::memory_order_relaxed);

        member->snapshotAt[(size_t) (done % snapshotCapacity)].store (std::min (takenAt, position),
                                                                      std::memory_order_relaxed);
        member->snapshotsDone.store (done + 1, std::memory_order_release);
    }

    void publishSpectrum (KickMember* member, const float* bins, std::uint64_t takenAt) noexcept
    {
        publishSpectrumOf (member, takenAt, [bins] (int b) { return bins[b]; });
    }
    void publishSpectrum (KickMember* member, const float* bins) noexcept { publishSpectrum (member, bins, position); }

    /** Forgets the member, so that the next block starts the count again. */
    void detach() noexcept { current = nullptr; }

    std::uint64_t getPosition() const noexcept { return position; }

private:
    void completeFrame (KickMember* member) noexcept
    {
        if (member != nullptr)
        {
            const auto frame = position / (std::uint64_t) frameSize - 1;
            member->framePeaks[(size_t) (frame & (std::uint64_t) frameMask)].store (framePeak,
                                                                                    std::memory_order_relaxed);
            member->framesDone.store (frame + 1, std::memory_order_release);

            if (recording == member)
            {
                auto& peak = member->blockRecordPeak[recordIndex];
                peak.store (std::max (peak.load (std::memory_order_relaxed), framePeak), std::memory_order_relaxed);
            }
        }
        framePeak = 0.0f;
    }

    /** The record of the block under way (null before the first). */
    KickMember* recording = nullptr;
    std::size_t recordIndex = 0;

    const KickMember* current = nullptr;
    std::uint64_t position = 0;
    float framePeak = 0.0f;
    int longestBlock = 0;
    std::uint32_t snapshotCapacity = numSnapshots;
};

/** The Bass side of the frame link: the group's kick at the Bass instance's
    own frames, taken from each live member by a tie between the two sample
    counts.

    Where the Kick runs before the Bass in the same host cycle, the tie maps
    each Bass block onto the Kick's block of that cycle, and the values are
    the same at every block size. Where the Kick has not yet run (another
    thread, another order), the tie moves back until the whole Bass block is
    covered by what is published: one host block late, at full resolution.
    A frame is taken only once it is published, and every published frame is
    taken once: one the tie moved past is merged into the next frame read,
    so no kick is ever skipped, and none is ducked twice; while nothing new
    is published, the last value taken holds. The tie is made
    afresh whenever either count starts again, and moves forward again after
    a second (and 32 blocks) in which the Kick was always ahead. */
class GroupFollower
{
public:
    /** Forgets every tie (prepare, another slot). */
    void reset (double sampleRate = 44100.0) noexcept;

    /** This instance's own count does not follow on from its last block (it
        was bypassed, or a Kick until now): tie afresh on the next block. */
    void restart() noexcept { restartPending = true; }

    /** At the start of each Bass host block of hostBlockLength samples:
        ties newly seen members where their latest block started, and keeps
        every tie within a block of its Kick. Later slices of one host block
        (startsHostBlock false) only follow the members' liveness. */
    void beginBlock (const GroupSlot& slot,
                     int slotIndex,
                     unsigned liveMask,
                     std::uint64_t readerPosition,
                     int hostBlockLength,
                     bool startsHostBlock = true) noexcept;

    /** The group's kick peak over the frames published since the last call
        and ending at or before readerPosition (the last value taken again
        when none is new). Called once per frame. */
    float kickBefore (const GroupSlot& slot, std::uint64_t readerPosition) noexcept;

    /** The group's spectrum as of readerPosition: per bin, the largest over
        the live members' newest spectra taken at or before it. */
    const std::array<float, numBins>& spectrumAt (const GroupSlot& slot, std::uint64_t readerPosition) noexcept;

    /** Member position minus reader position for a tied member (for tests). */
    std::int64_t getOffset (int member) const noexcept { return ties[(size_t) member].offset; }

private:
    struct Tie
    {
        bool tied = false;
        std::uint32_t epoch = 0;
        std::int64_t offset = 0; // member position minus reader position
        std::int64_t cursor = 0; // the member's next frame not yet taken
        std::int64_t aheadSamples = 0; // how long the member has been ahead with samples to spare
        int aheadBlocks = 0;
        std::int64_t minSpare = 0; // the fewest spare samples over that time
        float held = 0.0f; // the last kick value taken
        std::int64_t snapshot = -1; // the spectrum in use
    };

    void tie (Tie& t,
              const KickMember& m,
              std::uint32_t epoch,
              std::int64_t readerPosition,
              std::int64_t blockLength) noexcept;

    std::array<Tie, numMembers> ties {};
    int slotSeen = -1;
    unsigned live = 0;
    bool restartPending = false;
    std::int64_t lastHostBlock = 0;
    std::int64_t currentBlockStart = 0, currentBlockLength = 1; // of the host's current block
    std::int64_t recoverSamples = 44100;
    static constexpr int recoverBlocks = 32;
    std::array<float, numBins> spectrum {};
};

/** One instance's place in the link. Both indices are -1 or both valid. */
class Membership
{
public:
    int memberIndex = -1;
    int slotIndex = -1;

    bool holdsMember() const noexcept { return memberIndex >= 0 && slotIndex >= 0; }

    /** Kick role: leave a place held in another slot, then claim one in this
        slot if none is held. Returns the member held, or null. */
    KickMember* updateForKick (InterPluginSharedData& shared, int slot) noexcept;

    /** Releases a held place (Bass role, or destruction). */
    void release (InterPluginSharedData& shared) noexcept;
};
} // namespace grouplink
