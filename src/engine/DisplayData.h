#pragma once

#include <array>
#include <atomic>

/** Values the engine publishes for the editor once per block. Relaxed
    atomics: same cost as plain floats on x86, and no data race. */
struct DisplayData
{
    static constexpr int numBands = 6;

    std::atomic<float> peakLevel { 0.0f };
    std::atomic<float> kickLevel { 0.0f };
    std::atomic<float> kickLevelHold { 0.0f };
    std::atomic<float> gravityNow { 0.0f };
    std::atomic<float> duckDepthDb { 0.0f };
    std::array<std::atomic<float>, numBands> bandDuckDb {};
    std::array<std::atomic<float>, numBands> bandFreqHz {};

    static void store (std::atomic<float>& target, float value) noexcept
    {
        target.store (value, std::memory_order_relaxed);
    }

    static float load (const std::atomic<float>& source) noexcept { return source.load (std::memory_order_relaxed); }
};
