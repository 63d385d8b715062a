#pragma once

// A processor prepared as a host would prepare it, playing at a fixed tempo, for the fuzz
// programs to load their input into and render a block with.
#include "core/PluginProcessor.h"
#include "FuzzSupport.h"
#include "support/FakePlayHead.h"

#include <cmath>
#include <vector>

namespace fuzz
{
/** Every parameter's normalised value and the impulse-response name: what a save and a
    restore must bring back exactly. */
struct Snapshot
{
    std::vector<float> values;
    juce::String irFile;

    explicit Snapshot (CorvanelAudioProcessor& processor) : irFile (processor.getIRFileName())
    {
        for (auto* p : processor.getParameters())
            values.push_back (p->getValue());
    }
};

class Rig
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 256;

    Rig()
    {
        head.bpm = 140.0;
        processor.setPlayHead (&head);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    /** Plays `blocks` blocks of a fixed noise from the start of the pattern; any non-finite
        output sample is a finding. */
    void renderAndCheck (int blocks)
    {
        head.ppq = 0.0;
        juce::Random random (1);

        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, random.nextFloat() - 0.5f);

            processor.processBlock (buffer, midi);

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        fail ("non-finite output after loading the input");

            *head.ppq += blockSize * 140.0 / (60.0 * sampleRate);
        }
    }

    juce::ScopedJuceInitialiser_GUI juce;
    CorvanelAudioProcessor processor;
    test::FakePlayHead head;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
};
} // namespace fuzz
