// processBlock throughput at 48 kHz stereo with 512-sample blocks, playing at 120 bpm.
// The counter "realtime" is seconds of audio rendered per second of CPU.
#include "core/PluginProcessor.h"
#include "core/ParameterIDs.h"
#include "support/FakePlayHead.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

using PlayingHead = test::FakePlayHead;

void setParameter (CorvanelAudioProcessor& p, const juce::String& id, float plainValue)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

void runBlocks (benchmark::State& state, CorvanelAudioProcessor& processor)
{
    juce::ScopedJuceInitialiser_GUI juce;
    PlayingHead head;
    processor.setPlayHead (&head);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (1);

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);

        processor.processBlock (buffer, midi);
        *head.ppq += blockSize / sampleRate * 2.0; // 120 bpm: two quarters a second
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate,
                                                     benchmark::Counter::kIsRate);
}

void BM_AllStepsNormal (benchmark::State& state)
{
    CorvanelAudioProcessor processor;
    runBlocks (state, processor);
}

void BM_AllModesWithDeClickAndGlide (benchmark::State& state)
{
    CorvanelAudioProcessor processor;
    for (int k = 0; k < 32; ++k)
        setParameter (processor, ParamIDs::stepMode (k), (float) (k % 13));
    setParameter (processor, ParamIDs::deClick, 5.0f);
    setParameter (processor, ParamIDs::glideTime, 20.0f);
    runBlocks (state, processor);
}

// Both filters on with their sequences, so the smoothed cutoffs and resonances move on every
// sample and the filters recompute their coefficients throughout.
void setUpSequencedFilters (CorvanelAudioProcessor& processor, int position)
{
    juce::Random random (7);
    for (int k = 0; k < 32; ++k)
        setParameter (processor, ParamIDs::stepMode (k), (float) (k % 13));

    for (auto filter : { juce::String ("Filter1"), juce::String ("Filter2") })
    {
        setParameter (processor, filter + "Enabled", 1.0f);
        setParameter (processor, filter + "SeqEnabled", 1.0f);
        for (int k = 0; k < 32; ++k)
        {
            setParameter (processor, filter + "StepCutoff_" + juce::String (k), random.nextFloat());
            setParameter (processor, filter + "StepRes_" + juce::String (k), random.nextFloat());
        }
    }

    setParameter (processor, ParamIDs::filter2Type, 2.0f);
    setParameter (processor, ParamIDs::filterPosition, (float) position);
    setParameter (processor, ParamIDs::filterSmooth, 20.0f);
}

void BM_FiltersSequencedAtOutput (benchmark::State& state)
{
    CorvanelAudioProcessor processor;
    setUpSequencedFilters (processor, 2);
    runBlocks (state, processor);
}

void BM_FiltersSequencedAtInput (benchmark::State& state)
{
    CorvanelAudioProcessor processor;
    setUpSequencedFilters (processor, 0);
    runBlocks (state, processor);
}

void BM_DelayFeedbackEightStages (benchmark::State& state)
{
    CorvanelAudioProcessor processor;
    for (int k = 0; k < 32; ++k)
        setParameter (processor, ParamIDs::stepMode (k), k % 2 == 0 ? 11.0f : 0.0f);
    setParameter (processor, ParamIDs::delayFeedback, 0.7f);
    setParameter (processor, ParamIDs::delaySlope, 7.0f);
    setParameter (processor, ParamIDs::delayLowCut, 200.0f);
    setParameter (processor, ParamIDs::delayHighCut, 5000.0f);
    setParameter (processor, ParamIDs::filter1Enabled, 0.0f);
    setParameter (processor, ParamIDs::filter2Enabled, 0.0f);
    runBlocks (state, processor);
}

// The whole engine at once: sequenced filters at the output and the delay with feedback.
void BM_FiltersAndDelay (benchmark::State& state)
{
    CorvanelAudioProcessor processor;
    setUpSequencedFilters (processor, 2);
    setParameter (processor, ParamIDs::delayFeedback, 0.7f);
    setParameter (processor, ParamIDs::delaySlope, 7.0f);
    setParameter (processor, ParamIDs::delayPingPongMode, 1.0f);
    setParameter (processor, ParamIDs::deClick, 5.0f);
    runBlocks (state, processor);
}
} // namespace

BENCHMARK (BM_AllStepsNormal)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_AllModesWithDeClickAndGlide)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FiltersSequencedAtOutput)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FiltersSequencedAtInput)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DelayFeedbackEightStages)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FiltersAndDelay)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
