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

    // The frame link starts again with the frame grid.
    follower.reset (sampleRate);
    bassFollowsOn = true;
    kickPublisher.setLongestBlock (nullptr, maxBlockSize);
    kickPublisher.restart (shared != nullptr && membership.holdsMember()
                               ? &shared->slots[(size_t) membership.slotIndex].members[(size_t) membership.memberIndex]
                               : nullptr);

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
        learnFinished = false;
        analyser.prepare (sampleRate, Ducking::windowFramesFor (sampleRate) * Ducking::subBlockSize);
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

void Engine::gatherGroup (const BlockParams& params, int numSamples) noexcept
{
    // After a bypass or Kick blocks this count does not follow on from the
    // last Bass block: the link ties afresh.
    if (! bassFollowsOn)
        follower.restart();
    bassFollowsOn = true;

    if (shared == nullptr)
        return;

    membership.release (*shared); // a Kick until now gives its place back
    publishedMember = nullptr;
    auto& slot = *slotFor (params.slotIndex);

    // A Kick the host no longer processes counts as silent after a while,
    // so its last hit cannot keep the bass ducked.
    const auto live = liveness.update (slot, params.slotIndex, numSamples, ! params.continuesHostBlock);
    follower.beginBlock (slot,
                         params.slotIndex,
                         live,
                         ducking.getPosition(),
                         params.hostBlockLength > 0 ? params.hostBlockLength : numSamples,
                         ! params.continuesHostBlock);
}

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
    gatherGroup (params, numSamples);

    // Smoothed tilt and sub-cut designs, once per block.
    const float gravityNow = tilt.advance (params.gravity, params.pivot, params.slope, numSamples);
    updateTiltDesign (gravityNow, params.hpfFreq);
    DisplayData::store (display.gravityNow, gravityNow);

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

    // Sub-cut with its cross-fade, then the tilt shelves.
    subCut.process (frames.data(), numSamples, params.hpfOn);
    tilt.process (frames.data(), numSamples);

    // Six-band ducking against the kick, from the side-chain or the group.
    ducking.process (frames.data(),
                     n > 0 ? dryMono.data() : nullptr,
                     sidechain.channels,
                     sidechain.channels != nullptr ? sidechain.numChannels : 0,
                     numSamples,
                     { &follower, slot },
                     { params.dynOn, params.dynThreshDb, params.scRatio, params.scFocus, params.dspVersion });
    publishReductions (params);

    // Analysis for Learn and the display, and Learn completion.
    analyseBass (n, numSamples, params, slot);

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

void Engine::analyseBass (int n, int numSamples, const BlockParams& params, grouplink::GroupSlot* slot) noexcept
{
    const float* kickLowBand = ducking.getKickLowBand();
    const bool analyse = n > 0 && (params.learn || params.editorOpen);
    bool learning = params.learn && ! learnFinished && n > 0;
    const auto blockStart = ducking.getPosition() - (std::uint64_t) numSamples;

    if (analyse)
        for (int i = 0; i < numSamples; ++i)
            processedMono[(size_t) i] = frames[(size_t) (2 * i)];

    // In pieces that end where the analyser takes a frame, so that a Learn
    // completes at the same sample, with the same sums, at every block size.
    float blockKick = 0.0f;
    for (int k = 0; k < numSamples;)
    {
        const int len = learning ? juce::jmin (numSamples - k, analyser.samplesToNextFrame()) : numSamples - k;

        const float chunkKick = ducking.getKickDetectPeak (k, len);
        blockKick = std::max (blockKick, chunkKick);

        // Kick/bass correlation, on the unprocessed input, while learning.
        if (learning)
            for (int i = k; i < k + len; ++i)
            {
                const double bass = learnLowPass.process (dryMono[(size_t) i]);
                const double kick = kickLowBand[i];
                correlation.sumXY += bass * kick;
                correlation.sumBass2 += bass * bass;
                correlation.sumKick2 += kick * kick;
            }

        if (analyse)
            analyser.process (dryMono.data() + k, processedMono.data() + k, len, learning, chunkKick);

        if (learning && analyser.getLearnCountdown() <= 0)
        {
            completeBassLearn (analyser, correlation, finishedLearn);
            finishedLearn.kickLevelHold = ducking.kickHoldAt (blockStart + (std::uint64_t) (k + len));
            finishedLearn.kickSpectrum.fill (0.0f);
            if (slot != nullptr)
                finishedLearn.kickSpectrum = follower.spectrumAt (*slot, blockStart + (std::uint64_t) (k + len));
            learnFinished = true;
            learning = false;
        }
        k += len;
    }

    // Repeated every block while Learn stays on.
    if (params.learn && learnFinished && finishedLearn.kind == LearnCompletion::Kind::bass)
        completion = finishedLearn;

    publishPeak (display.kickLevel, std::isfinite (blockKick) ? blockKick : 0.0f, params);
    DisplayData::noteOver (display.kickOver, blockKick);
    DisplayData::store (display.kickLevelHold, ducking.getKickHold());
}

void Engine::analyseKick (const float* x, int numSamples, bool learnNow, grouplink::KickMember* member) noexcept
{
    // The member's spectrum changes only when the analyser took a new frame
    // (or restarted); it is published with the moment it was taken.
    const auto blockStart = kickPublisher.getPosition() - (std::uint64_t) numSamples;
    auto publishIfNew = [this, member] (std::uint64_t at)
    {
        const auto framesNow = analyser.getSpectrumVersion();
        if (member == nullptr || (framesNow == publishedFrames && member == publishedMember))
            return;
        publishedFrames = framesNow;
        publishedMember = member;
        kickPublisher.publishSpectrumOf (
            member,
            at,
            [this] (int b) { return logBins.summarise (b, [this] (int m) { return analyser.spectrumInAt (m); }); });
    };

    // The block's frames are published already (processKick): its spectra
    // follow, each with where in the block it was taken.
    if (x != nullptr)
        publishIfNew (blockStart);

    bool learning = learnNow && ! learnFinished && x != nullptr;
    for (int k = 0; k < numSamples;)
    {
        const int len = x != nullptr ? juce::jmin (numSamples - k, analyser.samplesToNextFrame()) : numSamples - k;

        if (x != nullptr)
        {
            analyser.process (x + k, x + k, len, learning, 0.0f);

            if (learning && analyser.getLearnCountdown() <= 0)
            {
                finishedLearn = {};
                finishedLearn.kind = LearnCompletion::Kind::kick;
                finishedLearn.detectHz = findKickFundamental (analyser);
                learnFinished = true;
                learning = false;
                groupLearnActive = false;
                groupLearnSamples = 0;
            }
            publishIfNew (blockStart + (std::uint64_t) (k + len));
        }
        k += len;
    }

    if (learnNow && learnFinished && finishedLearn.kind == LearnCompletion::Kind::kick)
        completion = finishedLearn;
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
    // Readers tie to where the host's block starts, not to a slice of it.
    if (! params.continuesHostBlock)
    {
        kickPublisher.noteBlock (member, params.hostBlockLength > 0 ? params.hostBlockLength : numSamples);
        kickPublisher.beginBlock (member);
    }
    bassFollowsOn = false;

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

        // One pass: the filter, the block's level and the published frames.
        const float* x = buffer.getReadPointer (0);
        auto filter = kickLowPass;
        float last = 0.0f;
        kickPublisher.addSamples (member,
                                  numSamples,
                                  [&] (int i)
                                  {
                                      last = filter.process (x[i]);
                                      const float magnitude = std::abs (last);
                                      level = std::max (level, magnitude);
                                      return magnitude;
                                  });
        kickLowPass = filter;

        // A filter that overflowed would stay NaN, and the maximum above
        // would hide it: check its latest output and start it afresh.
        if (numSamples > 0 && ! std::isfinite (last + level))
        {
            kickLowPass.reset();
            level = 0.0f;
        }
    }
    else
    {
        kickPublisher.addSamples (member, numSamples, [] (int) { return 0.0f; });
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

    analyseKick (numChannels > 0 ? buffer.getReadPointer (0) : nullptr, numSamples, learnNow, member);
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
        kickPublisher.detach(); // the count starts again with the next block
    }
    bassFollowsOn = false;

    const int n = juce::jmin (mainInputChannels, buffer.getNumChannels());
    sampleguard::silenceNonFinite (buffer.getArrayOfWritePointers(), n, buffer.getNumSamples());

    bypassDelay.process (buffer, mainInputChannels, totalOutputChannels, reportedLatency);
}
