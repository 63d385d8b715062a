#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "core/dsp/CircularBuffer.h"
#include "core/dsp/DelayUnit.h"
#include "core/dsp/FilterUnit.h"
#include "core/state/PresetManager.h"
#include "core/dsp/ReverbUnit.h"
#include "core/dsp/StepSequencer.h"

#include <array>
#include <atomic>
#include <vector>

//==============================================================================
/** The effect the host creates: parameters, engine state and the queries the
    editor needs. The engine reads parameters only through the typed pointers
    cached once at construction.
*/
class CorvanelAudioProcessor : public juce::AudioProcessor
{
public:
    CorvanelAudioProcessor();
    ~CorvanelAudioProcessor() override = default;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** Property of the parameter-state tree that holds the impulse response's file name. */
    static const juce::Identifier IR_FILE_PROPERTY;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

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
    juce::String getUndoDescription() const;
    juce::String getRedoDescription() const;
    juce::String getIRFileName() const;
    juce::File getCurrentIRPath() const;

    //==============================================================================
    /** Finds an impulse response by file name in the library's Factory and User folders, in
        the order the bank asks for; an empty file when it is in neither. */
    juce::File resolveIRFile (const juce::String& fileName, const juce::String& bank) const;

    /** Requests this impulse response for the reverb and names it in the state. */
    void setIRFile (const juce::File& file);

    /** Loads the default preset named by the settings, when it exists. */
    void loadDefaultPreset();

    /** The Reset button: the default preset, or else the reset table, as one undo step. */
    void resetToDefaults();

    /** On by default: the delay and the reverb skip their work while their input is silent and
        nothing is left ringing in them. Tests turn it off to show the output is the same. */
    void setSkippingSilence (bool shouldSkip) noexcept;

    /** True while the delay's line and cut stages hold nothing but zeros. */
    bool isDelayQuiet() const noexcept { return delayUnit.isQuiet(); }

    //==============================================================================
    /** Keeps the undo history bounded whatever the host automates. JUCE records every parameter
        change into the open transaction, and only closed transactions are ever trimmed, so host
        automation and the randomizer (which begin none) would pile up in one transaction for
        good. Once the open transaction holds more than `actionsPerTransaction` actions, a new
        one begins: between bursts of changes (after the undo manager's change message), or at
        once when it passes `hardActionsPerTransaction` with no message loop running. Below
        that nothing changes, so undo after the user's own edits and after Reset (at most 74
        actions) works as before; a transaction begun but not yet written to (JUCE then counts
        no actions) is never begun again, so its name stays. The history is read and changed
        under the processor's undoHistoryLock, which the host's state calls hold too. */
    class UndoHistoryBound : private juce::ValueTree::Listener, private juce::ChangeListener
    {
    public:
        UndoHistoryBound (juce::ValueTree& stateToWatch, juce::UndoManager&, juce::CriticalSection& historyLock);
        ~UndoHistoryBound() override;

        static constexpr int actionsPerTransaction = 1024;
        static constexpr int hardActionsPerTransaction = 4 * actionsPerTransaction;

    private:
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
        void changeListenerCallback (juce::ChangeBroadcaster*) override;
        void closeOpenTransactionIfLongerThan (int actions);

        juce::ValueTree& state; // the state's own handle: its listeners follow replaceState
        juce::UndoManager& undo;
        juce::CriticalSection& lock;
    };

    //==============================================================================
    /** Flags a change of the tail to the host's listeners. The tail follows parameters that the
        host may automate on the audio thread, the tempo and the loaded response, so it is looked
        at from the message thread a few times a second rather than where it changes. JUCE's
        VST3 wrapper drops the flag (it forwards a latency change only when the latency number
        changed), so a VST3 host hears the new tail when it next asks for it. */
    class TailWatch : private juce::Timer
    {
    public:
        explicit TailWatch (CorvanelAudioProcessor& processorToWatch) : processor (processorToWatch) {}
        ~TailWatch() override { stopTimer(); }

        /** Takes the tail as it stands as known to the host and starts watching. */
        void start();

        static constexpr int intervalMs = 250;

    private:
        void timerCallback() override;

        CorvanelAudioProcessor& processor;
        double reported = 0.0;
    };

    /** Seconds of input history the step effects can reach back into. */
    static constexpr double historySeconds = 10.0;

    //==============================================================================
    juce::AudioProcessorValueTreeState apvts;
    juce::UndoManager undoManager;

    /** Held for the whole of the host's state calls, and wherever the processor or the
        editor's Undo and Redo read or change undoManager outside APVTS's own lock. On Linux,
        until the host attaches its run loop, JUCE runs the plug-in's messages on a thread of its
        own while the host calls setState and getState from its UI thread; both change the
        history through APVTS. Always taken before APVTS's lock, never while holding it
        (UndoHistoryBound only tries it there), and never on the audio thread. */
    juce::CriticalSection undoHistoryLock;

    PresetManager presetManager;

private:
    CircularBuffer historyBuffer;

    std::vector<juce::AudioParameterChoice*> stepModeParams;
    std::vector<juce::AudioParameterChoice*> stutterDivParams;
    std::vector<juce::AudioParameterChoice*> stepLengthParams;

    juce::AudioParameterChoice* gridSizeParam = nullptr;
    juce::AudioParameterInt* patternLengthParam = nullptr;
    juce::AudioParameterFloat* dryWetParam = nullptr;
    juce::AudioParameterFloat* deClickParam = nullptr;
    juce::AudioParameterFloat* stutterDeClickParam = nullptr;
    juce::AudioParameterFloat* backspinSpeedParam = nullptr;
    juce::AudioParameterFloat* glideTimeParam = nullptr;
    juce::AudioParameterFloat* tapeCurveParam = nullptr;
    juce::AudioParameterFloat* rampCurveParam = nullptr;

    juce::AudioParameterBool* delaySyncParam = nullptr;
    juce::AudioParameterFloat* delayTimeMsParam = nullptr;
    juce::AudioParameterChoice* delayNoteParam = nullptr;
    juce::AudioParameterFloat* delayFeedbackParam = nullptr;
    juce::AudioParameterFloat* delayLowCutParam = nullptr;
    juce::AudioParameterFloat* delayHighCutParam = nullptr;
    juce::AudioParameterChoice* delaySlopeParam = nullptr;
    juce::AudioParameterChoice* delayFilterLocParam = nullptr;
    juce::AudioParameterChoice* delayPingPongModeParam = nullptr;
    juce::AudioParameterFloat* delayMixParam = nullptr;
    juce::AudioParameterBool* delayEffectedParam = nullptr;

    DelayUnit delayUnit;

    juce::AudioParameterFloat* reverbMixParam = nullptr;
    juce::AudioParameterFloat* reverbLengthParam = nullptr;
    juce::AudioParameterFloat* reverbDecayParam = nullptr;
    juce::AudioParameterFloat* reverbStretchParam = nullptr;
    juce::AudioParameterFloat* reverbWidthParam = nullptr;
    juce::AudioParameterFloat* reverbLowCutParam = nullptr;
    juce::AudioParameterFloat* reverbHighCutParam = nullptr;
    juce::AudioParameterChoice* reverbSlopeParam = nullptr;
    juce::AudioParameterBool* reverbReverseParam = nullptr;
    juce::AudioParameterBool* reverbEffectedParam = nullptr;
    juce::AudioParameterFloat* reverbIRGainParam = nullptr;

public:
    /** The convolution reverb with the impulse-response request. */
    ReverbUnit reverbUnit;

private:

    /** One filter's parameters. */
    struct FilterParameters
    {
        juce::AudioParameterBool* enabled = nullptr;
        juce::AudioParameterChoice* type = nullptr;
        juce::AudioParameterFloat* cutoff = nullptr;
        juce::AudioParameterFloat* resonance = nullptr;
        juce::AudioParameterBool* sequenceEnabled = nullptr;
        std::array<juce::AudioParameterFloat*, ParamIDs::numSteps> stepCutoff {}, stepResonance {};
    };

    FilterParameters filter1Params, filter2Params;
    juce::AudioParameterChoice* filterRoutingParam = nullptr;
    juce::AudioParameterChoice* filterPositionParam = nullptr;
    juce::AudioParameterFloat* filterSmoothParam = nullptr;

    FilterUnit filterUnit;

    int preparedBlockSize = 0;


    // Sized once by prepareToPlay; the playing path works through blocks in pieces that fit.
    juce::AudioBuffer<float> reverbSendBuffer, reverbWetBuffer;

    //==============================================================================
    /** Values fixed for one playing block: the step clock's and the reverb's. */
    struct BlockValues : StepSequencer::BlockValues
    {
        ReverbUnit::BlockSettings reverbSettings;
    };

    /** The step clock, the owners, the step effect modes, de-click and glide. */
    StepSequencer stepSequencer;

    /** Samples of a range that share their step context (see StepSequencer::findRunEnd). */
    struct StepRun
    {
        int start = 0, end = 0;
        StepSequencer::StepContext context; // the context of the run's first sample
    };

    std::vector<StepRun> rangeRuns; // room for one per sample of a range

    // A range's wet pair and delay pair, and a pair that stands in for channels the host's
    // buffer lacks. Its length is the longest range.
    enum ScratchChannel { wetLeft, wetRight, delayLeft, delayRight, spareLeft, spareRight, numScratchChannels };
    juce::AudioBuffer<float> rangeScratch;

    std::atomic<double> lastHostBpm { 120.0 }; // the tempo of the last playing block, for the tail
    static_assert (std::atomic<double>::is_always_lock_free, "the audio thread stores the tempo without a lock");

    UndoHistoryBound undoHistoryBound { apvts.state, undoManager, undoHistoryLock }; // last: goes before what it watches
    TailWatch tailWatch { *this };

    void cacheParameterPointers();
    StepSequencer::Pattern readStepPattern() const noexcept;
    FilterUnit::Settings readFilterSettings() const noexcept;
    DelayUnit::Settings readDelaySettings() const noexcept;
    void reloadIRFromState();
    void requestIRIfFound (const juce::File& file);
    void prepareRanges (int maximumRangeLength);
    int findRuns (const BlockValues&, int start, int end) noexcept;
    void filterRuns (int numRuns, int rangeStart, float* left, float* right) noexcept;
    void processPlayingRange (juce::AudioBuffer<float>&, const BlockValues&, int start, int numSamples) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvanelAudioProcessor)
};
