/*
 * Builds the test signals as stateless functions of channel and sample index, and drives a
 * processor through them in host-sized blocks. The harness constructor attaches the fake play
 * head, turns both filters off, sets dry/wet to 1 and prepares the processor. `render` fills a
 * buffer from a signal and hands it to `renderInPlace`, which processes it block by block and
 * moves the play head's position forward.
 */
#include "support/RenderHarness.h"
#include "core/state/ParameterIDs.h"

#include <cmath>

namespace test
{

namespace signals
{
    Fn impulse (int at, float value)
    {
        return [at, value] (int, int i) { return i == at ? value : 0.0f; };
    }

    Fn ramp (float step)
    {
        return [step] (int, int i) { return (float) i * step; };
    }

    Fn dc (float value)
    {
        return [value] (int, int) { return value; };
    }

    Fn sine (double frequency, double sampleRate, float amplitude)
    {
        // The phase comes from the absolute index, so renders that continue with a later
        // `firstIndex` extend the same wave without a jump.
        return [=] (int, int i) { return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate); };
    }

    Fn noise (int seed, float amplitude)
    {
        return [seed, amplitude] (int channel, int i)
        {
            // Stateless hash, so any index can be asked for in any order.
            auto x = (juce::uint32) ((juce::uint32) i * 747796405u + (juce::uint32) channel * 2891336453u + (juce::uint32) seed * 277803737u);
            x ^= x >> 16;
            x *= 0x7feb352du;
            x ^= x >> 15;
            // The low 24 bits divided by 0x800000 give [0, 2), so subtracting 1 gives [-1, 1): 0
            // maps to -1 and 0x800000 maps to 0.
            return amplitude * ((float) (x & 0xffffff) / (float) 0x800000 - 1.0f);
        };
    }

    Fn silence()
    {
        return [] (int, int) { return 0.0f; };
    }
} // namespace signals

RenderHarness::RenderHarness (double rate, int block, int numChannels)
    : sampleRate (rate), blockSize (block), channels (numChannels)
{
    // The play head is attached before `prepare`, so the first block already sees it.
    processor.setPlayHead (&playHead);
    // Filters off by default: their smoothing starts from 0 Hz, which would colour every test.
    set (ParamIDs::filter1Enabled, 0.0f);
    set (ParamIDs::filter2Enabled, 0.0f);
    set (ParamIDs::dryWet, 1.0f);
    prepare();
}

void RenderHarness::set (const juce::String& id, float plainValue)
{
    auto* param = processor.apvts.getParameter (id);
    jassert (param != nullptr);
    // The plain value is normalised through the parameter's own range before it is set.
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

float RenderHarness::get (const juce::String& id) const
{
    auto* param = processor.apvts.getParameter (id);
    return param->convertFrom0to1 (param->getValue());
}

void RenderHarness::setAllSteps (int mode, int lengthIndex)
{
    for (int k = 0; k < 32; ++k)
    {
        set (ParamIDs::stepMode (k), (float) mode);
        set (ParamIDs::stepLength (k), (float) lengthIndex);
    }
}

void RenderHarness::prepare()
{
    // A channel count of 1 gives mono; every other count gives stereo.
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

juce::AudioBuffer<float> RenderHarness::render (const signals::Fn& input, int numSamples, int firstIndex)
{
    // The input is read from `firstIndex` on: `render(sig, 1024, 1024)` reads indices 1024 to
    // 2047.
    juce::AudioBuffer<float> buffer (channels, numSamples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, input (ch, firstIndex + i));

    renderInPlace (buffer);
    return buffer;
}

void RenderHarness::renderInPlace (juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;

    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        // The last block can be shorter: 1200 samples in 512-sample blocks are processed as 512,
        // 512 and 176.
        const auto n = juce::jmin (blockSize, buffer.getNumSamples() - start);
        // This buffer points into the caller's memory, so processing writes the output in place.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        processor.processBlock (block, midi);

        // At 120 bpm and 48000 Hz a quarter is 24000 samples, so a 512-sample block adds about
        // 0.0213 to ppq.
        if (playHead.advance && playHead.playing && playHead.ppq.has_value())
            *playHead.ppq += n / samplesPerQuarter();
    }
}
} // namespace test
