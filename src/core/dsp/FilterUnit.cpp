#include "core/dsp/FilterUnit.h"

#include <cmath>

namespace
{
constexpr float minimumCutoff = 20.0f;
constexpr float highestCutoff = 20000.0f;
constexpr float minimumResonance = 0.1f;
constexpr float maximumResonance = 10.0f;

// Settings that make the filters usable before the host prepares the processor: JUCE's
// default filter state is not zeroed until prepare.
const juce::dsp::ProcessSpec unpreparedSpec { 44100.0, 512, 1 };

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
    return std::pow (10.0f, logLow + v * (logHigh - logLow));
}

float sequencedResonance (float r) noexcept
{
    return 0.1f + 9.9f * r;
}
} // namespace

FilterUnit::FilterUnit()
{
    prepare (unpreparedSpec);
}

void FilterUnit::prepare (const juce::dsp::ProcessSpec& processSpec)
{
    for (auto& pair : pairs)
        for (auto& f : pair)
            f.prepare (processSpec);

    sampleRate = processSpec.sampleRate;
    cutoffLimit = maximumCutoff (processSpec.sampleRate);
    reset();
}

void FilterUnit::reset() noexcept
{
    for (auto& pair : pairs)
        for (auto& f : pair)
            f.reset();
}

float FilterUnit::maximumCutoff (double rate) noexcept
{
    if (! (rate > 0.0))
        return minimumCutoff;

    // 0.48 of the rate keeps 20 kHz untouched from 41.7 kHz up.
    return juce::jlimit (minimumCutoff, highestCutoff, (float) (rate * 0.48));
}

void FilterUnit::beginBlock (const Settings& settings) noexcept
{
    for (size_t k = 0; k < 2; ++k)
    {
        const auto& s = settings.filters[k];
        auto& f = block.filters[k];
        f.enabled = s.enabled;
        f.type = s.type;
        f.cutoff = s.cutoff;
        f.resonance = s.resonance;
        f.sequenceOn = s.sequenceOn;

        if (f.sequenceOn)
        {
            for (size_t step = 0; step < f.stepCutoff.size(); ++step)
            {
                f.stepCutoff[step] = sequencedCutoff (s.stepCutoff[step]);
                f.stepResonance[step] = sequencedResonance (s.stepResonance[step]);
            }
        }
    }

    block.routing = settings.routing;
    block.position = settings.position;

    const auto smoothMs = settings.smoothMs;
    block.smoothCoefficient = smoothMs > 0.0f ? 1.0f - std::exp (-1.0f / (smoothMs / 1000.0f * (float) sampleRate)) : 1.0f;
}

bool FilterUnit::moveSmoothedValues (size_t step) noexcept
{
    auto settled = true;

    for (size_t k = 0; k < 2; ++k)
    {
        const auto& f = block.filters[k];
        const auto cutoffTarget = f.sequenceOn ? f.stepCutoff[step] : f.cutoff;
        const auto resonanceTarget = f.sequenceOn ? f.stepResonance[step] : f.resonance;

        const auto cutoff = smoothedCutoff[k] + (cutoffTarget - smoothedCutoff[k]) * block.smoothCoefficient;
        const auto resonance = smoothedResonance[k] + (resonanceTarget - smoothedResonance[k]) * block.smoothCoefficient;
        settled = settled && cutoff == smoothedCutoff[k] && resonance == smoothedResonance[k];
        smoothedCutoff[k] = cutoff;
        smoothedResonance[k] = resonance;
    }

    return settled;
}

void FilterUnit::process (int gridStep, float& left, float& right) noexcept
{
    moveSmoothedValues ((size_t) juce::jlimit (0, ParamIDs::numSteps - 1, gridStep));
    filterPair (left, right);
}

void FilterUnit::process (int gridStep, float* left, float* right, int numSamples) noexcept
{
    const auto step = (size_t) juce::jlimit (0, ParamIDs::numSteps - 1, gridStep);
    int i = 0;

    // Sample by sample until a step of the smoothing leaves every value where it was: with the
    // same targets, every later step does the same, and the filters keep their settings.
    while (i < numSamples)
    {
        const auto settled = moveSmoothedValues (step);
        filterPair (left[i], right[i]);
        ++i;

        if (settled)
            break;
    }

    if (i >= numSamples)
        return;

    const auto enabled1 = block.filters[0].enabled;
    const auto enabled2 = block.filters[1].enabled;

    // Filters a pair as its settings stand.
    const auto run = [] (FilterPair& pair, float& l, float& r)
    {
        l = pair[0].processSample (0, l);
        r = pair[1].processSample (0, r);
    };

    if (block.routing == Routing::Series)
    {
        // Each filter's memory depends only on its own input, so both filters of a pair can
        // share one loop: four independent chains give the processor more to overlap.
        for (auto j = i; j < numSamples; ++j)
        {
            auto l = left[j], r = right[j];
            if (enabled1)
                run (pairs[0], l, r);
            if (enabled2)
                run (pairs[1], l, r);
            left[j] = l;
            right[j] = r;
        }
        return;
    }

    for (auto j = i; j < numSamples; ++j)
    {
        auto l1 = left[j], r1 = right[j], l2 = left[j], r2 = right[j];
        if (enabled1)
            run (pairs[0], l1, r1);
        if (enabled2)
            run (pairs[1], l2, r2);
        left[j] = 0.5f * (l1 + l2);
        right[j] = 0.5f * (r1 + r2);
    }
}

void FilterUnit::filterPair (float& left, float& right) noexcept
{
    // NaN settles on the lowest value rather than reaching the filter.
    const auto clampCutoff = [this] (float f) { return f >= minimumCutoff ? juce::jmin (f, cutoffLimit) : minimumCutoff; };
    const auto clampResonance = [] (float q) { return q >= minimumResonance ? juce::jmin (q, maximumResonance) : minimumResonance; };

    const auto run = [&] (size_t k, float& l, float& r)
    {
        const auto mode = block.filters[k].type;
        const auto cutoff = clampCutoff (smoothedCutoff[k]);
        const auto resonance = clampResonance (smoothedResonance[k]);

        for (auto& f : pairs[k])
            configure (f, mode, cutoff, resonance);

        l = pairs[k][0].processSample (0, l);
        r = pairs[k][1].processSample (0, r);
    };

    const auto enabled1 = block.filters[0].enabled;
    const auto enabled2 = block.filters[1].enabled;

    if (block.routing == Routing::Series)
    {
        if (enabled1)
            run (0, left, right);
        if (enabled2)
            run (1, left, right);
        return;
    }

    auto l1 = left, r1 = right, l2 = left, r2 = right;
    if (enabled1)
        run (0, l1, r1);
    if (enabled2)
        run (1, l2, r2);

    left = 0.5f * (l1 + l2);
    right = 0.5f * (r1 + r2);
}
