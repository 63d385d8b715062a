#pragma once

// A small rendering rig: a processor driven by a fake play head and known input signals, so
// tests can assert on the samples that come out.
#include "core/PluginProcessor.h"
#include "support/FakePlayHead.h"

#include <functional>
#include <optional>

namespace test
{

/** Known input signals, one value per sample index. */
namespace signals
{
    using Fn = std::function<float (int channel, int index)>;
    Fn impulse (int at, float value = 1.0f);
    Fn ramp (float step = 1.0f / 1048576.0f); // index * step, distinct per sample
    Fn dc (float value);
    Fn sine (double frequency, double sampleRate, float amplitude = 0.5f);
    Fn noise (int seed, float amplitude = 0.5f);
    Fn silence();
} // namespace signals

class RenderHarness
{
public:
    explicit RenderHarness (double sampleRate = 48000.0, int blockSize = 512, int channels = 2);

    CorvanelAudioProcessor processor;
    FakePlayHead playHead;
    double sampleRate;
    int blockSize;
    int channels;

    /** Sets a parameter by ID to a plain (not normalised) value, as the host would. */
    void set (const juce::String& id, float plainValue);
    float get (const juce::String& id) const;

    /** Sets every step's mode (and optionally length) at once. */
    void setAllSteps (int mode, int lengthIndex = 1);

    /** (Re)prepares the processor, e.g. after a change of sample rate or channels. */
    void prepare();

    /** Renders numSamples of the input through the processor in host blocks; the input's index
        counts from `firstIndex`, so successive calls continue the signal. */
    juce::AudioBuffer<float> render (const signals::Fn& input, int numSamples, int firstIndex = 0);

    /** Renders a prepared buffer in place, in host blocks of the harness's size. */
    void renderInPlace (juce::AudioBuffer<float>& buffer);

    /** Samples per quarter note at the play head's tempo. */
    double samplesPerQuarter() const { return 60.0 / playHead.bpm.value_or (120.0) * sampleRate; }
};
} // namespace test
