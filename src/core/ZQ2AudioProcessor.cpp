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

    params.bind (parameters);
}

ZQ2AudioProcessor::~ZQ2AudioProcessor() = default;

//==============================================================================
const juce::String ZQ2AudioProcessor::getName() const { return "ZQ-2"; }

void ZQ2AudioProcessor::prepareToPlay (double, int) {}

void ZQ2AudioProcessor::releaseResources() {}

void ZQ2AudioProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    // The main input and output share their channels, so leaving the buffer
    // untouched passes the audio through.
}

void ZQ2AudioProcessor::processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}

double ZQ2AudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool ZQ2AudioProcessor::acceptsMidi() const { return false; }
bool ZQ2AudioProcessor::producesMidi() const { return false; }

//==============================================================================
juce::AudioProcessorEditor* ZQ2AudioProcessor::createEditor()
{
    editorOpen.store (true, std::memory_order_relaxed);
    return new ZQ2AudioProcessorEditor (*this);
}

bool ZQ2AudioProcessor::hasEditor() const { return true; }

//==============================================================================
int ZQ2AudioProcessor::getNumPrograms() { return 1; }
int ZQ2AudioProcessor::getCurrentProgram() { return 0; }
void ZQ2AudioProcessor::setCurrentProgram (int) {}
const juce::String ZQ2AudioProcessor::getProgramName (int) { return {}; }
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

    // The tree would reset parameters the state does not mention to their
    // defaults; give them a record holding their current value instead.
    auto tree = juce::ValueTree::fromXml (*xml);
    for (auto* p : getParameters())
    {
        auto* rp = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (rp == nullptr || tree.getChildWithProperty ("id", rp->paramID).isValid())
            continue;

        juce::ValueTree record ("PARAM");
        record.setProperty ("id", rp->paramID, nullptr);
        record.setProperty ("value", rp->convertFrom0to1 (rp->getValue()), nullptr);
        tree.appendChild (record, nullptr);
    }

    parameters.replaceState (tree);
    return true;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new ZQ2AudioProcessor(); }
