#pragma once

// A processor prepared as a host would prepare it, playing at a fixed tempo, for the fuzz
// programs to load their input into and render a block with.
#include "core/PluginProcessor.h"
#include "FuzzSupport.h"
#include "support/FakePlayHead.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace fuzz
{
/** Every parameter's normalised value and the impulse-response name: what a save and a
    restore must bring back. */
struct Snapshot
{
    std::vector<float> values;
    juce::String irFile;

    explicit Snapshot (CorvanelAudioProcessor& processor) : irFile (processor.getIRFileName())
    {
        for (auto* p : processor.getParameters())
            values.push_back (p->getValue());
    }

    /** The first parameter whose value `other` does not bring back, or -1. A stored value comes
        back through the parameter's normalised mapping, which for a skewed range may land one
        float step away; a step of a stepped parameter is at least 1/31, far above the limit. */
    int firstDifference (const Snapshot& other) const
    {
        constexpr float limit = 1.0e-6f;

        for (size_t i = 0; i < values.size(); ++i)
            if (! (std::abs (values[i] - other.values[i]) <= limit))
                return (int) i;

        return -1;
    }

    /** Reports the parameter that did not come back and stops the run. */
    void expectRestoredBy (const Snapshot& other, CorvanelAudioProcessor& processor, const char* finding) const
    {
        if (const auto i = firstDifference (other); i >= 0)
        {
            std::fprintf (stderr, "%s: %.9g before, %.9g after\n",
                          processor.getParameters()[i]->getName (100).toRawUTF8(),
                          (double) values[(size_t) i], (double) other.values[(size_t) i]);
            fail (finding);
        }

        if (irFile != other.irFile)
            fail (finding);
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
