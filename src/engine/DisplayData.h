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

    // Raised by the audio thread when a published level goes above 0 dBFS,
    // lowered only by the editor that takes them: an over between two of its
    // looks (or while its window is hidden) still latches the indicator.
    std::atomic<bool> outputOver { false }, kickOver { false };

    static void noteOver (std::atomic<bool>& flag, float level) noexcept
    {
        if (level > 1.0f)
            flag.store (true, std::memory_order_relaxed);
    }

    static void store (std::atomic<float>& target, float value) noexcept
    {
        target.store (value, std::memory_order_relaxed);
    }

    static float load (const std::atomic<float>& source) noexcept { return source.load (std::memory_order_relaxed); }
};
