#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace zq2::lv2ports
{
/** URIDs for hosts without urid:map (lv2apply and other command-line
    hosts), so the plug-in still works there: the ids are then private to
    this module. The handle and function make an LV2_URID_Map. */
class FallbackUridMap
{
public:
    static void* handle()
    {
        static FallbackUridMap instance;
        return &instance;
    }

    static std::uint32_t map (void* handle, const char* uri)
    {
        auto& self = *static_cast<FallbackUridMap*> (handle);
        const std::lock_guard<std::mutex> lock (self.mutex);
        return self.ids.emplace (uri, (std::uint32_t) self.ids.size() + 1).first->second;
    }

private:
    std::mutex mutex;
    std::map<std::string, std::uint32_t> ids;
};
} // namespace zq2::lv2ports
