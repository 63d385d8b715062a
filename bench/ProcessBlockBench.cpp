// processBlock throughput at 48 kHz stereo with 512-sample blocks, playing at 120 bpm.
// The counter "realtime" is seconds of audio rendered per second of CPU.
#include "core/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

struct PlayingHead : juce::AudioPlayHead
{
    double ppq = 0.0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (120.0);
        info.setPpqPosition (ppq);
        return info;
    }
};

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
        head.ppq += blockSize / sampleRate * 2.0; // 120 bpm: two quarters a second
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
        setParameter (processor, "StepMode_" + juce::String (k), (float) (k % 13));
    setParameter (processor, "DeClick", 5.0f);
    setParameter (processor, "GlideTime", 20.0f);
    runBlocks (state, processor);
}
} // namespace

BENCHMARK (BM_AllStepsNormal)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_AllModesWithDeClickAndGlide)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
