#include "core/ZQ2AudioProcessor.h"

#include "editor/ZQ2AudioProcessorEditor.h"

using namespace zq2;

//==============================================================================
juce::AudioProcessor::BusesProperties ZQ2AudioProcessor::makeBusesProperties()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
        .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false);
}

ZQ2AudioProcessor::ZQ2AudioProcessor()
    : AudioProcessor (makeBusesProperties()), parameters (*this, nullptr, stateRootTag, createParameterLayout())
{
    for (auto& band : agBands)
        band.store (0.0f, std::memory_order_relaxed);

    sharedData = acquireSharedData();
    engine.setSharedData (sharedData.get());

    params.bind (parameters);
    parameters.addParameterListener (ParamIDs::role, this);
}

ZQ2AudioProcessor::~ZQ2AudioProcessor()
{
    // The host may delete us from a thread of its own while the watch runs
    // on the message thread: it is stopped (and any tick under way waited
    // for) before anything it reaches goes.
    learnWatch->stop();
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        learnWatch.reset();
    }
    else
    {
        // The message thread may have taken the watch's tick already and be
        // about to call it: the (stopped) watch must outlive that call.
        auto* watch = learnWatch.release();
        if (! juce::MessageManager::callAsync ([watch] { delete watch; }))
            delete watch; // no message loop: nothing can be ticking
    }
    parameters.removeParameterListener (ParamIDs::role, this);

    // Give the group place back before the shared object can go away.
    engine.leaveGroup();

    // A feedback request still running is not waited for: it keeps the
    // module loaded until it ends on its own deadline.
}

//==============================================================================
const juce::String ZQ2AudioProcessor::getName() const { return "ZQ-2"; }

int ZQ2AudioProcessor::getMainInputChannels() const noexcept
{
    return getBusCount (true) > 0 ? getChannelCountOfBus (true, 0) : 0;
}

BlockParams ZQ2AudioProcessor::readBlockParams() const noexcept
{
    using P = ParameterPointers;
    BlockParams b;

    // A missing role counts as Bass.
    b.roleIndex = params.role != nullptr ? juce::roundToInt (P::read (params.role, 1.0f)) : 1;
    b.slotIndex = grouplink::slotForGroup (P::read (params.group, 1.0f));
    b.learn = P::read (params.learn, 0.0f) > 0.5f;

    b.gravity = P::read (params.gravity, 0.0f);
    b.pivot = P::read (params.pivot, 100.0f);
    b.slope = P::read (params.slope, 0.707f);

    b.hpfFreq = P::read (params.hpfFreq, 0.0f);
    b.hpfOn = P::read (params.hpfOn, 0.0f) > 0.5f;

    b.dynOn = P::read (params.dynOn, 0.0f) > 0.5f;
    b.dynThreshDb = P::read (params.dynThresh, 0.0f);
    b.scRatio = P::read (params.scRatio, 4.0f);
    b.scFocus = juce::jlimit (0.3f, 6.0f, P::read (params.scFocus, 1.2f));

    b.volumeDb = P::read (params.volume, 0.0f);
    b.gainDb = P::read (params.gain, 0.0f);
    b.autogain = P::read (params.autogain, 0.0f) > 0.5f;

    b.tpSafe = P::read (params.tpSafe, 1.0f) > 0.5f;
    b.tpCeilingDb = P::read (params.tpCeiling, -0.5f);

    b.phasePolarity = phasePolarity.load (std::memory_order_relaxed);
    b.detectHz = detectHz.load (std::memory_order_relaxed);
    b.dspVersion = dspVersion.load (std::memory_order_relaxed);
    b.editorOpen = editorOpen.load (std::memory_order_relaxed);
    return b;
}

AutoGainInputs ZQ2AudioProcessor::autoGainInputs() const noexcept
{
    using P = ParameterPointers;
    AutoGainInputs in;
    in.sampleRate = engine.getSampleRate();
    in.gravity = P::read (params.gravity, 0.0f);
    in.pivot = P::read (params.pivot, 100.0f);
    in.slope = P::read (params.slope, 0.707f);
    in.hpfOn = P::read (params.hpfOn, 0.0f) > 0.5f;
    in.hpfFreq = P::read (params.hpfFreq, 0.0f);
    in.agLearned = agLearned.load (std::memory_order_relaxed);
    in.agRmsDb = agRmsDb.load (std::memory_order_relaxed);
    in.agKick = agKick.load (std::memory_order_relaxed);
    for (size_t i = 0; i < in.agBands.size(); ++i)
        in.agBands[i] = agBands[i].load (std::memory_order_relaxed);
    return in;
}

float ZQ2AudioProcessor::autoGainDb() const { return ::autoGainDb (autoGainInputs()); }

void ZQ2AudioProcessor::updateLatency (bool bassRole)
{
    const int latency = bassRole ? std::max (0, bassLatency.load()) : 0;
    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

void ZQ2AudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const auto block = readBlockParams();
    engine.prepare (sampleRate, maximumExpectedSamplesPerBlock, getMainInputChannels(), block);
    bassLatency.store (engine.getOversamplingLatency());
    updateLatency (params.role == nullptr || params.role->load() > 0.5f);
}

void ZQ2AudioProcessor::releaseResources() {}

void ZQ2AudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    auto block = readBlockParams();
    block.continuesHostBlock = continuesHostBlock;
    const int mainInputs = getMainInputChannels();

    // A host that never prepared us gets its audio back untouched.
    if (! engine.isPrepared())
        return;

    if (block.isBass() && block.autogain)
        block.autoGainDb = ::autoGainDb (autoGainInputs());

    // Blocks longer than prepared are processed in slices that fit the
    // engine's buffers; each slice refers to the host's memory.
    const int numSamples = buffer.getNumSamples();
    const int maxBlock = engine.getMaximumBlockSize();

    if (numSamples <= maxBlock)
    {
        processSlice (buffer, mainInputs, block);
        return;
    }

    block.hostBlockLength = numSamples;
    for (int start = 0; start < numSamples; start += maxBlock)
    {
        juce::AudioBuffer<float> slice (buffer.getArrayOfWritePointers(),
                                        buffer.getNumChannels(),
                                        start,
                                        juce::jmin (maxBlock, numSamples - start));
        processSlice (slice, mainInputs, block);

        // Meters show the loudest moment of the host's block, not its last slice.
        block.continuesHostBlock = true;
    }
}

void ZQ2AudioProcessor::processSlice (juce::AudioBuffer<float>& slice,
                                      int mainInputs,
                                      const BlockParams& block) noexcept
{
    if (! block.isBass())
    {
        engine.processKick (slice, mainInputs, block);
        storeLearnCompletion (engine.getLearnCompletion());
        return;
    }

    // The side-chain view must live as long as the pointers taken from it.
    const bool hasSideChain = getBusCount (true) > 1 && getChannelCountOfBus (true, 1) > 0;
    auto scBuffer = hasSideChain ? getBusBuffer (slice, true, 1) : juce::AudioBuffer<float>();

    Engine::SideChain sidechain;
    if (hasSideChain)
        sidechain = { scBuffer.getArrayOfWritePointers(), scBuffer.getNumChannels() };

    engine.processBass (slice, mainInputs, sidechain, block);
    storeLearnCompletion (engine.getLearnCompletion());
}

void ZQ2AudioProcessor::storeLearnCompletion (const LearnCompletion& c) noexcept
{
    if (c.kind == LearnCompletion::Kind::none)
        return;

    // Material near the float limit can overflow a sum: what is stored, and
    // later saved, is always a value the engine can use.
    SavedFields learned;
    learned.detectHz = c.detectHz;
    learned.agRmsDb = c.agRmsDb;
    learned.agKick = c.agKick;
    learned.agBands = c.agBands;
    learned.phasePolarity = c.phasePolarity;
    learned = sanitised (learned);

    if (c.kind == LearnCompletion::Kind::bass)
    {
        agRmsDb.store (learned.agRmsDb, std::memory_order_relaxed);
        agKick.store (learned.agKick, std::memory_order_relaxed);
        for (size_t i = 0; i < agBands.size(); ++i)
            agBands[i].store (learned.agBands[i], std::memory_order_relaxed);
        agLearned.store (true, std::memory_order_relaxed);
        phasePolarity.store (learned.phasePolarity, std::memory_order_relaxed);
        learnedKickHold.store (std::isfinite (c.kickLevelHold) ? c.kickLevelHold : 0.0f, std::memory_order_relaxed);
        for (size_t b = 0; b < learnedKickSpectrum.size(); ++b)
            learnedKickSpectrum[b].store (std::isfinite (c.kickSpectrum[b]) ? c.kickSpectrum[b] : 0.0f,
                                          std::memory_order_relaxed);
    }
    else
    {
        detectHz.store (learned.detectHz, std::memory_order_relaxed);
    }

    dspVersion.store (currentDspVersion, std::memory_order_relaxed);
    learnCompletedRole.store (c.kind == LearnCompletion::Kind::bass ? 1 : 0, std::memory_order_relaxed);
    learnCompleted.exchange (true);
}

//==============================================================================
float ZQ2AudioProcessor::snappedTo (const char* id, float value) const
{
    auto* p = parameters.getParameter (id);
    return p != nullptr ? p->convertFrom0to1 (p->convertTo0to1 (value)) : value;
}

LearnSuggestions ZQ2AudioProcessor::computeLearnSuggestions() const
{
    // The kick as the Learn heard it at its completion, not as it is now.
    std::array<float, grouplink::numBins> kickSpectrum {};
    for (size_t b = 0; b < kickSpectrum.size(); ++b)
        kickSpectrum[b] = learnedKickSpectrum[b].load (std::memory_order_relaxed);

    auto s = suggestLearnSettings (engine.getAnalyser(),
                                   kickSpectrum.data(),
                                   learnedKickHold.load (std::memory_order_relaxed));

    // Auto-gain as it will read once the tilt and sub-cut suggestions are set.
    auto in = autoGainInputs();
    in.pivot = snappedTo (ParamIDs::pivot, s.pivot);
    in.gravity = snappedTo (ParamIDs::gravity, s.gravity);
    in.slope = snappedTo (ParamIDs::slope, s.slope);
    in.hpfFreq = snappedTo (ParamIDs::hpfFreq, s.hpfFreq);
    in.hpfOn = s.hpfOn;
    s.gain = ::autoGainDb (in);
    return s;
}

void ZQ2AudioProcessor::setParameterAsGesture (const char* id, float value)
{
    if (auto* p = parameters.getParameter (id))
    {
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 (value));
        p->endChangeGesture();
    }
}

void ZQ2AudioProcessor::applyLearnSuggestions (const LearnSuggestions& s)
{
    setParameterAsGesture (ParamIDs::pivot, s.pivot);
    setParameterAsGesture (ParamIDs::gravity, s.gravity);
    setParameterAsGesture (ParamIDs::slope, s.slope);
    setParameterAsGesture (ParamIDs::autogain, s.autogain ? 1.0f : 0.0f);
    setParameterAsGesture (ParamIDs::hpfFreq, s.hpfFreq);
    setParameterAsGesture (ParamIDs::hpfOn, s.hpfOn ? 1.0f : 0.0f);
    setParameterAsGesture (ParamIDs::gain, s.gain);

    if (s.setDucking)
    {
        setParameterAsGesture (ParamIDs::dynOn, 1.0f);
        setParameterAsGesture (ParamIDs::dynThresh, s.dynThresh);
        setParameterAsGesture (ParamIDs::scRatio, s.scRatio);
    }
}

ZQ2AudioProcessor::LearnTake ZQ2AudioProcessor::takeLearnCompletion()
{
    LearnTake take;
    // The exchange orders the role's store before it.
    take.taken = learnCompleted.exchange (false);
    if (take.taken)
        take.applySuggestions = learnCompletedRole.load (std::memory_order_relaxed) == 1 && readBlockParams().isBass();
    return take;
}

void ZQ2AudioProcessor::switchLearnOffIfOn()
{
    if (readBlockParams().learn)
        setParameterAsGesture (ParamIDs::learn, 0.0f);
}

bool ZQ2AudioProcessor::applyLearnResults()
{
    const auto take = takeLearnCompletion();
    if (! take.taken)
        return false;

    if (take.applySuggestions)
        applyLearnSuggestions (computeLearnSuggestions());

    switchLearnOffIfOn();
    return true;
}

void ZQ2AudioProcessor::editorClosed()
{
    editorOpen.store (false, std::memory_order_relaxed);
    learnWatch->resume();
}

void ZQ2AudioProcessor::reportLatency()
{
    if (bassLatency.load() >= 0)
        updateLatency (params.role == nullptr || params.role->load() > 0.5f);
}

void ZQ2AudioProcessor::noteUserStateChange()
{
    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
}

void ZQ2AudioProcessor::parameterChanged (const juce::String&, float)
{
    // A change of role: the host hears of the new latency at once where the
    // change came on the message thread; from elsewhere (the audio thread
    // applying a host's port or automation), which may post nothing, the
    // message thread's next watch or window tick tells it.
    if (juce::MessageManager::existsAndIsCurrentThread())
        reportLatency();
}

void ZQ2AudioProcessor::LearnWatch::stop()
{
    {
        const std::lock_guard<std::mutex> lock (tickLock);
        stopped = true;
    }
    stopTimer();
}

void ZQ2AudioProcessor::LearnWatch::timerCallback()
{
    const std::lock_guard<std::mutex> lock (tickLock);
    if (stopped)
        return;

    processor.reportLatency();
    if (! processor.editorOpen.load (std::memory_order_relaxed) && processor.learnCompleted.load())
        processor.applyLearnResults();
}

void ZQ2AudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    engine.processBypassed (buffer,
                            getMainInputChannels(),
                            getTotalNumOutputChannels(),
                            getLatencySamples(),
                            ! readBlockParams().isBass());
}

double ZQ2AudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool ZQ2AudioProcessor::acceptsMidi() const { return false; }
bool ZQ2AudioProcessor::producesMidi() const { return false; }

//==============================================================================
juce::AudioProcessorEditor* ZQ2AudioProcessor::createEditor()
{
    editorOpen.store (true, std::memory_order_relaxed);
    learnWatch->pause(); // the editor's own timer does it while open
    return new ZQ2AudioProcessorEditor (*this);
}

bool ZQ2AudioProcessor::hasEditor() const { return true; }

//==============================================================================
int ZQ2AudioProcessor::getNumPrograms() { return 1; }
int ZQ2AudioProcessor::getCurrentProgram() { return 0; }
void ZQ2AudioProcessor::setCurrentProgram (int) {}
// Hosts list the one program; validators want it named. Nothing saved uses it.
const juce::String ZQ2AudioProcessor::getProgramName (int) { return "Default"; }
void ZQ2AudioProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
bool ZQ2AudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    const auto out = layouts.getMainOutputChannelSet();
    if (out != mono && out != stereo)
        return false;

    if (layouts.getMainInputChannelSet() != out)
        return false;

    if (layouts.inputBuses.size() > 1)
    {
        const auto sidechain = layouts.inputBuses.getReference (1);
        if (sidechain.size() > 0 && sidechain != mono && sidechain != stereo)
            return false;
    }

    return true;
}

//==============================================================================
SavedFields ZQ2AudioProcessor::getSavedFields() const
{
    SavedFields f;
    f.dspVersion = dspVersion.load (std::memory_order_relaxed);
    f.detectHz = detectHz.load (std::memory_order_relaxed);
    f.phasePolarity = phasePolarity.load (std::memory_order_relaxed);
    f.agLearned = agLearned.load (std::memory_order_relaxed);
    f.agRmsDb = agRmsDb.load (std::memory_order_relaxed);
    f.agKick = agKick.load (std::memory_order_relaxed);
    for (size_t i = 0; i < agBands.size(); ++i)
        f.agBands[i] = agBands[i].load (std::memory_order_relaxed);
    return f;
}

void ZQ2AudioProcessor::setSavedFields (const SavedFields& f)
{
    dspVersion.store (f.dspVersion, std::memory_order_relaxed);
    detectHz.store (f.detectHz, std::memory_order_relaxed);
    phasePolarity.store (f.phasePolarity, std::memory_order_relaxed);
    agLearned.store (f.agLearned, std::memory_order_relaxed);
    agRmsDb.store (f.agRmsDb, std::memory_order_relaxed);
    agKick.store (f.agKick, std::memory_order_relaxed);
    for (size_t i = 0; i < agBands.size(); ++i)
        agBands[i].store (f.agBands[i], std::memory_order_relaxed);
}

void ZQ2AudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState flushes the current parameter values into the tree first.
    auto xml = parameters.copyState().createXml();
    if (xml == nullptr)
        return;

    // Learn is a momentary action: a session keeps what it found, never the
    // analysis under way, which would start again on reopening.
    for (auto* record : xml->getChildWithTagNameIterator ("PARAM"))
        if (record->getStringAttribute ("id") == ParamIDs::learn)
            record->setAttribute ("value", 0.0);

    writeSavedFields (*xml, getSavedFields());
    copyXmlToBinary (*xml, destData);
}

void ZQ2AudioProcessor::setStateInformation (const void* data, int sizeInBytes) { restoreState (data, sizeInBytes); }

bool ZQ2AudioProcessor::restoreState (const void* data, int sizeInBytes)
{
    auto xml = parseStateBlock (data, sizeInBytes);
    if (xml == nullptr)
        return false;

    setSavedFields (readSavedFields (*xml));

    auto tree = juce::ValueTree::fromXml (*xml);
    for (auto* p : getParameters())
    {
        auto* rp = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (rp == nullptr)
            continue;

        const auto current = rp->convertFrom0to1 (rp->getValue());
        bool mentioned = false;

        // The framework would pass "nan" or "inf" straight to the parameter:
        // a record whose value is not a finite number keeps the current value.
        for (auto record : tree)
        {
            if (! record.hasType ("PARAM") || record.getProperty ("id").toString() != rp->paramID)
                continue;

            mentioned = true;
            const auto value = readFiniteNumber (record.getProperty ("value").toString().toStdString());
            record.setProperty ("value", value.value_or (current), nullptr);
        }

        // A restored state never starts a Learn (sessions saved by earlier
        // versions may hold it on); one under way stops.
        if (rp->paramID == ParamIDs::learn)
        {
            for (auto record : tree)
                if (record.hasType ("PARAM") && record.getProperty ("id").toString() == rp->paramID)
                    record.setProperty ("value", 0.0, nullptr);
            if (! mentioned)
            {
                juce::ValueTree record ("PARAM");
                record.setProperty ("id", rp->paramID, nullptr);
                record.setProperty ("value", 0.0, nullptr);
                tree.appendChild (record, nullptr);
            }
            continue;
        }

        // The tree would reset parameters the state does not mention to their
        // defaults; give them a record holding their current value instead.
        if (! mentioned)
        {
            juce::ValueTree record ("PARAM");
            record.setProperty ("id", rp->paramID, nullptr);
            record.setProperty ("value", current, nullptr);
            tree.appendChild (record, nullptr);
        }
    }

    parameters.replaceState (tree);
    return true;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new ZQ2AudioProcessor(); }
