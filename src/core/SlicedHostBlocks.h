#pragma once

#include <cstdint>

namespace zq2
{
/** For a plug-in wrapper that processes one host block in several calls (a
    host that runs more samples than it announced): it says which calls
    continue the host's block, so that what the plug-in publishes once per
    block (the meters, the clip latch) covers the whole of it. Audio thread. */
struct SlicedHostBlocks
{
    virtual ~SlicedHostBlocks() = default;
    virtual void setContinuesHostBlock (bool continues) noexcept = 0;
};

/** Processes a host's run of `numSamples` in slices of at most `maxSlice`
    samples: `process (offset, length)` for each, with `plugin` (if any) told
    which slices continue the host's block. */
template <typename Process>
void processInSlices (std::uint32_t numSamples, std::uint32_t maxSlice, SlicedHostBlocks* plugin, Process&& process)
{
    maxSlice = maxSlice > 0 ? maxSlice : 1;

    for (std::uint32_t offset = 0; offset < numSamples;)
    {
        const auto length = numSamples - offset < maxSlice ? numSamples - offset : maxSlice;
        if (plugin != nullptr)
            plugin->setContinuesHostBlock (offset > 0);
        process (offset, length);
        offset += length;
    }

    if (plugin != nullptr)
        plugin->setContinuesHostBlock (false);
}
} // namespace zq2
