#pragma once

#include <memory>

/** A forward real transform that reports magnitudes, for the analyser.
    Built on FFTW (single precision, through its own API) where the build
    found it, on the framework's FFT otherwise; both give the same values
    to float rounding. Construction plans and allocates; magnitudes() does
    neither and is safe on the audio thread. */
class RealFft
{
public:
    explicit RealFft (int order);
    ~RealFft();

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    int getSize() const noexcept { return size; }

    /** The transform's input: getSize() samples, aligned for SIMD. */
    float* input() noexcept;

    /** Transforms input() (which it may overwrite) and writes |X[k]| for
        k = 0 .. getSize()/2 - 1 to magnitudes. */
    void magnitudes (float* magnitudes) noexcept;

    /** True when this build uses FFTW. */
    static bool usesFftw() noexcept;

private:
    struct Impl;
    int size = 0;
    std::unique_ptr<Impl> impl;
};
