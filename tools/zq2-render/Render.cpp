/*
 * Drives the plug-in's processor offline over whole tracks. A RenderSession builds one
 * ZQ2AudioProcessor for the main track, with a side-chain bus when a side-chain track is given,
 * and a second instance when a kick track is given; loadState and setParameter configure the bass
 * instance only. learn and render each call prepareAll, then step through the audio with
 * processBlock. processBlock copies each span of every track into the instances' buffers and runs
 * the kick instance before the bass one. render collects the bass output with its latency removed,
 * plus the deepest ducking in each 512-sample window, and measureLevels gives peak, RMS and
 * optional true peak for the report.
 */
#include "Render.h"

namespace
{
// Gains below 1e-10 are clamped, so silence gives -100 dB rather than minus infinity.
float toDb (double gain) { return (float) juce::jmax (-100.0, 20.0 * std::log10 (juce::jmax (gain, 1.0e-10))); }

/** A strictly parsed finite number, or nothing. */
std::optional<double> parseNumber (const juce::String& text)
{
    const auto s = text.trim().toStdString();
    if (s.empty())
        return {};
    char* end = nullptr;
    // The whole trimmed text must be consumed and the result must be finite: '6' passes, while
    // '6dB', 'nan' and 'inf' are refused.
    const double v = std::strtod (s.c_str(), &end);
    if (end == nullptr || *end != '\0' || ! std::isfinite (v))
        return {};
    return v;
}

// Two decimals, with trailing zeros and a bare point removed: 0.50 prints as 0.5 and 3.00 as 3.
juce::String formatNumber (double v) { return juce::String (v, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd ("."); }
} // namespace

RenderSession::RenderSession (const Track& main, const Track* sidechain, const Track* kick, int block)
    : mainTrack (main), sidechainTrack (sidechain), kickTrack (kick), blockSize (block)
{
    bassInstance = std::make_unique<ZQ2AudioProcessor>();
    // The main input and output buses take the canonical layout for the main track's channel
    // count, so a mono track gets a mono bus and a stereo one a stereo bus.
    const auto mainSet = juce::AudioChannelSet::canonicalChannelSet (main.audio.getNumChannels());
    bassInstance->setChannelLayoutOfBus (true, 0, mainSet);
    bassInstance->setChannelLayoutOfBus (false, 0, mainSet);
    if (sidechain != nullptr)
    {
        // The side-chain bus is enabled and sized to the side-chain track's own channel count,
        // which may differ from the main track's.
        bassInstance->getBus (true, 1)->enable (true);
        bassInstance->setChannelLayoutOfBus (
            true,
            1,
            juce::AudioChannelSet::canonicalChannelSet (sidechain->audio.getNumChannels()));
    }

    if (kick != nullptr)
    {
        // No side-chain bus is set up for the kick instance; it is tied to the bass instance
        // through the group parameter in prepareAll.
        kickInstance = std::make_unique<ZQ2AudioProcessor>();
        const auto kickSet = juce::AudioChannelSet::canonicalChannelSet (kick->audio.getNumChannels());
        kickInstance->setChannelLayoutOfBus (true, 0, kickSet);
        kickInstance->setChannelLayoutOfBus (false, 0, kickSet);
    }
}

void RenderSession::loadState (const juce::File& file)
{
    juce::MemoryBlock block;
    // A missing file, an unreadable one and a block the processor refuses each give their own
    // message.
    if (! file.existsAsFile())
        throw ToolError ("state file '" + file.getFullPathName() + "' does not exist");
    if (! file.loadFileAsData (block))
        throw ToolError ("state file '" + file.getFullPathName() + "' could not be read");
    if (! bassInstance->restoreState (block.getData(), (int) block.getSize()))
        throw ToolError ("state file '" + file.getFullPathName() + "' is not a ZQ-2 state");
}

void RenderSession::setParameter (const juce::String& id, const juce::String& text)
{
    auto* p = bassInstance->parameters.getParameter (id);
    if (p == nullptr)
    {
        // For an unknown id, the error lists every parameter id the processor exposes.
        juce::StringArray ids;
        for (auto* ap : bassInstance->getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (ap))
                ids.add (withId->paramID);
        throw ToolError ("unknown parameter '" + id + "' (known: " + ids.joinIntoString (", ") + ")");
    }

    const auto& range = p->getNormalisableRange();
    std::optional<double> value;

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p))
    {
        // Choice text is matched first, ignoring case, then a whole-number index. For a list a, b,
        // c, both 'B' and '1' select index 1, while '1.5' is refused.
        const int index = choice->choices.indexOf (text.trim(), true);
        value = index >= 0 ? std::optional<double> ((double) index) : parseNumber (text);
        if (value && *value != std::floor (*value))
            value.reset();
        if (! value)
            throw ToolError ("value '" + text + "' for " + id + " is not one of "
                             + choice->choices.joinIntoString (", ") + " or their index");
    }
    else if (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr)
    {
        // Matching is case-insensitive and also accepts true and false.
        const auto t = text.trim().toLowerCase();
        if (t == "1" || t == "on" || t == "true")
            value = 1.0;
        else if (t == "0" || t == "off" || t == "false")
            value = 0.0;
        else
            throw ToolError ("value '" + text + "' for " + id + " is not a switch value (0/1, off/on)");
    }
    else
    {
        value = parseNumber (text);
        if (! value)
            throw ToolError ("value '" + text + "' for " + id + " is not a number");
        // Integer parameters refuse fractions before the range check.
        if (dynamic_cast<juce::AudioParameterInt*> (p) != nullptr && *value != std::floor (*value))
            throw ToolError ("value '" + text + "' for " + id + " must be a whole number");
    }

    // The range check is in the parameter's own units; for choices and switches the value checked
    // is the index or 0/1.
    if (*value < range.start || *value > range.end)
        throw ToolError ("value " + text.trim() + " for " + id + " is outside " + formatNumber (range.start) + ".."
                         + formatNumber (range.end));

    // The value is converted to the normalised 0..1 scale and set inside a change gesture, as a
    // host automation change would be.
    p->beginChangeGesture();
    p->setValueNotifyingHost (p->convertTo0to1 ((float) *value));
    p->endChangeGesture();
}

void RenderSession::prepareAll()
{
    const double sr = mainTrack.sampleRate;
    // Rate and block size come from the main track and --block; run has already checked that every
    // track shares that rate.
    bassInstance->setRateAndBufferSizeDetails (sr, blockSize);
    bassInstance->prepareToPlay (sr, blockSize);
    // The work buffer holds all input channels for one block, main plus side-chain.
    bassBuffer.setSize (bassInstance->getTotalNumInputChannels(), blockSize);

    if (kickInstance != nullptr)
    {
        // The Kick joins whatever group the Bass instance is in.
        auto* group = kickInstance->parameters.getParameter (zq2::ParamIDs::group);
        // This runs on every prepare, so a group set by state or --set before learn or render is
        // copied to the kick instance at that point. The kick's role is then set to value 0.
        group->setValueNotifyingHost (
            group->convertTo0to1 (bassInstance->parameters.getRawParameterValue (zq2::ParamIDs::group)->load()));
        auto* role = kickInstance->parameters.getParameter (zq2::ParamIDs::role);
        role->setValueNotifyingHost (role->convertTo0to1 (0.0f));

        kickInstance->setRateAndBufferSizeDetails (sr, blockSize);
        kickInstance->prepareToPlay (sr, blockSize);
        kickBuffer.setSize (kickInstance->getTotalNumInputChannels(), blockSize);
    }
}

void RenderSession::processBlock (int start, int n, bool loop, juce::AudioBuffer<float>* out, int outOffset)
{
    // Copies a track's samples at [start, start + n) into a buffer's channels,
    // padding with silence past its end. A loop repeats every track on the
    // main track's length, so side-chain and kick stay in time with it.
    const int loopLength = mainTrack.audio.getNumSamples();
    // Destination channels beyond the track's own are fed from its last channel, so a mono track
    // fills both channels of a stereo bus.
    auto fill = [&] (juce::AudioBuffer<float>& dest, int destChannel, int destChannels, const Track& track)
    {
        const int len = track.audio.getNumSamples();
        for (int ch = 0; ch < destChannels; ++ch)
        {
            const int src = juce::jmin (ch, track.audio.getNumChannels() - 1);
            auto* d = dest.getWritePointer (destChannel + ch);
            for (int i = 0; i < n; ++i)
            {
                // With loop, positions wrap on the main track's length. For a main track of 1000
                // samples, position 1200 reads sample 200 of every track, and a shorter track
                // still gives silence past its own end.
                const int at = loop ? (start + i) % loopLength : start + i;
                d[i] = at < len ? track.audio.getSample (src, at) : 0.0f;
            }
        }
    };

    if (kickInstance != nullptr)
    {
        // The views alias the preallocated buffers at n samples, so a short final block needs no
        // reallocation.
        juce::AudioBuffer<float> view (kickBuffer.getArrayOfWritePointers(), kickBuffer.getNumChannels(), 0, n);
        view.clear();
        // The kick instance processes each span before the bass instance processes the same span.
        fill (view, 0, kickInstance->getChannelCountOfBus (true, 0), *kickTrack);
        kickInstance->processBlock (view, midi);
    }

    juce::AudioBuffer<float> view (bassBuffer.getArrayOfWritePointers(), bassBuffer.getNumChannels(), 0, n);
    view.clear();
    const int mainChannels = bassInstance->getChannelCountOfBus (true, 0);
    fill (view, 0, mainChannels, mainTrack);
    if (sidechainTrack != nullptr)
        fill (view, mainChannels, bassInstance->getChannelCountOfBus (true, 1), *sidechainTrack);

    bassInstance->processBlock (view, midi);

    // Output sample outOffset + i receives view sample i, and indices outside the buffer are
    // dropped; this is how render discards the first latency samples.
    if (out != nullptr)
        for (int ch = 0; ch < out->getNumChannels(); ++ch)
            for (int i = 0; i < n; ++i)
                if (outOffset + i >= 0 && outOffset + i < out->getNumSamples())
                    out->setSample (ch, outOffset + i, view.getSample (ch, i));
}

bool RenderSession::learn (const std::function<void (double)>& progress)
{
    // kickLearnt is reset on each call, and setting the learn parameter to 1 starts the bass
    // instance's Learn.
    prepareAll();
    kickLearnt = false;
    auto* learnParam = bassInstance->parameters.getParameter (zq2::ParamIDs::learn);
    learnParam->setValueNotifyingHost (1.0f);

    // Learn needs about five seconds of audio above -60 dBFS; allow a
    // minute of looped material before giving up.
    const int limit = (int) (mainTrack.sampleRate * 60.0);
    bool bassDone = false;
    bool kickDone = kickInstance == nullptr;

    // The loop stops once both instances are done. Without a kick instance kickDone starts true,
    // so only the bass decides.
    for (int pos = 0; pos < limit && ! (bassDone && kickDone); pos += blockSize)
    {
        processBlock (pos, blockSize, true, nullptr, 0);

        // As the editor's timer does, the moment a Learn completes.
        if (! bassDone && bassInstance->learnCompleted.load())
        {
            // Results are applied once, on the first block after the completion flag is seen.
            bassInstance->applyLearnResults();
            bassDone = true;
        }

        // The Kick's window opens one block after the Bass started; keep
        // going until it has learned or its window has closed.
        if (! kickDone)
        {
            if (kickInstance->learnCompleted.load())
            {
                kickInstance->applyLearnResults();
                kickLearnt = true;
                kickDone = true;
            }
            else if (bassDone && ! kickInstance->getEngine().isGroupLearnActive())
            {
                // The kick is given up only after the bass has finished and the kick's engine
                // reports no group learn active; kickLearnt then stays false.
                kickDone = true;
            }
        }

        // Progress reaches 1 after 5.5 s of material, so the bar may be full before Learn
        // completes.
        if (progress)
            progress (juce::jmin (1.0, pos / (mainTrack.sampleRate * 5.5)));
    }

    if (! bassDone)
    {
        // On failure the learn parameter is switched back off before returning false; run then
        // exits with code 1.
        learnParam->setValueNotifyingHost (0.0f);
        return false;
    }

    return true;
}

RenderSession::Result RenderSession::render (const std::function<void (double)>& progress)
{
    prepareAll();

    Result r;
    // Latency is read after prepareAll has prepared the instance.
    r.latency = bassInstance->getLatencySamples();
    constexpr int duckWindow = 512;
    r.secondsPerBlock = duckWindow / mainTrack.sampleRate;
    const int length = mainTrack.audio.getNumSamples();
    r.output.setSize (mainTrack.audio.getNumChannels(), length);
    r.output.clear();

    // Run past the end by the latency so the delayed tail comes out too.
    const int total = length + r.latency;
    // There is one depth slot per 512-sample window, rounded up: a total of 1000 samples gives 2
    // windows.
    r.duckDepthDb.assign ((size_t) ((total + duckWindow - 1) / duckWindow), 0.0f);
    for (int pos = 0; pos < total; pos += blockSize)
    {
        const int n = juce::jmin (blockSize, total - pos);
        // With latency 256 and block 512, the first block's samples 256..511 land at output
        // 0..255, and the last blocks read silence past the track's end.
        processBlock (pos, n, false, &r.output, pos - r.latency);
        // The depth is read once per block and given to every window the block touches, keeping
        // the largest. With a block size of 1024, the reading after the first block fills windows
        // 0 and 1.
        const float depth = bassInstance->getEngine().display.duckDepthDb.load();
        for (int w = pos / duckWindow; w <= (pos + n - 1) / duckWindow; ++w)
            r.duckDepthDb[(size_t) w] = std::max (r.duckDepthDb[(size_t) w], depth);
        if (progress)
            progress ((double) (pos + n) / total);
    }

    return r;
}

juce::StringArray RenderSession::describeSettings() const
{
    juce::StringArray lines;
    // Gives one line per parameter, its name cut to 64 characters, with its current value as the
    // processor formats it.
    for (auto* p : bassInstance->getParameters())
        lines.add (p->getName (64) + ": " + p->getCurrentValueAsText());
    return lines;
}

LevelStats measureLevels (const juce::AudioBuffer<float>& audio, double sampleRate, bool withTruePeak)
{
    LevelStats s;
    // RMS is taken over all channels together: every sample's square is summed and the total is
    // divided by channels times samples.
    double sumSq = 0.0;
    float peak = 0.0f;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        peak = juce::jmax (peak, audio.getMagnitude (ch, 0, audio.getNumSamples()));
        for (int i = 0; i < audio.getNumSamples(); ++i)
            sumSq += (double) audio.getSample (ch, i) * audio.getSample (ch, i);
    }
    s.peakDb = toDb (peak);
    s.rmsDb = toDb (std::sqrt (sumSq / juce::jmax (1, audio.getNumSamples() * audio.getNumChannels())));

    if (withTruePeak)
    {
        // Four times oversampled with linear-phase filters, as meters estimate it.
        juce::dsp::Oversampling<float> os ((size_t) audio.getNumChannels(),
                                           2,
                                           juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                           true);
        // Two oversampling stages give four times the rate, and each chunk of up to 4096 input
        // samples is oversampled in turn.
        constexpr int chunk = 4096;
        os.initProcessing (chunk);
        juce::AudioBuffer<float> work (audio.getNumChannels(), chunk);
        float tp = 0.0f;
        // The loop runs latency plus two samples past the end, feeding zeros, so the delayed
        // filter output for the last samples is still measured.
        const int flush = (int) os.getLatencyInSamples() + 2;

        for (int pos = 0; pos < audio.getNumSamples() + flush; pos += chunk)
        {
            work.clear();
            // n drops to 0 once pos is past the audio, leaving the chunk silent for the flush.
            const int n = juce::jlimit (0, chunk, audio.getNumSamples() - pos);
            for (int ch = 0; ch < audio.getNumChannels(); ++ch)
                if (n > 0)
                    work.copyFrom (ch, 0, audio, ch, pos, n);

            juce::dsp::AudioBlock<float> block (work);
            auto up = os.processSamplesUp (block);
            for (size_t ch = 0; ch < up.getNumChannels(); ++ch)
                for (size_t i = 0; i < up.getNumSamples(); ++i)
                    tp = juce::jmax (tp, std::abs (up.getSample ((int) ch, (int) i)));
            os.processSamplesDown (block);
        }
        // The result is never below the sample peak.
        s.truePeakDb = toDb (juce::jmax (tp, peak));
    }
    juce::ignoreUnused (sampleRate);
    return s;
}
