#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/CircularBuffer.h"

#include <array>
#include <vector>

/** The tempo-synced stereo delay that the Delay steps feed: a two-second line whose echoes
    pass chained low-cut/high-cut stages, in the feedback loop or only on the way out, with
    stereo or ping-pong feedback.
*/
struct DelayUnit
{
    /** The memory of one one-pole low-pass. */
    struct OnePole
    {
        float state = 0.0f;
    };

    /** Equals the choice index of "DelayFilterLoc". */
    enum class FilterLocation { FeedbackLoop = 0, OutputOnly = 1 };

    /** Equals the choice index of "DelayPingPongMode". */
    enum class FeedbackMode { Stereo = 0, PingPongLeftToRight = 1, PingPongRightToLeft = 2 };

    /** Where the delay's settings come from: the processor's cached parameters. */
    struct Source
    {
        juce::AudioParameterBool* sync = nullptr;
        juce::AudioParameterFloat* timeMs = nullptr;
        juce::AudioParameterChoice* note = nullptr;
        juce::AudioParameterFloat* feedback = nullptr;
        juce::AudioParameterFloat* lowCut = nullptr;
        juce::AudioParameterFloat* highCut = nullptr;
        juce::AudioParameterChoice* slope = nullptr;
        juce::AudioParameterChoice* filterLocation = nullptr;
        juce::AudioParameterChoice* pingPongMode = nullptr;
        juce::AudioParameterFloat* mix = nullptr;
        juce::AudioParameterBool* effected = nullptr;
    };

    /** The delay's values of one playing block. */
    struct BlockValues
    {
        float delaySamples = 0.0f;
        float feedback = 0.0f;
        float highCutCoefficient = 1.0f, lowCutCoefficient = 0.0f;
        int stages = 1;
        FilterLocation filterLocation = FilterLocation::FeedbackLoop;
        FeedbackMode feedbackMode = FeedbackMode::Stereo;
        float mix = 1.0f;
        bool effected = true;
    };

    static constexpr int maxStages = 8;

    DelayUnit();

    /** Sizes the line to two channels of two seconds and clears it with every filter state. */
    void prepare (double newSampleRate);
    void reset() noexcept;

    /** Length of a "DelayNote" choice in quarter notes. */
    static double noteQuarters (int noteIndex) noexcept;

    /** How long the echoes of a sound that has just entered go on, until they have fallen by
        60 dB, at the settings the source holds and this tempo; infinite while the feedback
        sustains them. Any thread: it reads only the parameters. */
    static double tailSeconds (const Source& source, double bpm) noexcept;

    /** Takes the block's delay time and settings; `processorSampleRate` is the processor's rate. */
    void beginBlock (const Source& source, double samplesPerQuarter, double processorSampleRate) noexcept;

    /** One sample of the delay: sends the input pair (scaled by the de-click window) when
        `sending`, runs the line and gives the pair the delay puts out. */
    void processSample (bool sending, float inL, float inR, float window, float& delayOutL, float& delayOutR) noexcept;

    /** True when the whole line holds zeros (it has been written nothing else for a line's
        length) and the block's cut stages are at rest: with nothing sent, the delay then puts
        out silence until something is sent again. */
    bool isQuiet() const noexcept;

    /** While quiet and with nothing sent: numSamples of silence without the work, the line's
        position moving on as processing would move it. */
    void skip (int numSamples) noexcept;

    CircularBuffer line;
    double sampleRate = 44100.0;
    std::array<std::vector<OnePole>, 2> highCut;
    std::array<std::vector<OnePole>, 2> lowCut;

    BlockValues block;

    /** Off only in tests that compare the output with and without the skipping of silence. */
    bool skipSilence = true;

private:
    juce::int64 zeroWrites = 0; // samples since the line was last written anything but zero
};
