#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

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
    /** The same as readDelayed (channel, 0.0f), with less to decide. */
    float readAtWritePosition (int channel) const noexcept;

    int getNumChannels() const noexcept { return buffer.getNumChannels(); }
    int getLength() const noexcept { return buffer.getNumSamples(); }
    int getWritePosition() const noexcept { return writePosition; }

private:
    juce::AudioBuffer<float> buffer;
    int writePosition = 0;
};

// Inline: the engine writes and reads the history for every sample.
inline void CircularBuffer::write (int channel, float value) noexcept
{
    if (channel < 0 || channel >= buffer.getNumChannels() || buffer.getNumSamples() == 0)
        return;

    buffer.getWritePointer (channel)[writePosition] = value;
}

inline void CircularBuffer::advance() noexcept
{
    const auto length = buffer.getNumSamples();
    writePosition = (length > 0 && writePosition + 1 < length) ? writePosition + 1 : 0;
}

inline float CircularBuffer::readDelayed (int channel, float delaySamples) const noexcept
{
    const auto length = buffer.getNumSamples();

    if (channel < 0 || channel >= buffer.getNumChannels() || length == 0 || ! std::isfinite (delaySamples))
        return 0.0f;

    // The read position is formed in single precision, as the engine's timing expects. One
    // wrap is the plain float step; anything further is wrapped in one bounded computation,
    // so an offset of any size costs the same.
    const auto len = (float) length;
    float r = (float) writePosition - delaySamples;

    if (r < 0.0f && r >= -len)
        r += len;
    else if (r >= len && r < 2.0f * len)
        r -= len;
    else if (r < 0.0f || r >= len)
    {
        auto wrapped = std::fmod ((double) r, (double) length);
        if (wrapped < 0.0)
            wrapped += (double) length;
        r = (float) wrapped;
    }

    if (! (r >= 0.0f && r < len)) // float rounding can land exactly on the length
        r = 0.0f;

    const auto i0 = juce::jmin ((int) r, length - 1);
    const auto i1 = i0 + 1 < length ? i0 + 1 : 0;
    const auto f = r - (float) i0;
    const auto* x = buffer.getReadPointer (channel);
    return x[i0] + f * (x[i1] - x[i0]);
}

inline float CircularBuffer::readAtWritePosition (int channel) const noexcept
{
    const auto length = buffer.getNumSamples();

    // Below 2^24 the write position is exact as a float: the read lands on it with a fraction
    // of zero, and interpolates as readDelayed does.
    if (channel < 0 || channel >= buffer.getNumChannels() || length == 0 || writePosition >= (1 << 24))
        return readDelayed (channel, 0.0f);

    const auto* x = buffer.getReadPointer (channel);
    const auto next = writePosition + 1 < length ? writePosition + 1 : 0;
    return x[writePosition] + 0.0f * (x[next] - x[writePosition]);
}
