#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

/** The effect's two resonant filters, each a stereo pair of state-variable filters, run in
    series or in parallel. Each filter takes its cutoff and resonance either from its fixed
    parameters or from its own 32-step sequence under the play position.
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

    /** Where one filter's settings come from: the processor's cached parameters. */
    struct FilterSource
    {
        juce::AudioParameterBool* enabled = nullptr;
        juce::AudioParameterChoice* type = nullptr;
        juce::AudioParameterFloat* cutoff = nullptr;
        juce::AudioParameterFloat* resonance = nullptr;
        juce::AudioParameterBool* sequenceEnabled = nullptr;
        const std::vector<juce::AudioParameterFloat*>* stepCutoff = nullptr;
        const std::vector<juce::AudioParameterFloat*>* stepResonance = nullptr;
    };

    /** One filter's settings, fixed for one block. */
    struct FilterSettings
    {
        bool enabled = false;
        Mode type = Mode::HighCut;
        float cutoff = 1000.0f, resonance = 0.707f;
        bool sequenceOn = false;
        const std::vector<juce::AudioParameterFloat*>* stepCutoff = nullptr;
        const std::vector<juce::AudioParameterFloat*>* stepResonance = nullptr;
    };

    /** The filter settings of one playing block. */
    struct BlockSettings
    {
        std::array<FilterSettings, 2> filters;
        Routing routing = Routing::Series;
        Position position = Position::Output;
        float smoothCoefficient = 1.0f;
    };

    /** The cutoffs (Hz) and resonances after smoothing. */
    struct Smoothed
    {
        float& cutoff1;
        float& resonance1;
        float& cutoff2;
        float& resonance2;
    };

    FilterUnit();

    /** Prepares and clears all four filters. The smoothed values are not the unit's. */
    void prepare (const juce::dsp::ProcessSpec& processSpec);
    void reset() noexcept;

    /** Filters one left/right pair in place with the given settings. */
    void processSample (float& left, float& right,
                        bool enabled1, Mode type1, float cutoff1, float resonance1,
                        bool enabled2, Mode type2, float cutoff2, float resonance2,
                        Routing routing) noexcept;

    /** Takes the block's settings from the parameters; `sampleRate` is the processor's. */
    void beginBlock (const FilterSource& filter1Source, const FilterSource& filter2Source,
                     juce::AudioParameterChoice* routingParam, juce::AudioParameterChoice* positionParam,
                     juce::AudioParameterFloat* smoothParam, double sampleRate) noexcept;

    const BlockSettings& getBlockSettings() const noexcept { return block; }
    Position getPosition() const noexcept { return block.position; }

    /** Moves the smoothed values one sample toward the targets of `gridStep`. */
    void smoothTowardTargets (int gridStep, Smoothed smoothed) const noexcept;

    /** Filters a pair with the block's enables, types and routing at the smoothed values. */
    void processWithBlockSettings (float& left, float& right, const Smoothed& smoothed) noexcept;

    /** Highest cutoff handed to the filters at a sample rate: 20 kHz, or just below half the
        rate where that is lower, since the state-variable filter diverges at and above it. */
    static float maximumCutoff (double sampleRate) noexcept;

    std::array<juce::dsp::StateVariableTPTFilter<float>, 2> filter1;
    std::array<juce::dsp::StateVariableTPTFilter<float>, 2> filter2;

private:
    BlockSettings block;
    float cutoffLimit = 20000.0f;
};
