/*
 * Prepares stereo impulse responses at the processing rate and convolves audio with them,
 * cross-fading when one response replaces another. prepareResponse limits the source to two
 * channels, resamples it, then either normalises it or scales it by the rate ratio, and builds one
 * PartitionedConvolution per output channel. It keeps the source so that rebuildFor can redo this
 * work at another rate. install moves current to previous and starts a ramp from 1 to 0, and
 * process mixes both outputs sample by sample until the ramp ends. Afterwards the old response
 * stays in previous, marked finished, and install refuses new responses until it has been taken
 * out.
 */
#include "core/dsp/ReverbConvolution.h"

#include <cmath>
#include <numeric>

namespace
{
/** The response taken to another rate by JUCE's resampling source reading it from memory, as
    long as the source is long divided by the ratio (rounded, at least one sample). */
juce::AudioBuffer<float> resample (const juce::AudioBuffer<float>& buffer, double sourceRate, double targetRate)
{
    if (sourceRate == targetRate)
        return buffer;

    // This is the number of source samples read per output sample. For example, 48000 to 44100
    // gives about 1.0884, so a 48000-sample response becomes 44100 samples.
    const auto factorReading = sourceRate / targetRate;
    // MemoryAudioSource needs a non-const buffer, so it reads a local copy instead of the const
    // argument.
    juce::AudioBuffer<float> original (buffer);
    juce::MemoryAudioSource memorySource (original, false);
    juce::ResamplingAudioSource resampler (&memorySource, false, buffer.getNumChannels());

    const auto finalSize = juce::roundToInt (juce::jmax (1.0, buffer.getNumSamples() / factorReading));
    resampler.setResamplingRatio (factorReading);
    resampler.prepareToPlay (finalSize, sourceRate);

    juce::AudioBuffer<float> result (buffer.getNumChannels(), finalSize);
    // prepareToPlay was given finalSize as the block size, so this single call fills the whole
    // result.
    resampler.getNextAudioBlock ({ &result, 0, result.getNumSamples() });
    return result;
}

/** Scales every channel so that the channel with the most energy has an energy of 1/64
    (0.125 squared); a response with almost none is left as it is. */
void normalise (juce::AudioBuffer<float>& buffer)
{
    const auto numSamples = buffer.getNumSamples();
    float loudest = 0.0f;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* x = buffer.getReadPointer (ch);
        // A channel's energy is its sum of squares; loudest keeps the largest one.
        loudest = juce::jmax (loudest, std::accumulate (x, x + numSamples, 0.0f,
                                                        [] (float sum, float s) { return sum + s * s; }));
    }

    // For example, a loudest energy of 4 gives a factor of 0.125 / 2 = 0.0625, and 4 × 0.0625² =
    // 1/64. The threshold keeps a near-silent response from being blown up by a tiny divisor.
    const auto factor = loudest < 1.0e-8f ? 1.0f : 0.125f / std::sqrt (loudest);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch), factor, numSamples);
}

// This is the ramp length handed to fade.reset in prepare; at 48 kHz it is 2400 samples.
constexpr double crossFadeSeconds = 0.05;
} // namespace

//==============================================================================
juce::AudioBuffer<float> ReverbConvolution::unitImpulse()
{
    juce::AudioBuffer<float> impulse (1, 1);
    impulse.setSample (0, 0, 1.0f);
    return impulse;
}

// The source is taken by value, so it can be trimmed, replaced and finally stored in the response
// without touching the caller's buffer.
std::unique_ptr<ReverbConvolution::Response> ReverbConvolution::prepareResponse (juce::AudioBuffer<float> source,
                                                                                 double sourceRate,
                                                                                 double processingRate,
                                                                                 bool shouldNormalise)
{
    // At most two channels; nothing at all becomes a single 1.0.
    if (source.getNumChannels() > 2)
        source.setSize (2, source.getNumSamples(), true);

    if (source.getNumChannels() == 0 || source.getNumSamples() == 0)
        source = unitImpulse();

    auto response = std::make_unique<Response>();
    auto atRate = resample (source, sourceRate, processingRate);

    // Without normalisation the samples are scaled by sourceRate / processingRate. For example,
    // the unit impulse recorded at 44100 and played at 88200 is scaled by 0.5.
    if (shouldNormalise)
        normalise (atRate);
    else
        atRate.applyGain ((float) (sourceRate / processingRate));

    // A mono response feeds both convolvers from channel 0, because jmin clamps the channel index
    // to the last channel present.
    for (int ch = 0; ch < 2; ++ch)
        response->channels[(size_t) ch] = std::make_unique<PartitionedConvolution> (
            atRate.getReadPointer (juce::jmin (ch, atRate.getNumChannels() - 1)), atRate.getNumSamples(), ch == 1);

    response->source = std::move (source);
    response->sourceRate = sourceRate;
    response->rate = processingRate;
    response->normalise = shouldNormalise;
    // The size is the length after resampling, not the source's length.
    response->size = atRate.getNumSamples();
    return response;
}

void ReverbConvolution::rebuildFor (std::unique_ptr<Response>& response, double rate)
{
    // A null response is left as it is, and a response already at this rate is not rebuilt.
    if (response != nullptr && response->rate != rate)
        response = prepareResponse (response->source, response->sourceRate, rate, response->normalise);
}

//==============================================================================
ReverbConvolution::ReverbConvolution()
    : current (prepareResponse (unitImpulse(), initialRate, initialRate, false))
{
    fade.setCurrentAndTargetValue (1.0f);
}

ReverbConvolution::~ReverbConvolution() = default;

void ReverbConvolution::prepare (double sampleRate, int maximumBlockSize)
{
    processingRate = sampleRate;
    rebuildFor (current, sampleRate);
    // The old response is freed here, since prepare runs while no block is processed.
    previous.reset();
    previousFinished = false;

    fade.reset (sampleRate, crossFadeSeconds);
    // process splits a cross-fade into pieces no longer than these buffers.
    fadeGains.setSize (1, juce::jmax (1, maximumBlockSize));
    previousOutput.setSize (2, juce::jmax (1, maximumBlockSize));
    reset();
}

void ReverbConvolution::reset() noexcept
{
    fade.setCurrentAndTargetValue (1.0f);

    for (auto& channel : current->channels)
        channel->reset();

    // A cross-fade that reset cuts short leaves its old response finished, to be freed elsewhere.
    if (previous != nullptr)
        previousFinished = true;
}

void ReverbConvolution::install (std::unique_ptr<Response> next) noexcept
{
    // No response is installed while an old one is still held in previous, whether it is fading or
    // already finished.
    if (next == nullptr || previous != nullptr)
        return;

    previous = std::move (current);
    current = std::move (next);
    previousFinished = false;
    // The ramp restarts from 1, so the old response begins at full weight.
    fade.setCurrentAndTargetValue (1.0f);
    fade.setTargetValue (0.0f);
    previousFinished = ! fade.isSmoothing(); // a ramp of no samples: the new response at once
}

void ReverbConvolution::replaceNow (std::unique_ptr<Response> next)
{
    if (next == nullptr)
        return;

    previous.reset();
    previousFinished = false;
    current = std::move (next);
    fade.setCurrentAndTargetValue (1.0f);
}

bool ReverbConvolution::isQuiet (int numChannels) const noexcept
{
    // An unfinished cross-fade may still be producing sound from the old response.
    if (previous != nullptr && ! previousFinished)
        return false;

    for (int ch = 0; ch < juce::jmin (2, numChannels); ++ch)
        if (! current->channels[(size_t) ch]->isQuiet())
            return false;

    return true;
}

void ReverbConvolution::skip (int numChannels, int numSamples) noexcept
{
    for (int ch = 0; ch < juce::jmin (2, numChannels); ++ch)
        current->channels[(size_t) ch]->skip (numSamples);
}

void ReverbConvolution::convolve (Response& response, float* const* channels, int numChannels, int numSamples) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
        response.channels[(size_t) ch]->process (channels[ch], channels[ch], numSamples);
}

void ReverbConvolution::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    numChannels = juce::jmin (2, numChannels);

    // Without a running cross-fade, only the current response is convolved, in place.
    if (previous == nullptr || previousFinished || ! fade.isSmoothing())
    {
        convolve (*current, channels, numChannels, numSamples);
        return;
    }

    // Cross-fade: the old response's output falls from 1 to 0 along the ramp while the new
    // one's rises, sample by sample, in pieces that fit the work buffers.
    for (int start = 0; start < numSamples;)
    {
        // For example, a 512-sample block with 256-sample work buffers is handled in two pieces.
        const auto count = juce::jmin (numSamples - start, fadeGains.getNumSamples());
        auto* gains = fadeGains.getWritePointer (0);

        for (int i = 0; i < count; ++i)
            gains[i] = fade.getNextValue();

        float* old[2] = {};
        float* now[2] = {};

        for (int ch = 0; ch < numChannels; ++ch)
        {
            old[ch] = previousOutput.getWritePointer (ch);
            now[ch] = channels[ch] + start;
            // The old response convolves a copy of the input in previousOutput, while the new one
            // convolves the caller's samples in place.
            juce::FloatVectorOperations::copy (old[ch], now[ch], count);
        }

        convolve (*previous, old, numChannels, count);

        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::multiply (old[ch], gains, count);

        // The gains become 1 − g, the new response's weight. At g = 0.3 the output is 0.3 × old +
        // 0.7 × new.
        juce::FloatVectorOperations::multiply (gains, -1.0f, count);
        juce::FloatVectorOperations::add (gains, 1.0f, count);

        convolve (*current, now, numChannels, count);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            juce::FloatVectorOperations::multiply (now[ch], gains, count);
            juce::FloatVectorOperations::add (now[ch], old[ch], count);
        }

        start += count;

        // The ramp reached 0 inside this piece.
        if (! fade.isSmoothing())
        {
            previousFinished = true;

            // The rest of the block after the ramp: the new response alone.
            float* rest[2] = {};
            for (int ch = 0; ch < numChannels; ++ch)
                rest[ch] = channels[ch] + start;

            // The remaining length may be zero when the ramp ends exactly at the end of the block.
            convolve (*current, rest, numChannels, numSamples - start);
            return;
        }
    }
}
