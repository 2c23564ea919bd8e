#pragma once

#include <array>
#include <atomic>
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

struct KickMember
{
    std::atomic<bool> claimed { false };
    std::atomic<float> peak { 0.0f };
    BinArray spectrum {};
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

/** Writes the slot's kickPeak and kickSpectrum from its claimed members. */
void aggregate (GroupSlot& slot) noexcept;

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
