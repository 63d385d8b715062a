// processBlock throughput at 48 kHz stereo with 512-sample blocks, playing at 120 bpm.
// The counter "realtime" is seconds of audio rendered per second of CPU.
#include "BenchSessions.h"
#include "support/FakePlayHead.h"

#include <benchmark/benchmark.h>

namespace
{
// The sample rate and block size both feed the transport advance and the realtime counter, so a
// change to either is picked up by both.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

using PlayingHead = test::FakePlayHead;

using namespace benchsessions;

// Prepares the processor as a host would, with rate and block size set and the play head attached
// before prepareToPlay, then times one processBlock per benchmark iteration. The play head is a
// local, so it must outlive the loop while the processor holds its address.
void runBlocks (benchmark::State& state, CorvanelAudioProcessor& processor)
{
    juce::ScopedJuceInitialiser_GUI juce;
    PlayingHead head;
    processor.setPlayHead (&head);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // Built before the timed loop. It replays 64 precomputed blocks in turn, so making the noise
    // is not counted.
    NoiseInput noise (blockSize);

    for (auto _ : state)
    {
        noise.fill (buffer);
        processor.processBlock (buffer, midi);
        *head.ppq += blockSize / sampleRate * 2.0; // 120 bpm: two quarters a second
        // Keeps the rendered output observable, so the compiler cannot drop the processing as dead
        // work.
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    // Reports audio seconds rendered as a rate. For example, 1000 iterations are 1000 × 512 /
    // 48000 ≈ 10.67 s of audio, divided by the measured time.
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate,
                                                     benchmark::Counter::kIsRate);
}

// The baseline: a freshly constructed processor with every parameter at its default.
void BM_AllStepsNormal (benchmark::State& state)
{
    CorvanelAudioProcessor processor;
    runBlocks (state, processor);
}

void BM_AllModesWithDeClickAndGlide (benchmark::State& state)
{
    CorvanelAudioProcessor processor;
    setUpAllModesWithDeClickAndGlide (processor);
    runBlocks (state, processor);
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
    setUpDelayFeedbackEightStages (processor);
    runBlocks (state, processor);
}

void BM_FiltersAndDelay (benchmark::State& state)
{
    CorvanelAudioProcessor processor;
    setUpFiltersAndDelay (processor);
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
