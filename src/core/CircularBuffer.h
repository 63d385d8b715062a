#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A multichannel ring of float samples with one write position, read back at a
    fractional distance behind it with linear interpolation. Used for the input
    history and for the delay line; audio-thread calls allocate nothing.
*/
class CircularBuffer
{
public:
    void prepare (int numChannels, int numSamples);
    void clear();

    void write (int channel, float value) noexcept;
    void advance() noexcept;
    /** The same as numSamples calls of advance(). */
    void advance (int numSamples) noexcept;
    float readDelayed (int channel, float delaySamples) const noexcept;

    int getNumChannels() const noexcept { return buffer.getNumChannels(); }
    int getLength() const noexcept { return buffer.getNumSamples(); }
    int getWritePosition() const noexcept { return writePosition; }

private:
    juce::AudioBuffer<float> buffer;
    int writePosition = 0;
};
