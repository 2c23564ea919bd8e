#include "engine/RealFft.h"

#include <cmath>
#include <mutex>

#if ZQ2_HAVE_FFTW
#include <fftw3.h>

namespace
{
/** FFTW's planner keeps global state: plans are made and destroyed under
    one lock, and the planner is told to protect itself as well, for other
    code in the host's process that plans with the same library. */
std::mutex& plannerLock()
{
    static std::mutex lock;
    static std::once_flag once;
    std::call_once (once, [] { fftwf_make_planner_thread_safe(); });
    return lock;
}
} // namespace

struct RealFft::Impl
{
    explicit Impl (int n) : in (fftwf_alloc_real ((size_t) n)), out (fftwf_alloc_complex ((size_t) n / 2 + 1))
    {
        const std::lock_guard<std::mutex> lock (plannerLock());
        // Chosen by FFTW's estimate, not by timing trial runs: a measured plan
        // can differ from run to run, and with it the spectra's last bits
        // (and so the group link's ducking and Learn's suggestions).
        plan = fftwf_plan_dft_r2c_1d (n, in, out, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    }

    ~Impl()
    {
        {
            const std::lock_guard<std::mutex> lock (plannerLock());
            fftwf_destroy_plan (plan);
        }
        fftwf_free (in);
        fftwf_free (out);
    }

    void magnitudes (int n, float* m) noexcept
    {
        fftwf_execute_dft_r2c (plan, in, out);
        for (int k = 0; k < n / 2; ++k)
            m[k] = std::sqrt (out[k][0] * out[k][0] + out[k][1] * out[k][1]);
    }

    float* in = nullptr;
    fftwf_complex* out = nullptr;
    fftwf_plan plan = nullptr;
};

bool RealFft::usesFftw() noexcept { return true; }
float* RealFft::input() noexcept { return impl->in; }
#else
#include <juce_dsp/juce_dsp.h>

struct RealFft::Impl
{
    explicit Impl (int n) : fft (juce::roundToInt (std::log2 (n))), work ((size_t) n * 2) {}

    void magnitudes (int n, float* m) noexcept
    {
        std::fill (work.begin() + n, work.end(), 0.0f);
        fft.performFrequencyOnlyForwardTransform (work.data(), true);
        std::copy (work.begin(), work.begin() + n / 2, m);
    }

    juce::dsp::FFT fft;
    std::vector<float> work;
};

bool RealFft::usesFftw() noexcept { return false; }
float* RealFft::input() noexcept { return impl->work.data(); }
#endif

RealFft::RealFft (int order) : size (1 << order), impl (std::make_unique<Impl> (size)) {}

RealFft::~RealFft() = default;

void RealFft::magnitudes (float* m) noexcept { impl->magnitudes (size, m); }
