#pragma once

#include <juce_core/juce_core.h>

class CorvanelAudioProcessor;

//==============================================================================
/** Moves a chosen selection of the processor's parameters by chance, in one pass.

    Every change goes through setValueNotifyingHost, so the host, the editor's
    attachments, the step widgets and the engine all see the new values at once.
    Message thread only.
*/
class Randomizer
{
public:
    /** Which sections a pass touches, and how strongly. */
    struct Config
    {
        bool steps = false;    ///< modes, stutter divisions and filter-step values of all 32 steps
        bool lengths = false;  ///< also the step lengths; only together with steps
        bool global = false;   ///< "DryWet"
        bool delay = false;
        bool reverb = false;
        bool filters = false;
        bool grid = false;     ///< "GridSize" and "PatternLength"

        float probability = 1.0f; ///< 0 to 1: chance that a parameter of a chosen section changes
        float amount = 1.0f;      ///< 0 to 1: how far a continuous value moves toward its random target
    };

    /** Seeds its generator randomly: every randomizer gives a different sequence. */
    explicit Randomizer (CorvanelAudioProcessor& processorToUse);

    /** Starts its generator from a fixed seed, for a repeatable sequence of draws. */
    Randomizer (CorvanelAudioProcessor& processorToUse, juce::int64 seed);

    /** One pass over the sections that config chooses. */
    void randomize (const Config& config);

private:
    CorvanelAudioProcessor& processor;
    juce::Random generator;

    void randomizeChoice (const juce::String& parameterID, float probability);
    void randomizeContinuous (const juce::String& parameterID, float probability, float amount);
    void randomizeBool (const juce::String& parameterID, float probability);
    void randomizeInt (const juce::String& parameterID, float probability, float amount);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Randomizer)
};
