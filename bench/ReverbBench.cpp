// What the convolution reverb costs: processBlock with a 3 s and a 15 s stereo impulse response
// (every step a Reverb step, so every sample is sent), next to juce::dsp::Convolution alone with
// the same responses, and the reading and shaping of a response that the loader thread does.
// 48 kHz stereo, 512-sample blocks; "realtime" is seconds of audio rendered per second of CPU.
#include "core/PluginProcessor.h"
#include "core/ParameterIDs.h"
#include "support/FakePlayHead.h"

#include <benchmark/benchmark.h>

#include <thread>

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

void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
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

void BM_ReverbProcessBlock (benchmark::State& state)
{
    const auto seconds = (double) state.range (0);
    CorvanelAudioProcessor processor;
    PlayingHead head;
    processor.setPlayHead (&head);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    for (int k = 0; k < 32; ++k)
        setParameter (processor, ParamIDs::stepMode (k), 12.0f); // Reverb

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (1);

    // Load the response and let the convolution switch to it before timing.
    const auto expectedSize = (int) (seconds * sampleRate);
    processor.reverbUnit.requestImpulseResponse (responseFile (seconds));

    for (int tries = 0; tries < 20000 && processor.reverbUnit.convolution.getCurrentIRSize() != expectedSize; ++tries)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    if (processor.reverbUnit.convolution.getCurrentIRSize() != expectedSize)
    {
        state.SkipWithError ("impulse response did not load");
        return;
    }

    for (int i = 0; i < 20; ++i)
        processor.processBlock (buffer, midi); // past the cross-fade from the old response

    for (auto _ : state)
    {
        fillNoise (buffer, random);
        processor.processBlock (buffer, midi);
        *head.ppq += blockSize / sampleRate * 2.0;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    realtimeCounter (state);
}

void BM_ConvolutionAlone (benchmark::State& state)
{
    const auto seconds = (double) state.range (0);
    juce::dsp::Convolution convolution { juce::dsp::Convolution::NonUniform { 512 } };
    convolution.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::dsp::AudioBlock<float> block (buffer);
    juce::Random random (1);

    const auto expectedSize = (int) (seconds * sampleRate);
    convolution.loadImpulseResponse (makeResponse (seconds), sampleRate, juce::dsp::Convolution::Stereo::yes,
                                     juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::yes);

    for (int tries = 0; tries < 20000 && convolution.getCurrentIRSize() != expectedSize; ++tries)
    {
        convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    for (int i = 0; i < 20; ++i)
        convolution.process (juce::dsp::ProcessContextReplacing<float> (block));

    for (auto _ : state)
    {
        fillNoise (buffer, random);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    realtimeCounter (state);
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
BENCHMARK (BM_ConvolutionAlone)->Arg (3)->Arg (15)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ReadAndShapeResponse)->Args ({ 3, 100 })->Args ({ 15, 100 })->Args ({ 15, 200 })->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
