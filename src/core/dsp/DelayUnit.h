#pragma once

#include <juce_core/juce_core.h>

#include "core/dsp/CircularBuffer.h"
#include "core/dsp/CutStages.h"

/** The tempo-synced stereo delay that the Delay steps feed: a two-second line whose echoes
    pass chained low-cut/high-cut stages, in the feedback loop or only on the way out, with
    stereo or ping-pong feedback.
*/
class DelayUnit
{
public:
    /** Equals the choice index of "DelayFilterLoc". */
    enum class FilterLocation { FeedbackLoop = 0, OutputOnly = 1 };

    /** Equals the choice index of "DelayPingPongMode". */
    enum class FeedbackMode { Stereo = 0, PingPongLeftToRight = 1, PingPongRightToLeft = 2 };

    /** The delay's settings for one block, as the parameters hold them. */
    struct Settings
    {
        bool sync = true;
        float timeMs = 500.0f;
        int noteIndex = 5; // a "DelayNote" choice
        float feedback = 0.5f;
        float lowCut = 20.0f, highCut = 20000.0f; // Hz
        int stages = 4;    // the slope: 6 dB per octave a stage
        FilterLocation filterLocation = FilterLocation::FeedbackLoop;
        FeedbackMode feedbackMode = FeedbackMode::Stereo;
        float mix = 1.0f;
        bool effected = true;
    };

    DelayUnit() = default;

    /** Sizes the line to two channels of two seconds and clears it with every filter state. */
    void prepare (double newSampleRate);
    void reset() noexcept;

    /** Length of a "DelayNote" choice in quarter notes. */
    static double noteQuarters (int noteIndex) noexcept;

    /** How long the echoes of a sound that has just entered go on, until they have fallen by
        60 dB, at these settings and this tempo; infinite while the feedback sustains them. */
    static double tailSeconds (const Settings&, double bpm) noexcept;

    /** Takes the block's settings and delay time; `processorSampleRate` is the processor's rate. */
    void beginBlock (const Settings&, double samplesPerQuarter, double processorSampleRate) noexcept;

    /** One sample of the delay: sends the input pair (scaled by the de-click window) when
        `sending`, runs the line and gives the pair the delay puts out. */
    void process (bool sending, float inL, float inR, float window, float& delayOutL, float& delayOutR) noexcept;

    /** True when the whole line holds zeros (it has been written nothing else for a line's
        length) and the block's cut stages are at rest: with nothing sent, the delay then puts
        out silence until something is sent again. */
    bool isQuiet() const noexcept;

    /** While quiet and with nothing sent: numSamples of silence without the work, the line's
        position moving on as processing would move it. */
    void skip (int numSamples) noexcept;

    /** Whether this block's echoes go into the history (the steps then act on them). */
    bool isEffected() const noexcept { return block.effected; }

    /** Off only in tests that compare the output with and without the skipping of silence. */
    bool skipSilence = true;

private:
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

    CircularBuffer line;
    double sampleRate = 44100.0;
    CutStages cutStages;
    BlockValues block;
    juce::int64 zeroWrites = 0; // samples since the line was last written anything but zero
};
