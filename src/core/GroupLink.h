#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

/** The process-wide link between instances: four groups, each with places
    for up to four Kick instances that publish their kick, and aggregates
    that the group's Bass instances read. Every field is a relaxed atomic:
    instances on different audio threads read and write it without locks,
    and a value one block old is acceptable. */
namespace grouplink
{
inline constexpr int numSlots = 4;
inline constexpr int numMembers = 4;
inline constexpr int numBins = 256;

using BinArray = std::array<std::atomic<float>, numBins>;

inline constexpr int frameSize = 32; // samples per published kick frame
inline constexpr int numFrameValues = 512; // a ring of the latest frames' peaks
inline constexpr int numSnapshots = 12; // a ring of the latest spectra

struct KickMember
{
    std::atomic<bool> claimed { false };
    std::atomic<float> peak { 0.0f };
    BinArray spectrum {};

    /** Advanced by the holder on every block it processes, so readers can
        tell a Kick that the host stopped calling from one that plays on. */
    std::atomic<std::uint32_t> blockCount { 0 };

    // The kick by position in the holder's own sample count, so that a Bass
    // instance can take the values of its own moments whatever the hosts'
    // block sizes: each 32-sample frame's peak, and each new spectrum with
    // the position it was taken at. `epoch` changes whenever the count
    // starts again (a new holder, a prepare, silence while bypassed).
    std::atomic<std::uint32_t> epoch { 0 };
    std::atomic<std::uint64_t> blockStart { 0 }; // the count at the start of the latest block
    std::atomic<std::uint64_t> framesDone { 0 };
    std::array<std::atomic<float>, numFrameValues> framePeaks {};
    std::atomic<std::uint32_t> snapshotsDone { 0 };
    std::array<std::atomic<std::uint64_t>, numSnapshots> snapshotAt {};
    std::array<BinArray, numSnapshots> snapshots {};
};

struct GroupSlot
{
    std::atomic<float> kickPeak { 0.0f };
    BinArray kickSpectrum {};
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

/** Claims the first free place by compare-and-swap; returns its index or -1. */
int claimMember (GroupSlot& slot) noexcept;

/** Writes the slot's kickPeak and kickSpectrum from its claimed members;
    members whose bit in liveMask is clear count as silent. */
void aggregate (GroupSlot& slot, unsigned liveMask = 0xfu) noexcept;

/** Clears a held member's published values but keeps the place: a Kick
    that is bypassed publishes silence. */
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
        bit per member that is still live. */
    unsigned update (const GroupSlot& slot, int slotIndex, int numSamples) noexcept;

    static constexpr double staleSeconds = 1.5;

private:
    int watchedSlot = -1;
    int staleLimit = 66150;
    std::array<std::uint32_t, numMembers> lastCount {};
    std::array<int, numMembers> unchangedSamples {};
};

/** The Kick side of the frame link: counts its samples in 32-sample frames
    and publishes each frame's peak and each new spectrum with its position. */
class KickPublisher
{
public:
    /** Starts the count again (prepare, a new place). */
    void restart (KickMember* member) noexcept;

    /** At the start of each block: tells readers where this block starts. */
    void beginBlock (KickMember* member) noexcept;

    /** Takes the kick's filtered samples; publishes each frame as it completes. */
    void addSamples (KickMember* member, const float* filtered, int numSamples) noexcept;

    /** Publishes a spectrum (256 log bins) taken at the current position. */
    void publishSpectrum (KickMember* member, const float* bins) noexcept;

    std::uint64_t getPosition() const noexcept { return position; }

private:
    const KickMember* current = nullptr;
    std::uint64_t position = 0;
    float framePeak = 0.0f;
};

/** The Bass side of the frame link: the group's kick at the Bass instance's
    own frames. Each member's count is tied to the reader's once (where the
    two blocks start), so a Kick processed before the Bass in the same host
    block gives the same values at every block size; a Kick on another thread
    is at most a block late. */
class GroupFollower
{
public:
    /** Forgets every tie (prepare, another slot). */
    void reset() noexcept;

    /** At the start of each Bass block: ties newly seen members to the
        reader's count, where their latest block started. */
    void beginBlock (const GroupSlot& slot, int slotIndex, unsigned liveMask, std::uint64_t readerPosition) noexcept;

    /** The group's kick peak over the frame before readerPosition, and
        (updated when any member's spectrum moved) the group's spectrum as of
        readerPosition; both over the live members. */
    float kickBefore (const GroupSlot& slot, std::uint64_t readerPosition) noexcept;
    const std::array<float, numBins>& spectrumAt (const GroupSlot& slot, std::uint64_t readerPosition) noexcept;

private:
    struct Tie
    {
        bool tied = false;
        std::uint32_t epoch = 0;
        std::int64_t offset = 0; // member position minus reader position
        int snapshot = -1; // the spectrum in use
    };
    std::array<Tie, numMembers> ties {};
    int slotSeen = -1;
    unsigned live = 0;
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
