#include "core/Randomizer.h"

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
        for (int i = 0; i < 32; ++i)
        {
            const juce::String step (i);

            randomizeChoice ("StepMode_" + step, probability);
            randomizeChoice ("StutterDiv_" + step, probability);

            if (config.lengths)
                randomizeChoice ("StepLength_" + step, probability);

            randomizeContinuous ("Filter1StepCutoff_" + step, probability, amount);
            randomizeContinuous ("Filter1StepRes_" + step, probability, amount);
            randomizeContinuous ("Filter2StepCutoff_" + step, probability, amount);
            randomizeContinuous ("Filter2StepRes_" + step, probability, amount);
        }
    }

    if (config.global)
        randomizeContinuous ("DryWet", probability, amount);

    if (config.delay)
    {
        randomizeBool ("DelaySync", probability);
        randomizeContinuous ("DelayTimeMs", probability, amount);
        randomizeChoice ("DelayNote", probability);
        randomizeContinuous ("DelayFeedback", probability, amount);
        randomizeContinuous ("DelayLowCut", probability, amount);
        randomizeContinuous ("DelayHighCut", probability, amount);
        randomizeChoice ("DelaySlope", probability);
        randomizeChoice ("DelayPingPongMode", probability);
        randomizeContinuous ("DelayMix", probability, amount);
    }

    if (config.reverb)
    {
        randomizeContinuous ("ReverbMix", probability, amount);
        randomizeContinuous ("ReverbLength", probability, amount);
        randomizeContinuous ("ReverbDecay", probability, amount);
        randomizeContinuous ("ReverbStretch", probability, amount);
        randomizeContinuous ("ReverbWidth", probability, amount);
        randomizeContinuous ("ReverbLowCut", probability, amount);
        randomizeContinuous ("ReverbHighCut", probability, amount);
        randomizeChoice ("ReverbSlope", probability);
        randomizeBool ("ReverbReverse", probability);
    }

    if (config.filters)
    {
        randomizeBool ("Filter1Enabled", probability);
        randomizeChoice ("Filter1Type", probability);
        randomizeContinuous ("Filter1Cutoff", probability, amount);
        randomizeContinuous ("Filter1Res", probability, amount);
        randomizeBool ("Filter1SeqEnabled", probability);
        randomizeBool ("Filter2Enabled", probability);
        randomizeChoice ("Filter2Type", probability);
        randomizeContinuous ("Filter2Cutoff", probability, amount);
        randomizeContinuous ("Filter2Res", probability, amount);
        randomizeBool ("Filter2SeqEnabled", probability);
        randomizeChoice ("FilterRouting", probability);
        randomizeContinuous ("FilterSmooth", probability, amount);
    }

    if (config.grid)
    {
        randomizeChoice ("GridSize", probability);
        randomizeInt ("PatternLength", probability, amount);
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
