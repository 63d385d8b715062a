#pragma once

// The processor set-ups that the benchmarks time and the render digest checks.
#include "core/state/ParameterIDs.h"
#include "core/PluginProcessor.h"

namespace benchsessions
{
/** Noise in [-0.25, 0.25), made before timing starts: a host hands the input over ready, so
    making it is no part of what a block costs. */
class NoiseInput
{
public:
    explicit NoiseInput (int blockSize, int numBlocks = 64)
        : blocks (2, blockSize * numBlocks), size (blockSize)
    {
        juce::Random random (1);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blocks.getNumSamples(); ++i)
                blocks.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
    }

    /** The next block of noise into the first two channels of `buffer`. */
    void fill (juce::AudioBuffer<float>& buffer) noexcept
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, blocks, ch, next * size, size);
        next = (next + 1) % (blocks.getNumSamples() / size);
    }

private:
    juce::AudioBuffer<float> blocks;
    int size = 0, next = 0;
};

inline void setParameter (CorvanelAudioProcessor& p, const juce::String& id, float plainValue)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

/** Step k plays mode k % 13, so every mode is met. */
inline void setAllModes (CorvanelAudioProcessor& p)
{
    for (int k = 0; k < ParamIDs::numSteps; ++k)
        setParameter (p, ParamIDs::stepMode (k), (float) (k % 13));
}

inline void setUpAllModesWithDeClickAndGlide (CorvanelAudioProcessor& p)
{
    setAllModes (p);
    setParameter (p, ParamIDs::deClick, 5.0f);
    setParameter (p, ParamIDs::glideTime, 20.0f);
}

/** Both filters on with their sequences, so the smoothed cutoffs and resonances move on every
    sample and the filters recompute their coefficients throughout. */
inline void setUpSequencedFilters (CorvanelAudioProcessor& p, int position)
{
    juce::Random random (7);
    setAllModes (p);

    for (const auto* filter : { &ParamIDs::filter1, &ParamIDs::filter2 })
    {
        setParameter (p, filter->enabled, 1.0f);
        setParameter (p, filter->seqEnabled, 1.0f);
        for (int k = 0; k < ParamIDs::numSteps; ++k)
        {
            setParameter (p, filter->stepCutoff (k), random.nextFloat());
            setParameter (p, filter->stepRes (k), random.nextFloat());
        }
    }

    setParameter (p, ParamIDs::filter2Type, 2.0f);
    setParameter (p, ParamIDs::filterPosition, (float) position);
    setParameter (p, ParamIDs::filterSmooth, 20.0f);
}

/** Every other step a Delay step, eight cut stages in the feedback, the filters off. */
inline void setUpDelayFeedbackEightStages (CorvanelAudioProcessor& p)
{
    for (int k = 0; k < ParamIDs::numSteps; ++k)
        setParameter (p, ParamIDs::stepMode (k), k % 2 == 0 ? 11.0f : 0.0f);
    setParameter (p, ParamIDs::delayFeedback, 0.7f);
    setParameter (p, ParamIDs::delaySlope, 7.0f);
    setParameter (p, ParamIDs::delayLowCut, 200.0f);
    setParameter (p, ParamIDs::delayHighCut, 5000.0f);
    setParameter (p, ParamIDs::filter1Enabled, 0.0f);
    setParameter (p, ParamIDs::filter2Enabled, 0.0f);
}

/** The whole engine at once: sequenced filters at the output and the delay with feedback. */
inline void setUpFiltersAndDelay (CorvanelAudioProcessor& p)
{
    setUpSequencedFilters (p, 2);
    setParameter (p, ParamIDs::delayFeedback, 0.7f);
    setParameter (p, ParamIDs::delaySlope, 7.0f);
    setParameter (p, ParamIDs::delayPingPongMode, 1.0f);
    setParameter (p, ParamIDs::deClick, 5.0f);
}
} // namespace benchsessions
