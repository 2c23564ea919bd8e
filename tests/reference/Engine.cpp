/*
 * Reference engine for the two roles of an instance: a Bass filters, ducks and limits its own
 * audio, while a Kick passes its audio through and publishes its low-passed level and spectrum to
 * a shared group slot. Instances of a group meet only through that shared slot memory. A Bass's
 * Learn raises the slot's learnGeneration counter, and each Kick that sees the counter move opens
 * its own Learn window. prepare must run before any process call; processBypassed does nothing
 * until it has. Meter values go out through DisplayData, and publishPeak joins the pieces of a
 * host block that was split.
 */
#include "reference/Engine.h"

#include "engine/FiniteGuard.h"

#include <cmath>

namespace reference
{

// Band 0 is at 45 Hz and band 5 at 360 Hz; each step multiplies the frequency by 8^0.2 ≈ 1.52.
float Engine::bandFrequency (int band) noexcept { return 45.0f * std::pow (8.0f, (float) band / 5.0f); }

int Engine::logBinFor (float hz) noexcept
{
    // Maps 20 Hz to 20 kHz logarithmically onto 256 bins: 45 Hz gives ln(2.25) × 37.06 ≈ 30, and
    // 360 Hz gives ≈ 107. Frequencies at the top of the range round to 256 and are clamped to 255.
    return juce::jlimit (0, 255, juce::roundToInt (std::log (hz / 20.0f) * 256.0f / std::log (1000.0f)));
}

grouplink::GroupSlot* Engine::slotFor (int slotIndex) const noexcept
{
    // An out-of-range index picks the nearest edge slot; there is no slot at all without shared
    // group memory.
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
    // The band frequencies and bins must be filled in first, because ducking copies them.
    ducking.prepare (sampleRate, maxBlockSize, bandFreqHz, bandBin);

    dryBuffer.setSize (2, maxBlockSize);
    dryBuffer.clear();
    kickFiltered.assign ((size_t) maxBlockSize, 0.0f);

    ceilingStage.prepare (sampleRate, maxBlockSize, juce::jmax (1, mainInputChannels));
    bypassDelay.prepare (sampleRate, getOversamplingLatency() + maxBlockSize + 16);

    DisplayData::store (display.kickLevelHold, 0.0f);
    tilt.prepare (sampleRate, params.gravity, params.pivot, params.slope);
    outputGain.prepare();
    subCut.prepare (sampleRate, params.hpfOn);
    polarity.prepare (sampleRate, params.phasePolarity);

    // A Learn signalled before this prepare is not acted on.
    auto* slot = slotFor (params.slotIndex);
    // Starting from the current generation makes the next followLearnGeneration report no change.
    lastLearnGeneration = slot != nullptr ? slot->learnGeneration.load (std::memory_order_relaxed) : 0;
    generationSlot = params.slotIndex;
    liveness.reset (params.slotIndex, sampleRate);
    completion = {};
    zq2::design::assignFresh (learnLowPass, zq2::design::lowPass (sampleRate, 150.0f, 0.707f));

    // Hosts re-prepare for many reasons (a block size change, a transport
    // restart); a Learn under way survives unless the rate itself changed.
    if (! prepared || newSampleRate != analyserRate)
    {
        analyserRate = newSampleRate;
        groupLearnActive = false;
        groupLearnSamples = 0;
        correlation.clear();
        learnFinished = false;
        // The window is the ducker's frame count times 32, so 512 samples at 48 kHz.
        analyser.prepare (sampleRate,
                          juce::jlimit (1, 128, (int) std::lround (sampleRate * 512.0 / 48000.0 / 32)) * 32);
    }

    follower.reset (sampleRate);
    kickPublisher.restart (shared != nullptr && membership.holdsMember()
                               ? &shared->slots[(size_t) membership.slotIndex].members[(size_t) membership.memberIndex]
                               : nullptr);
    kickHold = 0.0f;

    logBins.prepare (sampleRate);

    zq2::design::assignFresh (kickLowPass, zq2::design::lowPass (sampleRate, 150.0f, 0.707f));
    // A value of -1 matches no clamped frequency, so the first processKick designs the low-pass.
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

// A Bass holds no Kick membership, so any it held is given back before the group is read.
void Engine::gatherGroup (int slotIndex, int numSamples) noexcept
{
    if (shared == nullptr)
        return;

    membership.release (*shared); // a Kick until now gives its place back
    publishedMember = nullptr;
    auto& slot = *slotFor (slotIndex);

    // A Kick the host no longer processes counts as silent after a while,
    // so its last hit cannot keep the bass ducked.
    const auto live = liveness.update (slot, slotIndex, numSamples);
    // The ducker's sample position ties each group spectrum to the sample it belongs to.
    follower.beginBlock (slot, slotIndex, live, ducking.getPosition(), numSamples);
}

// Acts only on a rising edge of learnNow. The Bass clears its analyser completely; the Kick only
// restarts the Learn, so the spectrum it publishes carries on.
void Engine::startLearnIfRising (bool learnNow, grouplink::GroupSlot* slot, bool signalGroup) noexcept
{
    if (learnNow && ! prevLearn)
    {
        // A Kick's spectrum goes on to the group undisturbed: when its Learn
        // window opens depends on when it hears of the Bass's Learn.
        if (signalGroup)
            analyser.reset();
        else
            analyser.restartLearn();
        learnFinished = false;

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

// Reports a change only when the slot is the same as last time: switching slots resets the
// baseline without triggering anything. For example, a stored generation of 3 against a slot now
// at 4 returns true once, then false.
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

// When the host has split one block into several calls, the peak so far is kept and combined with
// the new value; otherwise the new value replaces it.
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

// The order matters: input guard, group read, smoothed designs, Learn edge, a dry copy, then the
// sub-cut and tilt, ducking, per-sample analysis, gain, polarity, ceiling and output guard.
// completion stays none unless a Bass Learn finishes while learn is still on.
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

    startLearnIfRising (params.learn, slot, true);
    followLearnGeneration (slot, params.slotIndex); // our own Learn included: never a window later

    // The dry copy is taken before any filtering, because ducking measures bass presence on the
    // unprocessed input and Learn correlates against it.
    for (int c = 0; c < n; ++c)
        dryBuffer.copyFrom (c, 0, buffer, c, 0, numSamples);

    // Sub-cut with its cross-fade, then the tilt shelves, per channel.
    subCut.process (channels, n, numSamples, params.hpfOn);
    for (int c = 0; c < n; ++c)
        tilt.process (c, channels[c], numSamples);

    // Six-band ducking against the kick.
    ducking.process (channels,
                     n,
                     n > 0 ? dryBuffer.getReadPointer (0) : nullptr,
                     sidechain.channels,
                     sidechain.channels != nullptr ? sidechain.numChannels : 0,
                     numSamples,
                     { &follower, slot },
                     { params.dynOn, params.dynThreshDb, params.scRatio, params.scFocus, params.dspVersion });
    publishReductions (params);

    // Analysis, Learn and its completion, one sample at a time.
    const float* kickDetect = ducking.getKickDetect();
    const float* kickLowBand = ducking.getKickLowBand();
    const bool analyse = n > 0 && (params.learn || params.editorOpen);
    float blockKick = 0.0f;
    for (int i = 0; i < numSamples; ++i)
    {
        const bool learning = params.learn && ! learnFinished && n > 0;
        blockKick = std::max (blockKick, kickDetect[i]);
        // Holds the kick peak and lets it decay with a one-second time constant per sample.
        kickHold = std::max (kickDetect[i], kickHold * std::exp (-1.0f / (float) sampleRate));
        if (learning)
        {
            // Without a side-chain the kick low band is 0, so only the bass energy sum grows.
            const double bass = learnLowPass.processSample (dryBuffer.getSample (0, i));
            const double kick = kickLowBand[i];
            correlation.sumXY += bass * kick;
            correlation.sumBass2 += bass * bass;
            correlation.sumKick2 += kick * kick;
        }
        if (analyse)
            analyser.process (dryBuffer.getReadPointer (0) + i,
                              buffer.getReadPointer (0) + i,
                              1,
                              learning,
                              kickDetect[i]);
        // Finishing sets learnFinished, so no further learning happens until learn falls and rises
        // again.
        if (learning && analyser.getLearnCountdown() <= 0)
        {
            completeBassLearn (analyser, correlation, finishedLearn);
            learnFinished = true;
        }
    }
    if (params.learn && learnFinished && finishedLearn.kind == LearnCompletion::Kind::bass)
        completion = finishedLearn;
    publishPeak (display.kickLevel, std::isfinite (blockKick) ? blockKick : 0.0f, params);
    DisplayData::store (display.kickLevelHold, kickHold);

    const float levelDb = params.volumeDb + (params.autogain ? params.autoGainDb : params.gainDb);
    outputGain.process (buffer, n, numSamples, zq2::design::dbToGain (levelDb));
    polarity.process (buffer, n, numSamples, params.phasePolarity);

    if (n > 0)
        ceilingStage.process (
            juce::dsp::AudioBlock<float> (buffer.getArrayOfWritePointers(), (size_t) n, (size_t) numSamples),
            params.tpSafe,
            params.tpCeilingDb);

    // Finite input can still overflow a filter (samples near the float
    // limit): never pass on what came out, and start every state afresh.
    const bool outputBad = sampleguard::silenceNonFinite (channels, n, numSamples);
    // A non-finite state can remain even when the output is finite, so the state checks run as
    // well.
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
    // A buffer marked cleared is known to be silent, so its magnitude is not scanned.
    if (! buffer.hasBeenCleared())
        for (int c = 0; c < numChannels; ++c)
            peak = juce::jmax (peak, buffer.getMagnitude (c, 0, numSamples));

    publishPeak (display.peakLevel, peak, params);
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

    // The group membership is updated on every block, and a member's blockCount grows by one for
    // each processed block.
    grouplink::KickMember* member = shared != nullptr ? membership.updateForKick (*shared, params.slotIndex) : nullptr;
    if (member != nullptr)
        member->blockCount.fetch_add (1, std::memory_order_relaxed);
    kickPublisher.beginBlock (member);

    float peak = 0.0f;
    for (int c = 0; c < numChannels; ++c)
        peak = juce::jmax (peak, buffer.getMagnitude (c, 0, numSamples));
    publishPeak (display.peakLevel, peak, params);
    DisplayData::store (display.kickLevel, 0.0f);

    // The kick's level below its fundamental, through the retunable low-pass.
    float level = 0.0f;
    if (numChannels > 0)
    {
        const float f = juce::jlimit (40.0f, 800.0f, params.detectHz);
        // The filter is redesigned in place only when the clamped frequency changes, so its memory
        // carries over.
        if (f != kickLpfFreq)
        {
            kickLpfFreq = f;
            zq2::design::setCoefficientsInPlace (kickLowPass, zq2::design::engineLowPass (sampleRate, f));
        }

        const float* x = buffer.getReadPointer (0);
        for (int i = 0; i < numSamples; ++i)
        {
            kickFiltered[(size_t) i] = kickLowPass.processSample (x[i]);
            level = std::max (level, std::abs (kickFiltered[(size_t) i]));
        }

        // A filter that overflowed would stay NaN, and the maximum above
        // would hide it: check its latest output and start it afresh.
        if (numSamples > 0 && ! std::isfinite (kickFiltered[(size_t) numSamples - 1] + level))
        {
            kickLowPass.reset();
            level = 0.0f;
            std::fill (kickFiltered.begin(), kickFiltered.begin() + numSamples, 0.0f);
        }
    }
    else
    {
        std::fill (kickFiltered.begin(), kickFiltered.begin() + numSamples, 0.0f);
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
        // The window closes once groupLearnSeconds × sampleRate samples have passed since it
        // opened.
        if (groupLearnSamples > (int) (sampleRate * groupLearnSeconds))
        {
            groupLearnActive = false;
            groupLearnSamples = 0;
        }
    }

    const bool learnNow = params.learn || groupLearnActive;
    startLearnIfRising (learnNow, slot, false);

    // One sample at a time: each frame's peak and each new spectrum are
    // published at the sample they belong to.
    const float* x = numChannels > 0 ? buffer.getReadPointer (0) : nullptr;
    // Publishes only when the analyser has produced a new spectrum frame or the member has
    // changed, summarising the analyser bins into LogBins bins.
    auto publishIfNew = [&]
    {
        if (member == nullptr || (analyser.getSpectrumFrames() == publishedFrames && member == publishedMember))
            return;
        publishedFrames = analyser.getSpectrumFrames();
        publishedMember = member;
        std::array<float, LogBins::numLogBins> bins;
        for (int b = 0; b < LogBins::numLogBins; ++b)
            bins[(size_t) b] = logBins.summarise (b, [this] (int k) { return analyser.spectrumInAt (k); });
        kickPublisher.publishSpectrum (member, bins.data());
    };
    // Publishing once before the loop covers a member that changed since the last block.
    if (x != nullptr)
        publishIfNew();

    for (int i = 0; i < numSamples; ++i)
    {
        // The low-passed samples go out even without an input channel, in which case they are
        // zeros.
        kickPublisher.addSamples (member, kickFiltered.data() + i, 1);
        if (x == nullptr)
            continue;

        const bool learning = learnNow && ! learnFinished;
        analyser.process (x + i, x + i, 1, learning, 0.0f);
        if (learning && analyser.getLearnCountdown() <= 0)
        {
            // Clears the previous result and ends any group window along with this Learn.
            finishedLearn = {};
            finishedLearn.kind = LearnCompletion::Kind::kick;
            finishedLearn.detectHz = findKickFundamental (analyser);
            learnFinished = true;
            groupLearnActive = false;
            groupLearnSamples = 0;
        }
        publishIfNew();
    }
    if (learnNow && learnFinished && finishedLearn.kind == LearnCompletion::Kind::kick)
        completion = finishedLearn;
}

// A bypassed instance still applies bypassDelay, so its output keeps the latency it reports to the
// host.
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
} // namespace reference
