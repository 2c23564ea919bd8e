#include "feedback/ModulePin.h"

#include <atomic>
#include <mutex>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace
{
std::atomic<bool> pinned { false };
std::once_flag pinOnce;

void pinNow() noexcept
{
#if defined(_WIN32)
    HMODULE handle = nullptr;
    const auto flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN;
    if (GetModuleHandleExW (flags, reinterpret_cast<LPCWSTR> (&pinThisModule), &handle) != 0)
        pinned = true;
#else
    // A second reference, marked never to be unloaded: a later dlclose by
    // the host leaves the code mapped. The handle is kept on purpose.
    Dl_info info {};
    if (dladdr (reinterpret_cast<void*> (&pinThisModule), &info) != 0 && info.dli_fname != nullptr)
        if (dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr)
            pinned = true;
#endif
}
} // namespace

void pinThisModule() noexcept { std::call_once (pinOnce, pinNow); }

bool isThisModulePinned() noexcept { return pinned; }
