#include "engine/OutputStages.h"

void OutputGain::process (float* frames, int numFrames, float targetGain) noexcept
{
    // An empty block has no samples to ramp over: keep the ramp for the next one.
    if (numFrames <= 0)
        return;

    if (! primed)
    {
        gainLast = targetGain;
        primed = true;
    }

    const float step = (targetGain - gainLast) / (float) numFrames;
    const float start = gainLast;
    for (int i = 0; i < numFrames; ++i)
    {
        const float g = start + (float) i * step;
        frames[2 * i] *= g;
        frames[2 * i + 1] *= g;
    }

    gainLast = targetGain;
}

void PolarityGlide::prepare (double sampleRate, float polarity) noexcept
{
    coeff = std::exp (-1.0f / (float) (sampleRate * glideSeconds));
    polarityNow = polarity;
}

void PolarityGlide::process (float* frames, int numFrames, float polarity) noexcept
{
    const float a = coeff;
    float state = polarityNow;

    // Settled on the target (the usual case): nothing to glide.
    if (state == polarity && (1.0f - a) * polarity + a * state == state)
    {
        if (polarity != 1.0f)
            for (int i = 0; i < 2 * numFrames; ++i)
                frames[i] *= polarity;
        return;
    }

    for (int i = 0; i < numFrames; ++i)
    {
        state = (1.0f - a) * polarity + a * state;
        frames[2 * i] *= state;
        frames[2 * i + 1] *= state;
    }

    polarityNow = state;
}
