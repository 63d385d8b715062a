#pragma once

#include <juce_dsp/juce_dsp.h>

#include "core/state/ParameterIDs.h"

#include <array>

/** The effect's two resonant filters, each a stereo pair of state-variable filters, run in
    series or in parallel. Each filter takes its cutoff and resonance either from its fixed
    settings or from its own 32-step sequence under the play position, and glides toward them
    with the smoothing time.
*/
class FilterUnit
{
public:
    /** Equals the choice index of "Filter1Type" and "Filter2Type". */
    enum class Mode { HighCut = 0, LowCut = 1, Bandpass = 2 };

    /** Equals the choice index of "FilterRouting". */
    enum class Routing { Series = 0, Parallel = 1 };

    /** Equals the choice index of "FilterPosition". */
    enum class Position { Input = 0, WetPath = 1, Output = 2 };

    /** One filter's settings for one block. */
    struct FilterSettings
    {
        bool enabled = false;
        Mode type = Mode::HighCut;
        float cutoff = 1000.0f, resonance = 0.707f; // Hz and Q, when the sequence is off
        bool sequenceOn = false;
        std::array<float, ParamIDs::numSteps> stepCutoff {}, stepResonance {}; // 0 to 1, as the step parameters hold them
    };

    /** The filters' settings for one block. */
    struct Settings
    {
        std::array<FilterSettings, 2> filters;
        Routing routing = Routing::Series;
        Position position = Position::Output;
        float smoothMs = 0.0f; // 0: the cutoffs and resonances jump to their targets
    };

    FilterUnit();

    /** Prepares and clears all four filters. */
    void prepare (const juce::dsp::ProcessSpec& processSpec);

    /** Clears the filters' memories. The smoothed cutoffs and resonances carry on from where
        they are, so the filters never jump when the host restarts them. */
    void reset() noexcept;

    /** Takes the settings of the block that follows. */
    void beginBlock (const Settings&) noexcept;

    Position getPosition() const noexcept { return block.position; }

    /** One sample: moves the smoothed values one sample toward the targets of `gridStep`, then
        filters the pair in place. Called once for every sample of a playing block. */
    void process (int gridStep, float& left, float& right) noexcept;

    /** The same as calling process for each sample of a run that stays in one grid step, in
        order: once the smoothed values stop moving, the rest of the run is filtered without
        looking at the settings again. */
    void process (int gridStep, float* left, float* right, int numSamples) noexcept;

    /** Highest cutoff handed to the filters at a sample rate: 20 kHz, or just below half the
        rate where that is lower, since the state-variable filter diverges at and above it. */
    static float maximumCutoff (double sampleRate) noexcept;

private:
    using FilterPair = std::array<juce::dsp::StateVariableTPTFilter<float>, 2>;

    /** One filter's values for the block, with its sequence's targets worked out once. */
    struct Block
    {
        struct Filter
        {
            bool enabled = false, sequenceOn = false;
            Mode type = Mode::HighCut;
            float cutoff = 1000.0f, resonance = 0.707f;
            std::array<float, ParamIDs::numSteps> stepCutoff {}, stepResonance {}; // Hz and Q
        };

        std::array<Filter, 2> filters;
        Routing routing = Routing::Series;
        Position position = Position::Output;
        float smoothCoefficient = 1.0f;
    };

    void filterPair (float& left, float& right) noexcept;
    bool moveSmoothedValues (size_t step) noexcept;

    std::array<FilterPair, 2> pairs;
    Block block;
    double sampleRate = 44100.0;
    float cutoffLimit = 20000.0f;

    // The smoothed values, kept across blocks, the pass-through and preparation.
    std::array<float, 2> smoothedCutoff {}, smoothedResonance {};
};
