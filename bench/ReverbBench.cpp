// What the convolution reverb costs: processBlock with a 3 s and a 15 s stereo impulse response
// (every step a Reverb step, so every sample is sent), the reading and shaping of a response
// that the loader thread does, and the per-block times of processBlock with those responses.
// 48 kHz stereo, 512-sample blocks; "realtime" is seconds of audio rendered per second of CPU.
// BM_ReverbBlockTimes times each block on its own: the counters min_ms, median_ms, p99_ms and
// max_ms (wall clock) are over all blocks of the run (at least 3000); p99_cpu_ms and max_cpu_ms
// are the same for the audio thread's own CPU time per block, which a loaded machine's
// preemption does not inflate; cpu_ms is the process's CPU time per block, every thread
// counted, to set against the median. BM_ConvolutionBlockTimes times the reverb's stereo
// convolution alone in the same way.
#include "BenchSessions.h"
#include "core/PluginProcessor.h"
#include "core/dsp/ReverbConvolution.h"
#include "core/state/ParameterIDs.h"
#include "support/FakePlayHead.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

using PlayingHead = test::FakePlayHead;

/** A decaying noise response of the given length, stereo. */
juce::AudioBuffer<float> makeResponse (double seconds)
{
    const auto n = (int) (seconds * sampleRate);
    juce::AudioBuffer<float> ir (2, n);
    juce::Random random (42);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            ir.setSample (ch, i, (random.nextFloat() * 2.0f - 1.0f) * std::exp (-4.0f * (float) i / (float) n));

    return ir;
}

/** The same response as a 24-bit WAV file in a temporary folder, written once per length. */
juce::File responseFile (double seconds)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("corvanel-bench-ir-" + juce::String (seconds) + "s.wav");

    if (! file.existsAsFile())
    {
        const auto ir = makeResponse (seconds);
        juce::WavAudioFormat wav;
        auto stream = file.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, 24, {}, 0));
        stream.release();
        writer->writeFromAudioSampleBuffer (ir, 0, ir.getNumSamples());
    }

    return file;
}

void setParameter (CorvanelAudioProcessor& p, const juce::String& id, float plainValue)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

void realtimeCounter (benchmark::State& state)
{
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate,
                                                     benchmark::Counter::kIsRate);
}

/** A processor playing at 120 bpm with every step a Reverb step and the response of the given
    length loaded and playing (past the cross-fade from the old one); null when it did not load. */
struct ReverbSession
{
    explicit ReverbSession (double seconds)
    {
        processor.setPlayHead (&head);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        for (int k = 0; k < 32; ++k)
            setParameter (processor, ParamIDs::stepMode (k), 12.0f); // Reverb

        const auto expectedSize = (int) (seconds * sampleRate);
        processor.reverbUnit.requestImpulseResponse (responseFile (seconds));

        for (int tries = 0; tries < 20000 && ! loaded (expectedSize); ++tries)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        ok = loaded (expectedSize);

        for (int i = 0; i < 20; ++i)
            processor.processBlock (buffer, midi); // past the cross-fade from the old response
    }

    bool loaded (int expectedSize)
    {
        return processor.reverbUnit.convolution.getCurrentIRSize() == expectedSize && ! processor.reverbUnit.isLoaderBusy();
    }

    void processOneBlock()
    {
        noise.fill (buffer);
        processor.processBlock (buffer, midi);
        *head.ppq += blockSize / sampleRate * 2.0;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    CorvanelAudioProcessor processor;
    PlayingHead head;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
    benchsessions::NoiseInput noise { blockSize };
    bool ok = false;
};

void BM_ReverbProcessBlock (benchmark::State& state)
{
    ReverbSession session ((double) state.range (0));

    if (! session.ok)
    {
        state.SkipWithError ("impulse response did not load");
        return;
    }

    for (auto _ : state)
        session.processOneBlock();

    realtimeCounter (state);
}

double cpuSeconds (clockid_t clock)
{
    timespec t {};
    clock_gettime (clock, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

/** Times `blocks` calls of processOne, each on its own, and sets the counters: wall clock
    min/median/p99/max, the calling thread's CPU time p99/max, the process's CPU per block. */
template <typename ProcessOne>
void timeEveryBlock (benchmark::State& state, ProcessOne&& processOne)
{
    constexpr int blocks = 4000;
    std::vector<double> times, threadTimes;
    times.reserve (blocks);
    threadTimes.reserve (blocks);
    double cpu = 0.0;

    for (auto _ : state)
    {
        times.clear();
        threadTimes.clear();
        const auto cpuStart = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);

        for (int b = 0; b < blocks; ++b)
        {
            const auto threadStart = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
            const auto start = std::chrono::steady_clock::now();
            processOne();
            times.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
            threadTimes.push_back ((cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - threadStart) * 1000.0);
        }

        cpu = (cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - cpuStart) * 1000.0 / blocks;
    }

    std::sort (times.begin(), times.end());
    std::sort (threadTimes.begin(), threadTimes.end());
    const auto at = [] (const std::vector<double>& sorted, double q)
    {
        return sorted[(size_t) std::min ((double) sorted.size() - 1.0, q * (double) sorted.size())];
    };
    state.counters["blocks"] = (double) times.size();
    state.counters["min_ms"] = times.front();
    state.counters["median_ms"] = at (times, 0.5);
    state.counters["p99_ms"] = at (times, 0.99);
    state.counters["max_ms"] = times.back();
    state.counters["p99_cpu_ms"] = at (threadTimes, 0.99);
    state.counters["max_cpu_ms"] = threadTimes.back();
    state.counters["cpu_ms"] = cpu;
}

/** Every block timed on its own (wall clock around processBlock on this thread). */
void BM_ReverbBlockTimes (benchmark::State& state)
{
    ReverbSession session ((double) state.range (0));

    if (! session.ok)
    {
        state.SkipWithError ("impulse response did not load");
        return;
    }

    timeEveryBlock (state, [&] { session.processOneBlock(); });
}

/** The convolution alone, stereo, with the same response (normalised, at the processing rate):
    what the reverb's own engine costs per block, without the step engine around it. */
void BM_ConvolutionBlockTimes (benchmark::State& state)
{
    ReverbConvolution convolution;
    convolution.prepare (sampleRate, blockSize);
    convolution.replaceNow (ReverbConvolution::prepareResponse (makeResponse ((double) state.range (0)), sampleRate,
                                                                sampleRate, true));
    juce::AudioBuffer<float> buffer (2, blockSize);
    benchsessions::NoiseInput noise (blockSize);

    timeEveryBlock (state, [&]
    {
        noise.fill (buffer);
        convolution.process (buffer.getArrayOfWritePointers(), 2, blockSize);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    });
}

/** The work the loader thread does for one request (and that must stay off the audio thread):
    open, decode and shape a stereo response; range(1) is the stretch in percent. */
void BM_ReadAndShapeResponse (benchmark::State& state)
{
    const auto file = responseFile ((double) state.range (0));
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const ReverbUnit::Shape shape { (float) state.range (1) / 100.0f, 0.5f, 1.0f, true };

    for (auto _ : state)
    {
        juce::AudioBuffer<float> result;
        double rate = 0.0;
        benchmark::DoNotOptimize (ReverbUnit::readAndShape (formats, file, shape, result, rate, nullptr));
    }
}
} // namespace

BENCHMARK (BM_ReverbProcessBlock)->Arg (3)->Arg (15)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ReverbBlockTimes)->Arg (3)->Arg (15)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ConvolutionBlockTimes)->Arg (3)->Arg (15)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReadAndShapeResponse)->Args ({ 3, 100 })->Args ({ 15, 100 })->Args ({ 15, 200 })->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
