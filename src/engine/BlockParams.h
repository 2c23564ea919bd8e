#pragma once

/** One block's snapshot of everything the engine reads from outside: the
    parameters (already interpreted: switches as bools, role and slot as
    indices) and the stored Learn results it applies. Read once per block. */
struct BlockParams
{
    int roleIndex = 1; // 0 Kick, 1 Bass
    int slotIndex = 0;
    bool learn = false;

    float gravity = 0.0f;
    float pivot = 100.0f;
    float slope = 0.707f;

    float hpfFreq = 0.0f;
    bool hpfOn = false;

    bool dynOn = false;
    float dynThreshDb = 0.0f;
    float scRatio = 4.0f;
    float scFocus = 1.2f;

    float volumeDb = 0.0f;
    float gainDb = 0.0f;
    bool autogain = true;
    float autoGainDb = 0.0f; // the level-match result, when autogain is on

    bool tpSafe = true;
    float tpCeilingDb = -0.5f;

    float phasePolarity = 1.0f;
    float detectHz = 150.0f;
    int dspVersion = 2;
    bool editorOpen = false;

    // True for the second and later slices of a host block longer than the
    // prepared size: published peaks then keep the maximum over the block.
    bool continuesHostBlock = false;

    // The whole host block's length when it is processed in slices (0: the
    // block is processed whole). The group link aligns on host blocks.
    int hostBlockLength = 0;

    bool isBass() const noexcept { return roleIndex != 0; }
};
