#pragma once

// A processor prepared as a host would prepare it, playing at a fixed tempo, for the fuzz
// programs to load their input into and render a block with.
#include "core/PluginProcessor.h"
#include "FuzzSupport.h"

#include <cmath>

namespace fuzz
{
struct PlayingHead : juce::AudioPlayHead
{
    double ppq = 0.0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (140.0);
        info.setPpqPosition (ppq);
        return info;
    }
};

class Rig
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 256;

    Rig()
    {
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

            head.ppq += blockSize * 140.0 / (60.0 * sampleRate);
        }
    }

    juce::ScopedJuceInitialiser_GUI juce;
    CorvanelAudioProcessor processor;
    PlayingHead head;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
};
} // namespace fuzz
