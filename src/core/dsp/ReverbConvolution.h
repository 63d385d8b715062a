#pragma once

#include "core/dsp/PartitionedConvolution.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>

//==============================================================================
/** The reverb's convolution: a stereo response prepared for the processing rate (resampled
    and normalised off the audio thread), convolved with no latency, and replaced with a 50 ms
    cross-fade from the old response to the new one.

    Until a response is loaded it convolves with a single sample of 1.0 recorded at 44.1 kHz
    and taken to the processing rate without normalisation: close to a pass-through.
*/
class ReverbConvolution
{
public:
    /** A response ready to convolve at one rate; built anywhere but on the audio thread. It
        keeps its source so that a new processing rate can rebuild it. */
    struct Response
    {
        juce::AudioBuffer<float> source;
        double sourceRate = 44100.0, rate = 44100.0;
        bool normalise = true;
        int size = 0;
        std::array<std::unique_ptr<PartitionedConvolution>, 2> channels;
    };

    /** Resamples the response to `processingRate` and either normalises it (the loudest
        channel to an energy of 1/64) or scales it by the ratio of the rates; channel 0 convolves
        the left input, channel 1 (or 0 again for a mono response) the right. */
    static std::unique_ptr<Response> prepareResponse (juce::AudioBuffer<float> source, double sourceRate,
                                                      double processingRate, bool normalise);

    ReverbConvolution();
    ~ReverbConvolution();

    /** Message thread, while no block is processed: rebuilds the response for the rate, ends a
        cross-fade and sizes the cross-fade's work buffer. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Clears the convolution's state and ends a cross-fade. */
    void reset() noexcept;

    /** Audio thread: true when no cross-fade is running, so a new response can be installed. */
    bool canInstall() const noexcept { return previous == nullptr; }

    /** Audio thread: makes `next` the response and starts the cross-fade from the old one. */
    void install (std::unique_ptr<Response> next) noexcept;

    /** Audio thread of an offline render only (it frees the old responses here): makes `next`
        the response at once, without a cross-fade. */
    void replaceNow (std::unique_ptr<Response> next);

    /** Audio thread: once the cross-fade is over, offers the old response to `retire`, which
        moves it out of the pointer it is given when it can take it (to free it elsewhere). */
    template <typename Retire>
    void retireFinished (Retire&& retire) noexcept
    {
        if (previous != nullptr && previousFinished)
            retire (previous);

        if (previous == nullptr)
            previousFinished = false;
    }

    /** Audio thread: convolves the first numChannels (1 or 2) channels in place. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    /** True when nothing but zeros can come out until input arrives (no cross-fade running,
        the convolution's state all zeros). */
    bool isQuiet (int numChannels) const noexcept;

    /** While quiet: numSamples of silent input without the work. */
    void skip (int numChannels, int numSamples) noexcept;

    /** Length in samples of the response at the processing rate. */
    int getCurrentIRSize() const noexcept { return current != nullptr ? current->size : 0; }

    double getProcessingRate() const noexcept { return processingRate; }

    /** What the convolution starts with: one sample of 1.0 recorded at initialRate. */
    static juce::AudioBuffer<float> unitImpulse();
    static constexpr double initialRate = 44100.0;

    /** Builds `response` again for another rate when it was made for a different one. */
    static void rebuildFor (std::unique_ptr<Response>& response, double rate);

private:
    void convolve (Response&, float* const* channels, int numChannels, int numSamples) noexcept;

    std::unique_ptr<Response> current, previous;
    bool previousFinished = false;
    juce::LinearSmoothedValue<float> fade;
    juce::AudioBuffer<float> fadeGains, previousOutput;
    double processingRate = 44100.0;
};
