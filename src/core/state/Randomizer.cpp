#include "core/state/Randomizer.h"
#include "core/state/ParameterIDs.h"

#include "core/PluginProcessor.h"

#include <cmath>

namespace
{
// A NaN probability would pass every gate (no comparison with NaN is true), and a NaN or
// infinite amount would hand NaN or a runaway value to the parameters and the host; both
// count as 0, that is as "leave everything where it is".
float sanitisedProbability (float probability)
{
    return std::isnan (probability) ? 0.0f : probability;
}

float sanitisedAmount (float amount)
{
    return std::isfinite (amount) ? amount : 0.0f;
}
} // namespace

Randomizer::Randomizer (CorvanelAudioProcessor& processorToUse)
    : processor (processorToUse)
{
    generator.setSeedRandomly();
}

Randomizer::Randomizer (CorvanelAudioProcessor& processorToUse, juce::int64 seed)
    : processor (processorToUse), generator (seed)
{
}

void Randomizer::randomize (const Config& config)
{
    const auto probability = sanitisedProbability (config.probability);
    const auto amount = sanitisedAmount (config.amount);

    if (config.steps)
    {
        for (int i = 0; i < ParamIDs::numSteps; ++i)
        {
            randomizeChoice (ParamIDs::stepMode (i), probability);
            randomizeChoice (ParamIDs::stutterDiv (i), probability);

            if (config.lengths)
                randomizeChoice (ParamIDs::stepLength (i), probability);

            randomizeContinuous (ParamIDs::filter1StepCutoff (i), probability, amount);
            randomizeContinuous (ParamIDs::filter1StepRes (i), probability, amount);
            randomizeContinuous (ParamIDs::filter2StepCutoff (i), probability, amount);
            randomizeContinuous (ParamIDs::filter2StepRes (i), probability, amount);
        }
    }

    if (config.global)
        randomizeContinuous (ParamIDs::dryWet, probability, amount);

    if (config.delay)
    {
        randomizeBool (ParamIDs::delaySync, probability);
        randomizeContinuous (ParamIDs::delayTimeMs, probability, amount);
        randomizeChoice (ParamIDs::delayNote, probability);
        randomizeContinuous (ParamIDs::delayFeedback, probability, amount);
        randomizeContinuous (ParamIDs::delayLowCut, probability, amount);
        randomizeContinuous (ParamIDs::delayHighCut, probability, amount);
        randomizeChoice (ParamIDs::delaySlope, probability);
        randomizeChoice (ParamIDs::delayPingPongMode, probability);
        randomizeContinuous (ParamIDs::delayMix, probability, amount);
    }

    if (config.reverb)
    {
        randomizeContinuous (ParamIDs::reverbMix, probability, amount);
        randomizeContinuous (ParamIDs::reverbLength, probability, amount);
        randomizeContinuous (ParamIDs::reverbDecay, probability, amount);
        randomizeContinuous (ParamIDs::reverbStretch, probability, amount);
        randomizeContinuous (ParamIDs::reverbWidth, probability, amount);
        randomizeContinuous (ParamIDs::reverbLowCut, probability, amount);
        randomizeContinuous (ParamIDs::reverbHighCut, probability, amount);
        randomizeChoice (ParamIDs::reverbSlope, probability);
        randomizeBool (ParamIDs::reverbReverse, probability);
    }

    if (config.filters)
    {
        randomizeBool (ParamIDs::filter1Enabled, probability);
        randomizeChoice (ParamIDs::filter1Type, probability);
        randomizeContinuous (ParamIDs::filter1Cutoff, probability, amount);
        randomizeContinuous (ParamIDs::filter1Res, probability, amount);
        randomizeBool (ParamIDs::filter1SeqEnabled, probability);
        randomizeBool (ParamIDs::filter2Enabled, probability);
        randomizeChoice (ParamIDs::filter2Type, probability);
        randomizeContinuous (ParamIDs::filter2Cutoff, probability, amount);
        randomizeContinuous (ParamIDs::filter2Res, probability, amount);
        randomizeBool (ParamIDs::filter2SeqEnabled, probability);
        randomizeChoice (ParamIDs::filterRouting, probability);
        randomizeContinuous (ParamIDs::filterSmooth, probability, amount);
    }

    if (config.grid)
    {
        randomizeChoice (ParamIDs::gridSize, probability);
        randomizeInt (ParamIDs::patternLength, probability, amount);
    }
}

//==============================================================================
// Each rule draws its gate first and, only when it passes, its value: a parameter that
// fails the gate uses one draw, one that passes uses two. A parameter that is missing or
// of another kind uses none.

void Randomizer::randomizeChoice (const juce::String& parameterID, float probability)
{
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter (parameterID));

    if (choice == nullptr)
        return;

    const auto gate = generator.nextFloat();

    if (gate > probability || choice->choices.size() < 2)
        return;

    // The parameter rounds r * (n - 1) to the nearest index.
    choice->setValueNotifyingHost (generator.nextFloat());
}

void Randomizer::randomizeContinuous (const juce::String& parameterID, float probability, float amount)
{
    auto* parameter = processor.apvts.getParameter (parameterID);

    if (parameter == nullptr)
        return;

    if (generator.nextFloat() > probability)
        return;

    // Working on the normalised scale keeps skewed ranges skewed; the parameter snaps
    // the result to its interval.
    const auto current = parameter->getValue();
    const auto target = generator.nextFloat();
    parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, current + (target - current) * amount));
}

void Randomizer::randomizeBool (const juce::String& parameterID, float probability)
{
    auto* toggle = dynamic_cast<juce::AudioParameterBool*> (processor.apvts.getParameter (parameterID));

    if (toggle == nullptr)
        return;

    if (generator.nextFloat() > probability)
        return;

    toggle->setValueNotifyingHost (generator.nextFloat() > 0.5f ? 1.0f : 0.0f);
}

void Randomizer::randomizeInt (const juce::String& parameterID, float probability, float amount)
{
    auto* integer = dynamic_cast<juce::AudioParameterInt*> (processor.apvts.getParameter (parameterID));

    if (integer == nullptr)
        return;

    if (generator.nextFloat() > probability)
        return;

    // Start from the whole number the parameter holds, not from a value between two.
    const auto current = integer->getNormalisableRange().convertTo0to1 ((float) integer->get());
    const auto target = generator.nextFloat();

    // Within 0 to 1 for any amount from 0 to 1; the limit only guards a caller's larger amount.
    integer->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, current + (target - current) * amount));
}
