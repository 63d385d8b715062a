/*
 * Sizes and clears the ring, and moves its write position forward by any count in one step,
 * wrapping modulo the length.
 */
#include "core/dsp/CircularBuffer.h"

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

void CircularBuffer::advance (int numSamples) noexcept
{
    const auto length = buffer.getNumSamples();
    // The 64-bit sum keeps a large count from overflowing; for example length 10, position 7 and
    // advance 25 give 32 % 10 = 2. An empty ring stays at 0.
    writePosition = length > 0 ? (int) (((juce::int64) writePosition + juce::jmax (0, numSamples)) % length) : 0;
}
