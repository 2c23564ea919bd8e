#pragma once

namespace zq2::ParamIDs
{
// Identifiers of the automatable parameters, in the host's order. They are
// what saved host projects store: never rename or reorder them.
inline constexpr const char* learn = "learn";
inline constexpr const char* gravity = "gravity";
inline constexpr const char* pivot = "pivot";
inline constexpr const char* autogain = "autogain";
inline constexpr const char* volume = "volume";
inline constexpr const char* slope = "slope";
inline constexpr const char* role = "role";
inline constexpr const char* group = "group";
inline constexpr const char* gain = "gain";
inline constexpr const char* hpfFreq = "hpf_freq";
inline constexpr const char* hpfOn = "hpf_on";
inline constexpr const char* dynOn = "dyn_on";
inline constexpr const char* dynThresh = "dyn_thresh";
inline constexpr const char* scRatio = "sc_ratio";
inline constexpr const char* driveAlgo = "drive_algo";
inline constexpr const char* osFactor = "os_factor";
inline constexpr const char* scFocus = "sc_focus";
inline constexpr const char* tpSafe = "tp_safe";
inline constexpr const char* tpCeiling = "tp_ceiling";

inline constexpr int numParameters = 19;
} // namespace zq2::ParamIDs

namespace zq2
{
/** Role values of the "role" choice parameter. */
enum class Role
{
    kick = 0,
    bass = 1
};
} // namespace zq2
