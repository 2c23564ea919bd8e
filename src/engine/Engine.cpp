#include "engine/Engine.h"

#include "engine/FiniteGuard.h"

#include <cmath>

float Engine::bandFrequency (int band) noexcept { return 45.0f * std::pow (8.0f, (float) band / 5.0f); }

int Engine::logBinFor (float hz) noexcept
{
    return juce::jlimit (0, 255, juce::roundToInt (std::log (hz / 20.0f) * 256.0f / std::log (1000.0f)));
}

grouplink::GroupSlot* Engine::slotFor (int slotIndex) const noexcept
{
    return shared != nullptr ? &shared->slots[(size_t) juce::jlimit (0, grouplink::numSlots - 1, slotIndex)] : nullptr;
}

void Engine::prepare (double newSampleRate, int maximumBlockSize, int mainInputChannels, const BlockParams& params)
{
    sampleRate = newSampleRate;
    maxBlockSize = juce::jmax (1, maximumBlockSize);

    for (int j = 0; j < numBands; ++j)
    {
        bandFreqHz[(size_t) j] = bandFrequency (j);
        bandBin[(size_t) j] = logBinFor (bandFreqHz[(size_t) j]);
        DisplayData::store (display.bandFreqHz[(size_t) j], bandFreqHz[(size_t) j]);
    }
    ducking.prepare (sampleRate, maxBlockSize, bandFreqHz, bandBin);

    frames.assign ((size_t) maxBlockSize * 2, 0.0f);
    dryMono.assign ((size_t) maxBlockSize, 0.0f);
    processedMono.assign ((size_t) maxBlockSize, 0.0f);

    ceilingStage.prepare (sampleRate, maxBlockSize, juce::jmax (1, mainInputChannels));
    bypassDelay.prepare (sampleRate, getOversamplingLatency() + maxBlockSize + 16);

    DisplayData::store (display.kickLevelHold, 0.0f);
    tilt.prepare (sampleRate, params.gravity, params.pivot, params.slope);
    outputGain.prepare();
    subCut.prepare (sampleRate, params.hpfOn);
    polarity.prepare (sampleRate, params.phasePolarity);

    // A Learn signalled before this prepare is not acted on.
    auto* slot = slotFor (params.slotIndex);
    lastLearnGeneration = slot != nullptr ? slot->learnGeneration.load (std::memory_order_relaxed) : 0;
    generationSlot = params.slotIndex;
    liveness.reset (params.slotIndex, sampleRate);
    completion = {};
    learnLowPass = { zq2::dsp::BiquadCoeffs::fromDesign (zq2::design::lowPass (sampleRate, 150.0f, 0.707f)) };

    // Hosts re-prepare for many reasons (a block size change, a transport
    // restart); a Learn under way survives unless the rate itself changed.
    if (! prepared || newSampleRate != analyserRate)
    {
        analyserRate = newSampleRate;
        groupLearnActive = false;
        groupLearnSamples = 0;
        correlation.clear();
        analyser.prepare (sampleRate);
    }

    logBins.prepare (sampleRate);

    kickLowPass = { zq2::dsp::BiquadCoeffs::fromDesign (zq2::design::lowPass (sampleRate, 150.0f, 0.707f)) };
    kickLpfFreq = -1.0f;
    publishedMember = nullptr;

    updateTiltDesign (params.gravity, params.hpfFreq);
    DisplayData::store (display.gravityNow, tilt.getGravityNow());

    prepared = true;
}

void Engine::updateTiltDesign (float gravityDb, float hpfFreq) noexcept
{
    tilt.updateDesign (gravityDb);
    subCut.updateDesign (hpfFreq);
}

void Engine::leaveGroup() noexcept
{
    if (shared != nullptr)
        membership.release (*shared);
}

void Engine::gatherGroup (int slotIndex, int numSamples) noexcept
{
    if (shared == nullptr)
        return;

    membership.release (*shared); // a Kick until now gives its place back
    publishedMember = nullptr;
    auto& slot = *slotFor (slotIndex);

    // A Kick the host no longer processes counts as silent after a while,
    // so its last hit cannot keep the bass ducked.
    grouplink::aggregate (slot, liveness.update (slot, slotIndex, numSamples));

    // The group's kick level with a one-second decay, for the meter.
    const float decay = std::exp (-(float) numSamples / (float) sampleRate);
    const float held =
        std::max (slot.kickPeak.load (std::memory_order_relaxed), DisplayData::load (display.kickLevelHold) * decay);
    DisplayData::store (display.kickLevelHold, held);
}

void Engine::startLearnIfRising (bool learnNow, grouplink::GroupSlot* slot, bool signalGroup) noexcept
{
    if (learnNow && ! prevLearn)
    {
        analyser.reset();

        if (signalGroup)
        {
            // A Bass instance's Learn opens the Learn window of its group's Kicks.
            if (slot != nullptr)
                slot->learnGeneration.fetch_add (1, std::memory_order_relaxed);

            correlation.clear();
            learnLowPass.reset();
        }
    }
    prevLearn = learnNow;
}

bool Engine::followLearnGeneration (const grouplink::GroupSlot* slot, int slotIndex) noexcept
{
    if (slot == nullptr)
        return false;

    const int generation = slot->learnGeneration.load (std::memory_order_relaxed);
    const bool moved = slotIndex == generationSlot && generation != lastLearnGeneration;
    lastLearnGeneration = generation;
    generationSlot = slotIndex;
    return moved;
}

void Engine::publishPeak (std::atomic<float>& target, float value, const BlockParams& params) noexcept
{
    DisplayData::store (target, params.continuesHostBlock ? std::max (DisplayData::load (target), value) : value);
}

void Engine::publishReductions (const BlockParams& params) noexcept
{
    publishPeak (display.duckDepthDb, ducking.getDuckDepthDb(), params);
    for (int j = 0; j < numBands; ++j)
        publishPeak (display.bandDuckDb[(size_t) j], ducking.getBandDuckDb (j), params);
}

void Engine::resetStates() noexcept
{
    subCut.reset();
    tilt.reset();
    ducking.resetStates();
    ceilingStage.reset();
    learnLowPass.reset();
    kickLowPass.reset();
    correlation.clear();
}

void Engine::processBass (juce::AudioBuffer<float>& buffer,
                          int mainInputChannels,
                          SideChain sidechain,
                          const BlockParams& params) noexcept
{
    const int numSamples = juce::jmin (buffer.getNumSamples(), maxBlockSize);
    const int n = juce::jmin (mainInputChannels, 2, buffer.getNumChannels());
    auto* slot = slotFor (params.slotIndex);
    completion.kind = LearnCompletion::Kind::none;

    // An infinite or NaN input sample is silence: it must not reach a filter.
    auto* const* channels = buffer.getArrayOfWritePointers();
    sampleguard::silenceNonFinite (channels, n, numSamples);
    if (sidechain.channels != nullptr)
        sampleguard::silenceNonFinite (sidechain.channels, sidechain.numChannels, numSamples);

    // Group link and the kick-level hold.
    gatherGroup (params.slotIndex, numSamples);

    // Smoothed tilt and sub-cut designs, once per block.
    const float gravityNow = tilt.advance (params.gravity, params.pivot, params.slope, numSamples);
    updateTiltDesign (gravityNow, params.hpfFreq);
    DisplayData::store (display.gravityNow, gravityNow);

    // Kick source and band weights, before any audio is touched.
    ducking.buildKickSource (sidechain.channels,
                             sidechain.channels != nullptr ? sidechain.numChannels : 0,
                             numSamples,
                             slot,
                             params.dynOn);

    startLearnIfRising (params.learn, slot, true);
    followLearnGeneration (slot, params.slotIndex); // our own Learn included: never a window later

    // Channel 0 as it came in, for band presence, Learn and the analyser.
    const float* left = n > 0 ? channels[0] : nullptr;
    const float* right = n > 1 ? channels[1] : nullptr;
    if (left != nullptr)
        std::copy (left, left + numSamples, dryMono.begin());

    // Both channels side by side (a mono input leaves the right lane silent).
    for (int i = 0; i < numSamples; ++i)
    {
        frames[(size_t) (2 * i)] = left != nullptr ? left[i] : 0.0f;
        frames[(size_t) (2 * i + 1)] = right != nullptr ? right[i] : 0.0f;
    }

    // Kick/bass correlation, on the unprocessed input, while learning.
    if (params.learn && n > 0)
    {
        const float* y = ducking.getKickLowBand();
        for (int i = 0; i < numSamples; ++i)
        {
            const double bass = learnLowPass.process (dryMono[(size_t) i]);
            const double kick = y[i];
            correlation.sumXY += bass * kick;
            correlation.sumBass2 += bass * bass;
            correlation.sumKick2 += kick * kick;
        }
    }

    // Sub-cut with its cross-fade, then the tilt shelves.
    subCut.process (frames.data(), numSamples, params.hpfOn);
    tilt.process (frames.data(), numSamples);

    // Six-band ducking against the kick.
    ducking.updateBandPresence (n > 0 ? dryMono.data() : nullptr, numSamples, params.dynOn);
    ducking.process (frames.data(),
                     numSamples,
                     { params.dynOn, params.dynThreshDb, params.scRatio, params.scFocus, params.dspVersion });
    publishReductions (params);

    // Analysis for Learn and the display, and Learn completion.
    const float kickLevel = ducking.usedSideChain()
                                ? ducking.getKickDetectPeak (numSamples)
                                : (slot != nullptr ? slot->kickPeak.load (std::memory_order_relaxed) : 0.0f);
    if (n > 0 && (params.learn || params.editorOpen))
    {
        for (int i = 0; i < numSamples; ++i)
            processedMono[(size_t) i] = frames[(size_t) (2 * i)];
        analyser.process (dryMono.data(), processedMono.data(), numSamples, params.learn, kickLevel);

        // Repeats every block while Learn stays on, from the growing sums.
        if (params.learn && analyser.getLearnCountdown() <= 0)
            completeBassLearn (analyser, correlation, completion);
    }
    publishPeak (display.kickLevel, std::isfinite (kickLevel) ? kickLevel : 0.0f, params);
    DisplayData::noteOver (display.kickOver, kickLevel);

    const float levelDb = params.volumeDb + (params.autogain ? params.autoGainDb : params.gainDb);
    outputGain.process (frames.data(), numSamples, zq2::design::dbToGain (levelDb));
    polarity.process (frames.data(), numSamples, params.phasePolarity);

    if (n > 0)
    {
        ceilingStage.processInterleaved (frames.data(), numSamples, params.tpSafe, params.tpCeilingDb);
        for (int c = 0; c < n; ++c)
        {
            float* x = channels[c];
            for (int i = 0; i < numSamples; ++i)
                x[i] = frames[(size_t) (2 * i + c)];
        }
    }

    // Finite input can still overflow a filter (samples near the float
    // limit): never pass on what came out, and start every state afresh.
    const bool outputBad = sampleguard::silenceNonFinite (channels, n, numSamples);
    if (outputBad || ! ducking.statesAreFinite() || ! correlation.isFinite())
        resetStates();

    publishOutputPeak (buffer, n, numSamples, params);
}

void Engine::publishOutputPeak (const juce::AudioBuffer<float>& buffer,
                                int numChannels,
                                int numSamples,
                                const BlockParams& params) noexcept
{
    float peak = 0.0f;
    if (! buffer.hasBeenCleared())
        for (int c = 0; c < numChannels; ++c)
            peak = juce::jmax (peak, buffer.getMagnitude (c, 0, numSamples));

    publishPeak (display.peakLevel, peak, params);
    DisplayData::noteOver (display.outputOver, peak);
}

void Engine::processKick (juce::AudioBuffer<float>& buffer, int mainInputChannels, const BlockParams& params) noexcept
{
    const int numSamples = juce::jmin (buffer.getNumSamples(), maxBlockSize);
    const int numChannels = juce::jmin (mainInputChannels, buffer.getNumChannels());
    auto* slot = slotFor (params.slotIndex);
    completion.kind = LearnCompletion::Kind::none;

    // The audio passes untouched, but an infinite or NaN sample leaves as
    // silence and is measured as silence.
    sampleguard::silenceNonFinite (buffer.getArrayOfWritePointers(), numChannels, numSamples);

    grouplink::KickMember* member = shared != nullptr ? membership.updateForKick (*shared, params.slotIndex) : nullptr;
    if (member != nullptr)
        member->blockCount.fetch_add (1, std::memory_order_relaxed);

    float peak = 0.0f;
    for (int c = 0; c < numChannels; ++c)
        peak = juce::jmax (peak, buffer.getMagnitude (c, 0, numSamples));
    publishPeak (display.peakLevel, peak, params);
    DisplayData::noteOver (display.outputOver, peak);
    DisplayData::store (display.kickLevel, 0.0f);

    // The kick's level below its fundamental, through the retunable low-pass.
    float level = 0.0f;
    if (numChannels > 0)
    {
        const float f = juce::jlimit (40.0f, 800.0f, params.detectHz);
        if (f != kickLpfFreq)
        {
            kickLpfFreq = f;
            kickLowPass.c = zq2::dsp::BiquadCoeffs::fromDesign (zq2::design::engineLowPass (sampleRate, f));
        }

        const float* x = buffer.getReadPointer (0);
        auto filter = kickLowPass;
        float last = 0.0f;
        for (int i = 0; i < numSamples; ++i)
        {
            last = filter.process (x[i]);
            level = std::max (level, std::abs (last));
        }
        kickLowPass = filter;

        // A filter that overflowed would stay NaN, and the maximum above
        // would hide it: check its latest output and start it afresh.
        if (numSamples > 0 && ! std::isfinite (last + level))
        {
            kickLowPass.reset();
            level = 0.0f;
        }
    }

    if (member != nullptr)
        publishPeak (member->peak, level, params);

    // A Learn started by a Bass instance of the group opens an eight-second window.
    if (followLearnGeneration (slot, params.slotIndex))
    {
        groupLearnActive = true;
        groupLearnSamples = 0;
    }
    if (groupLearnActive)
    {
        groupLearnSamples += numSamples;
        if (groupLearnSamples > (int) (sampleRate * groupLearnSeconds))
        {
            groupLearnActive = false;
            groupLearnSamples = 0;
        }
    }

    const bool learnNow = params.learn || groupLearnActive;
    startLearnIfRising (learnNow, slot, false);

    if (numChannels > 0)
    {
        const float* x = buffer.getReadPointer (0);
        analyser.process (x, x, numSamples, learnNow, 0.0f);

        if (learnNow && analyser.getLearnCountdown() <= 0)
        {
            completion.kind = LearnCompletion::Kind::kick;
            completion.detectHz = findKickFundamental (analyser);
            groupLearnActive = false;
            groupLearnSamples = 0;
        }

        // The member's spectrum changes only when the analyser took a new frame.
        const auto framesNow = analyser.getSpectrumVersion();
        if (member != nullptr && (framesNow != publishedFrames || member != publishedMember))
        {
            publishedFrames = framesNow;
            publishedMember = member;
            for (int b = 0; b < LogBins::numLogBins; ++b)
                member->spectrum[(size_t) b].store (
                    logBins.summarise (b, [this] (int k) { return analyser.spectrumInAt (k); }),
                    std::memory_order_relaxed);
        }
    }
}

void Engine::processBypassed (juce::AudioBuffer<float>& buffer,
                              int mainInputChannels,
                              int totalOutputChannels,
                              int reportedLatency,
                              bool kickRole) noexcept
{
    if (! prepared)
        return;

    // A bypassed Kick keeps its place but no longer holds the bass down.
    if (kickRole && shared != nullptr && membership.holdsMember())
    {
        grouplink::publishSilence (
            shared->slots[(size_t) membership.slotIndex].members[(size_t) membership.memberIndex]);
        publishedMember = nullptr;
    }

    const int n = juce::jmin (mainInputChannels, buffer.getNumChannels());
    sampleguard::silenceNonFinite (buffer.getArrayOfWritePointers(), n, buffer.getNumSamples());

    bypassDelay.process (buffer, mainInputChannels, totalOutputChannels, reportedLatency);
}
