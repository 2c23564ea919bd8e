#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <mutex>

#include "core/GroupLink.h"
#include "feedback/FeedbackSession.h"
#include "core/ParameterIds.h"
#include "core/ParameterPointers.h"
#include "core/SlicedHostBlocks.h"
#include "core/StatePersistence.h"
#include "engine/AutoGain.h"
#include "engine/Engine.h"

/** The object the host instantiates: identity, buses, parameters and saved
    state, and the glue that hands each block to the engine. */
class ZQ2AudioProcessor :
    public juce::AudioProcessor,
    public zq2::SlicedHostBlocks,
    private juce::AudioProcessorValueTreeState::Listener
{
public:
    ZQ2AudioProcessor();
    ~ZQ2AudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    /** The next blocks continue the host's last one (a wrapper slicing a long
        run): what is published per block covers them all. Audio thread. */
    void setContinuesHostBlock (bool continues) noexcept override { continuesHostBlock = continues; }

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    /** The nineteen parameters, in the order the host sees them. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** Restores a state block; returns false (and changes nothing) when the
        block is not a valid state. setStateInformation ignores the result. */
    bool restoreState (const void* data, int sizeInBytes);

    /** The automatic output level in dB from the present parameters and Learn
        results. Safe to call from the message thread. */
    float autoGainDb() const;

    /** This block's parameter snapshot, with the documented fallbacks for
        parameters that cannot be found. */
    BlockParams readBlockParams() const noexcept;

    const Engine& getEngine() const noexcept { return engine; }
    const InterPluginSharedData& getSharedData() const noexcept { return *sharedData; }

    /** This instance's place in the group link (both -1 when none). */
    int getMemberIndex() const noexcept { return engine.getMembership().memberIndex; }
    int getSlotIndex() const noexcept { return engine.getMembership().slotIndex; }
    Engine& getEngine() noexcept { return engine; }

    /** Raised by the audio thread when a Learn completes; exchanged back to
        false by whoever applies the results. */
    std::atomic<bool> learnCompleted { false };

    /** The role (0 Kick, 1 Bass) of the block that completed the last Learn;
        stored before `learnCompleted` is raised. */
    std::atomic<int> learnCompletedRole { 1 };

    /** What whoever takes a completion does with it. */
    struct LearnTake
    {
        bool taken = false; // a completion was waiting
        bool applySuggestions = false; // produced in the Bass role, and still Bass
    };

    /** Takes a waiting completion (message thread). Its suggestions apply
        only in the role that produced it: a Kick-role completion found by a
        later Bass editor, or a Bass one after a switch to Kick, only ends
        the Learn. */
    LearnTake takeLearnCompletion();

    /** Switches `learn` off as a gesture the host sees, only if it is on. */
    void switchLearnOffIfOn();

    /** The settings the last completed Learn suggests (Bass role), computed
        from the Learn data; the gain is auto-gain evaluated with the
        suggested values. Message thread. */
    LearnSuggestions computeLearnSuggestions() const;

    /** Writes suggestions to the parameters, each as a complete gesture the
        host records. Message thread. */
    void applyLearnSuggestions (const LearnSuggestions& suggestions);

    /** If a Learn has completed: applies its suggestions if it completed in
        the Bass role and the role is still Bass, then switches Learn off if
        it is on. Returns whether a completion was taken. */
    bool applyLearnResults();

    /** Tells the host the latency of the present role if it changed (message
        thread: the audio thread posts nothing, so a role changed there is
        reported from the message thread's next tick). */
    void reportLatency();

    /** The user changed something the host keeps in the saved state but
        does not follow as a parameter (the track selector's role and group):
        the host marks its session modified. Message thread. */
    void noteUserStateChange();

    /** A snapshot of the saved fields, and a way to set them all at once. */
    zq2::SavedFields getSavedFields() const;
    void setSavedFields (const zq2::SavedFields& fields);

    juce::AudioProcessorValueTreeState parameters;
    const zq2::ParameterPointers& getParameterPointers() const noexcept { return params; }

    /** True while an editor exists; the engine only analyses for display then. */
    std::atomic<bool> editorOpen { false };

    /** Called by the editor as it goes (message thread). */
    void editorClosed();

    // Saved beside the parameters: engine behaviour version and Learn results.
    std::atomic<int> dspVersion { zq2::currentDspVersion };
    std::atomic<float> detectHz { 150.0f };
    std::atomic<float> phasePolarity { 1.0f };
    std::atomic<bool> agLearned { false };
    std::atomic<float> agRmsDb { -100.0f };
    std::atomic<float> agKick { 0.0f };
    std::array<std::atomic<float>, zq2::numAgBands> agBands;

    // What the last Bass Learn heard of the kick, for its suggestions.
    std::atomic<float> learnedKickHold { 0.0f };
    std::array<std::atomic<float>, grouplink::numBins> learnedKickSpectrum {};

    /** The feedback this instance is sending or holds (message thread). */
    FeedbackSession& getFeedbackSession() noexcept { return *feedbackSession; }

private:
    static BusesProperties makeBusesProperties();

    int getMainInputChannels() const noexcept;
    AutoGainInputs autoGainInputs() const noexcept;

    /** Reports the oversampling latency in the Bass role and none in the Kick
        role; tells the host only when the figure changes. */
    void updateLatency (bool bassRole);

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Stores what a Learn that completed in the last slice found. */
    void storeLearnCompletion (const LearnCompletion& completion) noexcept;

    /** Sets one parameter in its own units as a complete host gesture. */
    void setParameterAsGesture (const char* id, float value);

    /** A value as the parameter would hold it (snapped to its range and step). */
    float snappedTo (const char* id, float value) const;

    /** Runs the role's chain on one slice of at most the prepared length. */
    void processSlice (juce::AudioBuffer<float>& slice, int mainInputs, const BlockParams& block) noexcept;

    // The group link outlives the engine that points to it.
    std::shared_ptr<InterPluginSharedData> sharedData;
    Engine engine;
    bool continuesHostBlock = false; // audio thread
    std::atomic<int> bassLatency { -1 }; // the Bass role's latency, once prepared

    zq2::ParameterPointers params;

    // Shared so that a request's result can tell whether it is still here.
    std::shared_ptr<FeedbackSession> feedbackSession = std::make_shared<FeedbackSession>();

    /** Applies a completed Learn while no editor is open (the editor's own
        timer does it while open), so the host hears of the learned values
        and Learn ends whether or not the window was ever shown. It polls an
        atomic flag on the message thread (the audio thread posts nothing), a
        few times a second and only while no editor is open. */
    class LearnWatch : private juce::Timer
    {
    public:
        explicit LearnWatch (ZQ2AudioProcessor& p) : processor (p) { resume(); }
        ~LearnWatch() override { stop(); }
        void pause() { stopTimer(); }
        void resume()
        {
            if (! stopped)
                startTimer (interval);
        }
        /** For good, from any thread: returns once no tick is under way. */
        void stop();
        static constexpr int interval = 250;

    private:
        void timerCallback() override;
        ZQ2AudioProcessor& processor;
        std::mutex tickLock;
        std::atomic<bool> stopped { false }; // set under tickLock
    };
    friend class LearnWatch;

    // Last: stopped before anything it reads goes, and deleted on the
    // message thread, after any tick that thread may be starting.
    std::unique_ptr<LearnWatch> learnWatch = std::make_unique<LearnWatch> (*this);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZQ2AudioProcessor)
};
