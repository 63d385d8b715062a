/*
 * Runs the effect's two filters, each a left/right pair of state-variable filters. beginBlock
 * copies the parameters into per-block settings once per block; then, per sample,
 * smoothTowardTargets eases the caller's smoothed cutoffs and resonances toward fixed or
 * step-sequenced targets, and processWithBlockSettings hands them to processSample. processSample
 * clamps every value to a usable range and reconfigures each filter before running it. The
 * constructor prepares with a default spec, so processing before the host prepares still meets
 * zeroed filters and a valid cutoff ceiling.
 */
#include "core/FilterUnit.h"

#include <cmath>

namespace
{
constexpr float minimumCutoff = 20.0f;
constexpr float highestCutoff = 20000.0f;
// Resonance is held between these two values. A value below the minimum, or NaN, becomes 0.1.
constexpr float minimumResonance = 0.1f;
constexpr float maximumResonance = 10.0f;

// Settings that make the filters usable before the host prepares the processor: JUCE's
// default filter state is not zeroed until prepare.
const juce::dsp::ProcessSpec unpreparedSpec { 44100.0, 512, 1 };

// LowCut keeps the highs and so is a highpass; HighCut is a lowpass. Any other value also gives a
// lowpass.
juce::dsp::StateVariableTPTFilterType toJuceType (FilterUnit::Mode mode) noexcept
{
    switch (mode)
    {
        case FilterUnit::Mode::LowCut:   return juce::dsp::StateVariableTPTFilterType::highpass;
        case FilterUnit::Mode::Bandpass: return juce::dsp::StateVariableTPTFilterType::bandpass;
        case FilterUnit::Mode::HighCut:
        default:                         return juce::dsp::StateVariableTPTFilterType::lowpass;
    }
}

// An index outside 0 to 2 becomes HighCut, so a damaged choice index is never cast to an
// undeclared enum value.
FilterUnit::Mode toMode (int index) noexcept
{
    return (index >= 0 && index <= 2) ? (FilterUnit::Mode) index : FilterUnit::Mode::HighCut;
}

// Sets type, cutoff and resonance in that order. The filter recomputes its coefficients from
// these three values alone, so a setter whose value is already in place is skipped.
void configure (juce::dsp::StateVariableTPTFilter<float>& f, FilterUnit::Mode mode, float cutoff, float resonance) noexcept
{
    if (f.getType() != toJuceType (mode))
        f.setType (toJuceType (mode));
    if (f.getCutoffFrequency() != cutoff)
        f.setCutoffFrequency (cutoff);
    if (f.getResonance() != resonance)
        f.setResonance (resonance);
}

// 20 Hz at 0, 20 kHz at 1, logarithmic in between.
float sequencedCutoff (float v) noexcept
{
    constexpr float logLow = 1.30103f;  // log10 (20)
    constexpr float logHigh = 4.30103f; // log10 (20000)
    // The mapping is geometric: v = 0.5 gives 10^2.80103, about 632 Hz, the geometric mean of 20
    // Hz and 20 kHz.
    return std::pow (10.0f, logLow + v * (logHigh - logLow));
}

float sequencedResonance (float r) noexcept
{
    // Linear from 0.1 to 10: r = 0.5 gives 5.05.
    return 0.1f + 9.9f * r;
}
} // namespace

FilterUnit::FilterUnit()
{
    prepare (unpreparedSpec);
}

void FilterUnit::prepare (const juce::dsp::ProcessSpec& processSpec)
{
    for (auto* pair : { &filter1, &filter2 })
        for (auto& f : *pair)
            f.prepare (processSpec);

    // Sets the ceiling that processSample clamps cutoffs to. It must follow the rate, or cutoffs
    // near half the rate reach the filters.
    cutoffLimit = maximumCutoff (processSpec.sampleRate);
    reset();
}

void FilterUnit::reset() noexcept
{
    for (auto* pair : { &filter1, &filter2 })
        for (auto& f : *pair)
            f.reset();
}

float FilterUnit::maximumCutoff (double sampleRate) noexcept
{
    // A zero, negative or NaN rate gives a 20 Hz ceiling, so every cutoff then settles at 20 Hz.
    if (! (sampleRate > 0.0))
        return minimumCutoff;

    // 0.48 of the rate keeps 20 kHz untouched from 41.7 kHz up.
    return juce::jlimit (minimumCutoff, highestCutoff, (float) (sampleRate * 0.48));
}

void FilterUnit::processSample (float& left, float& right,
                                bool enabled1, Mode type1, float cutoff1, float resonance1,
                                bool enabled2, Mode type2, float cutoff2, float resonance2,
                                Routing routing) noexcept
{
    // NaN settles on the lowest value rather than reaching the filter.
    const auto clampCutoff = [this] (float f) { return f >= minimumCutoff ? juce::jmin (f, cutoffLimit) : minimumCutoff; };
    // As with the cutoff, NaN fails the comparison and becomes the minimum.
    const auto clampResonance = [] (float q) { return q >= minimumResonance ? juce::jmin (q, maximumResonance) : minimumResonance; };

    cutoff1 = clampCutoff (cutoff1);
    cutoff2 = clampCutoff (cutoff2);
    resonance1 = clampResonance (resonance1);
    resonance2 = clampResonance (resonance2);

    const auto run = [] (std::array<juce::dsp::StateVariableTPTFilter<float>, 2>& pair, Mode mode, float cutoff,
                         float resonance, float& l, float& r)
    {
        for (auto& f : pair)
            configure (f, mode, cutoff, resonance);

        // Each filter of a pair carries one side's state, so both process on channel 0.
        l = pair[0].processSample (0, l);
        r = pair[1].processSample (0, r);
    };

    // In series, filter 2 takes filter 1's output. A disabled filter passes its input through
    // unchanged.
    if (routing == Routing::Series)
    {
        if (enabled1)
            run (filter1, type1, cutoff1, resonance1, left, right);
        if (enabled2)
            run (filter2, type2, cutoff2, resonance2, left, right);
        return;
    }

    // In parallel, each filter works on its own copy of the input and the two results are
    // averaged. A disabled filter contributes the dry input, so with one filter off, half the
    // output is dry.
    auto l1 = left, r1 = right, l2 = left, r2 = right;
    if (enabled1)
        run (filter1, type1, cutoff1, resonance1, l1, r1);
    if (enabled2)
        run (filter2, type2, cutoff2, resonance2, l2, r2);

    left = 0.5f * (l1 + l2);
    right = 0.5f * (r1 + r2);
}

void FilterUnit::beginBlock (const FilterSource& filter1Source, const FilterSource& filter2Source,
                             juce::AudioParameterChoice* routingParam, juce::AudioParameterChoice* positionParam,
                             juce::AudioParameterFloat* smoothParam, double sampleRate) noexcept
{
    const FilterSource* sources[2] = { &filter1Source, &filter2Source };

    for (size_t k = 0; k < 2; ++k)
    {
        const auto& s = *sources[k];
        auto& f = block.filters[k];
        f.enabled = s.enabled->get();
        f.type = toMode (s.type->getIndex());
        f.cutoff = s.cutoff->get();
        f.resonance = s.resonance->get();
        f.stepCutoff = s.stepCutoff;
        f.stepResonance = s.stepResonance;
        // smoothTowardTargets reads steps 0 to 31. A sequence therefore needs both step lists with
        // at least 32 entries; otherwise the fixed cutoff and resonance are used.
        f.sequenceOn = s.sequenceEnabled->get() && s.stepCutoff != nullptr && s.stepResonance != nullptr
                       && s.stepCutoff->size() >= 32 && s.stepResonance->size() >= 32;
    }

    // Index 0 is series; any other index is parallel.
    block.routing = routingParam->getIndex() == 0 ? Routing::Series : Routing::Parallel;
    const auto position = positionParam->getIndex();
    block.position = (position >= 0 && position <= 2) ? (Position) position : Position::Output;

    const auto smoothMs = smoothParam->get();
    // A per-sample one-pole coefficient for the smoothing time: 10 ms at 48000 Hz gives 1 −
    // exp(−1/480), about 0.00208. Zero or a negative time gives 1, a jump straight to the target.
    block.smoothCoefficient = smoothMs > 0.0f ? 1.0f - std::exp (-1.0f / (smoothMs / 1000.0f * (float) sampleRate)) : 1.0f;
}

// Smoothed holds references, so this const method writes the caller's floats even though the
// struct is passed by value.
void FilterUnit::smoothTowardTargets (int gridStep, Smoothed smoothed) const noexcept
{
    // A step outside 0 to 31 is clamped, so indexing the 32-entry lists stays in range.
    const auto step = (size_t) juce::jlimit (0, 31, gridStep);
    float* cutoffs[2] = { &smoothed.cutoff1, &smoothed.cutoff2 };
    float* resonances[2] = { &smoothed.resonance1, &smoothed.resonance2 };

    for (size_t k = 0; k < 2; ++k)
    {
        const auto& f = block.filters[k];
        const auto cutoffTarget = f.sequenceOn ? sequencedCutoff ((*f.stepCutoff)[step]->get()) : f.cutoff;
        const auto resonanceTarget = f.sequenceOn ? sequencedResonance ((*f.stepResonance)[step]->get()) : f.resonance;

        *cutoffs[k] = *cutoffs[k] + (cutoffTarget - *cutoffs[k]) * block.smoothCoefficient;
        *resonances[k] = *resonances[k] + (resonanceTarget - *resonances[k]) * block.smoothCoefficient;
    }
}

void FilterUnit::processWithBlockSettings (float& left, float& right, const Smoothed& smoothed) noexcept
{
    const auto& f1 = block.filters[0];
    const auto& f2 = block.filters[1];
    processSample (left, right,
                   f1.enabled, f1.type, smoothed.cutoff1, smoothed.resonance1,
                   f2.enabled, f2.type, smoothed.cutoff2, smoothed.resonance2,
                   block.routing);
}
