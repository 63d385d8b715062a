#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include "core/dsp/CutStages.h"
#include "core/dsp/ReverbConvolution.h"

#include <atomic>
#include <functional>
#include <vector>

//==============================================================================
/** The convolution reverb: an impulse response read from a file and reshaped (stretch,
    reverse, length, decay), then cut filters, stereo width and gain on the wet signal.

    Threads:
    - The audio thread runs the settings check, takes a pending request and processes the
      block. It never touches the file system, never allocates, frees or waits: it hands the
      four shape values to the unit's loader thread and, once the loader has built the
      response, moves it into the convolution; a response that the convolution has finished
      with goes back to the loader to be freed.
    - Writers on the message thread request a file with requestImpulseResponse (path first,
      then the flag). The loader thread copies the path under a lock the audio thread never
      takes, so no string the audio thread could be reading is ever replaced or freed.
    - The loader thread reads and shapes the file and prepares it for the processing rate
      (resampled, normalised, transformed). A newer request supersedes one it is working on.
*/
class ReverbUnit
{
public:
    ReverbUnit();
    ~ReverbUnit();

    /** The reverb parameters of one block, read after the impulse-response check. */
    struct BlockSettings
    {
        float mix = 0.5f, width = 1.0f, lowCut = 20.0f, highCut = 20000.0f, gainDb = 0.0f;
        int stages = 4;
        bool effected = true;
    };

    /** How the impulse response is shaped before it reaches the convolution. */
    struct Shape
    {
        float stretch = 1.0f, decay = 1.0f, length = 1.0f;
        bool reverse = false;
    };

    //==============================================================================
    /** Message thread, while no block is processed: sizes the filter states, prepares and
        clears the convolution. The loaded response and a pending request stay (rebuilt for a
        new sample rate). */
    void prepare (const juce::dsp::ProcessSpec&);

    /** Audio thread, once per playing block before the send pass: hands a finished response
        to the convolution, runs the settings check (a stretch, decay or length change of more
        than 0.01, or a reverse change, requests the file again) and takes a pending request.
        When the host renders offline, the request is served before this returns and the new
        response is installed without a cross-fade (this thread then waits and allocates), so
        a bounce never depends on how fast the machine is. */
    void updateImpulseResponse (const Shape& current, bool offline = false) noexcept;

    /** Audio thread: `wet` receives a copy of `send` (the first numChannels channels and
        numSamples samples), then the convolution, the cut stages, width and gain. While the
        send is silent and nothing is left ringing in the convolution or the cut stages, the
        wet signal is silence and only the convolution's clock moves. */
    void processWet (const juce::AudioBuffer<float>& send, juce::AudioBuffer<float>& wet,
                     int numChannels, int numSamples, const BlockSettings&) noexcept;

    //==============================================================================
    /** Any thread but the audio thread: asks for `file` to be loaded on the next playing
        block (path first, then the flag). */
    void requestImpulseResponse (const juce::File& file);

    /** Any thread but the audio thread: drops the request and the file, and asks for the
        reverb to go back to no response (the convolution's initial single-sample impulse, as
        in a new instance) on the next playing block. A later request wins over it. */
    void clearImpulseResponse();

    /** Any thread but the audio thread: the file last requested, kept after loading. */
    juce::File getCurrentIRPath() const;

    /** Any thread: the length of the response the convolution was last given, in seconds;
        0 while it has none of its own. */
    double getResponseSeconds() const noexcept { return responseSeconds.load (std::memory_order_relaxed); }

    /** True while a taken request is still being read or shaped, or its result (or a clear)
        waits for the next playing block to reach the convolution. */
    bool isLoaderBusy() const noexcept;

    /** True while a built response waits for the next playing block (or for a cross-fade to
        end) to reach the convolution. */
    bool hasResponseReady() const noexcept;

    //==============================================================================
    ReverbConvolution convolution;

    /** Raised when the file is to be read (again) on the next playing block; tests watch it. */
    std::atomic<bool> irReloadRequested { false };

    /** Off only in tests that compare the output with and without the skipping of silence. */
    bool skipSilence = true;

    //==============================================================================
    /** Limits on what an impulse-response file may ask for. Only the first two channels are
        used and at most the first 15 seconds are read. Sample rates outside this range and
        channel counts above maxFileChannels are refused as corrupt (JUCE's WAV reader cannot
        make progress on frames wider than its read buffer). */
    static constexpr double maxSeconds = 15.0;
    static constexpr double minFileSampleRate = 1000.0;
    static constexpr double maxFileSampleRate = 768000.0;
    static constexpr int maxChannels = 2;
    static constexpr unsigned int maxFileChannels = 64;

    /** Reads and shapes a file exactly as the loader does; `abandon` is polled between pieces
        of work and stops it early. Returns false when the file cannot be opened or read or its
        header is refused. */
    static bool readAndShape (juce::AudioFormatManager&, const juce::File&, const Shape&,
                              juce::AudioBuffer<float>& result, double& fileSampleRate,
                              const std::function<bool()>& abandon);

private:
    class Loader;

    /** Written only under requestLock (see requestImpulseResponse); never read by the audio thread. */
    juce::File currentIRPath;
    std::atomic<bool> clearRequested { false };
    std::atomic<double> responseSeconds { 0.0 }; // set by the audio thread when it hands one over

    double sampleRate = 44100.0;

    // The shape last accepted by the settings check; equal to the parameter defaults, so the
    // defaults alone never request a load.
    float lastStretch = 1.0f;
    float lastDecay = 1.0f;
    float lastLength = 1.0f;
    bool lastReverse = false;

    CutStages cutStages;

    static bool isSilent (const juce::AudioBuffer<float>&, int numChannels, int numSamples) noexcept;

    mutable juce::SpinLock requestLock;
    std::unique_ptr<Loader> loader; // last: stopped before anything it uses goes

    JUCE_DECLARE_NON_COPYABLE (ReverbUnit)
};
