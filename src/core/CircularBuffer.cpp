#include "core/CircularBuffer.h"

#include <cmath>

void CircularBuffer::prepare (int numChannels, int numSamples)
{
    numChannels = juce::jmax (0, numChannels);
    numSamples = juce::jmax (0, numSamples);

    if (buffer.getNumChannels() != numChannels || buffer.getNumSamples() != numSamples)
        buffer.setSize (numChannels, numSamples, false, false, false);

    buffer.clear();
    writePosition = 0;
}

void CircularBuffer::clear()
{
    buffer.clear();
    writePosition = 0;
}

void CircularBuffer::write (int channel, float value) noexcept
{
    if (channel < 0 || channel >= buffer.getNumChannels() || buffer.getNumSamples() == 0)
        return;

    buffer.setSample (channel, writePosition, value);
}

void CircularBuffer::advance() noexcept
{
    const auto length = buffer.getNumSamples();
    writePosition = (length > 0 && writePosition + 1 < length) ? writePosition + 1 : 0;
}

void CircularBuffer::advance (int numSamples) noexcept
{
    const auto length = buffer.getNumSamples();
    writePosition = length > 0 ? (int) (((juce::int64) writePosition + juce::jmax (0, numSamples)) % length) : 0;
}

float CircularBuffer::readDelayed (int channel, float delaySamples) const noexcept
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
