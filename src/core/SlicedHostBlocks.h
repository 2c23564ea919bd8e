#pragma once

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
} // namespace zq2
