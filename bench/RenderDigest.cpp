// Prints a digest of the audio that each benchmark session renders, so a change that must not
// alter the sound can be checked for bit-identical output: run it before and after and compare.
// Usage: corvanel_render_digest [seconds]   (default 6 s per session)
#include "BenchSessions.h"
#include "support/FakePlayHead.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

namespace
{
using namespace benchsessions;
constexpr double sampleRate = 48000.0;

/** A decaying noise response, written once as a 24-bit WAV file. */
juce::File responseFile()
{
    // The file is kept between runs and reused if present. Its 1.5 s length must match the size
    // that the reverb session in render waits for.
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("corvanel-digest-ir.wav");

    if (! file.existsAsFile())
    {
        // This gives 72000 samples per channel, and the envelope falls from 1 to e^-4, about
        // 0.018, at the end.
        const auto n = (int) (1.5 * sampleRate);
        juce::AudioBuffer<float> ir (2, n);
        juce::Random random (42);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                ir.setSample (ch, i, (random.nextFloat() * 2.0f - 1.0f) * std::exp (-4.0f * (float) i / (float) n));

        juce::WavAudioFormat wav;
        auto stream = file.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, 24, {}, 0));
        // The writer created from the stream takes ownership of it, so the unique_ptr lets go to
        // avoid a double delete. Deleting the writer at scope end closes the file.
        stream.release();
        writer->writeFromAudioSampleBuffer (ir, 0, n);
    }

    return file;
}

// blockSize may exceed preparedSize: FiltersAndDelayLongBlocks hands 1300-sample blocks to a
// processor prepared for 512.
struct Session
{
    const char* name;
    int blockSize;     // host block size
    int preparedSize;  // size promised to prepareToPlay
    std::function<void (CorvanelAudioProcessor&)> setUp;
    // Called with the block index before each block's input is generated. When null, the
    // parameters stay as setUp left them.
    std::function<void (CorvanelAudioProcessor&, int block)> automate = nullptr;
    bool reverb = false;
};

// One FNV-1a pass over the bytes, chained by passing the previous hash in as h. The starting value
// is set in render.
std::uint64_t fnv (std::uint64_t h, const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    for (size_t i = 0; i < size; ++i)
        h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

std::uint64_t render (const Session& session, double seconds)
{
    CorvanelAudioProcessor processor;
    test::FakePlayHead head;
    processor.setPlayHead (&head);
    // setUp runs before prepareToPlay, so the parameters are already in place when the processor
    // prepares.
    session.setUp (processor);
    processor.setRateAndBufferSizeDetails (sampleRate, session.preparedSize);
    processor.prepareToPlay (sampleRate, session.preparedSize);

    juce::AudioBuffer<float> buffer (2, session.blockSize);
    juce::MidiBuffer midi;

    if (session.reverb)
    {
        // Load the response with the transport stopped, then give the convolution a fresh start
        // so the render does not depend on when the loader finished.
        head.playing = false;
        processor.reverbUnit.requestImpulseResponse (responseFile());
        head.playing = true;
        // Loaded means the convolution holds the whole 72000-sample response and the loader thread
        // has gone idle.
        const auto loaded = [&] { return processor.reverbUnit.convolution.getCurrentIRSize() == (int) (1.5 * sampleRate) && ! processor.reverbUnit.isLoaderBusy(); };
        // Blocks keep being processed while waiting, about one per millisecond for up to 20000
        // tries, and then 40 more.
        for (int tries = 0; tries < 20000 && ! loaded(); ++tries)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        for (int i = 0; i < 40; ++i)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        if (! loaded())
            std::fprintf (stderr, "%s: the response did not load\n", session.name);
        // Preparing again and rewinding the transport gives the render the same starting point,
        // however long loading took.
        processor.prepareToPlay (sampleRate, session.preparedSize);
        *head.ppq = 0.0;
    }

    // Seeded afresh for each session, so the input noise is identical in every session and on
    // every run.
    juce::Random random (1);
    std::uint64_t h = 1469598103934665603ull;
    // Only whole blocks are rendered: 6 s at 512 gives 562 blocks (562.5 truncated), and at 1300
    // it gives 221.
    const auto blocks = (int) (seconds * sampleRate / session.blockSize);

    for (int n = 0; n < blocks; ++n)
    {
        if (session.automate)
            session.automate (processor, n);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < session.blockSize; ++i)
                buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);

        processor.processBlock (buffer, midi);
        *head.ppq += session.blockSize / sampleRate * 2.0;

        // The raw float bits are hashed, so a change in any output bit changes the digest.
        for (int ch = 0; ch < 2; ++ch)
            h = fnv (h, buffer.getReadPointer (ch), sizeof (float) * (size_t) session.blockSize);
    }

    return h;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto seconds = argc > 1 ? std::atof (argv[1]) : 6.0;

    const auto allModes = setUpAllModesWithDeClickAndGlide;
    const auto filtersAndDelay = setUpFiltersAndDelay;
    const auto delaySetUp = setUpDelayFeedbackEightStages;

    const Session sessions[] = {
        { "AllStepsNormal", 512, 512, [] (CorvanelAudioProcessor&) {} },
        { "AllModesWithDeClickAndGlide", 512, 512, allModes },
        { "FiltersSequencedAtOutput", 512, 512, [] (CorvanelAudioProcessor& p) { setUpSequencedFilters (p, 2); } },
        { "FiltersSequencedAtWetPath", 512, 512, [] (CorvanelAudioProcessor& p) { setUpSequencedFilters (p, 1); } },
        { "FiltersSequencedAtInput", 512, 512, [] (CorvanelAudioProcessor& p) { setUpSequencedFilters (p, 0); } },
        { "DelayFeedbackEightStages", 512, 512, delaySetUp },
        { "FiltersAndDelay", 512, 512, filtersAndDelay },
        { "FiltersAndDelayLongBlocks", 1300, 512, filtersAndDelay },
        { "AutomatedSteps", 256, 256, allModes,
          [] (CorvanelAudioProcessor& p, int block)
          {
              // k walks the 32 steps. For example, block 40 gives k = 8 and mode (1 + 8) % 13 = 9,
              // sets the length of step 24 to 0, and sets the stutter division of step 24 to 10.
              const auto k = block % 32;
              setParameter (p, ParamIDs::stepMode (k), (float) ((block / 32 + k) % 13));
              setParameter (p, ParamIDs::stepLength ((k * 7) % 32), (float) (block % 5));
              setParameter (p, ParamIDs::stutterDiv ((k * 3) % 32), (float) (block % 15));
              setParameter (p, ParamIDs::filter1Enabled, 1.0f);
              // The first filter's sequence toggles every 16 blocks.
              setParameter (p, ParamIDs::filter1SeqEnabled, (block / 16) % 2 == 0 ? 1.0f : 0.0f);
              setParameter (p, ParamIDs::filter1StepCutoff (k), (float) ((block * 37) % 100) / 100.0f);
              setParameter (p, ParamIDs::delaySlope, (float) (block % 8));
              setParameter (p, ParamIDs::gridSize, (float) ((block / 64) % 16));
          } },
        { "Reverb", 512, 512,
          [] (CorvanelAudioProcessor& p)
          {
              // Steps 0, 3, 6 and so on play mode 12; the rest play k % 13, which also gives 12 at
              // step 12.
              for (int k = 0; k < 32; ++k)
                  setParameter (p, ParamIDs::stepMode (k), k % 3 == 0 ? 12.0f : (float) (k % 13));
              setParameter (p, ParamIDs::reverbSlope, 5.0f);
              setParameter (p, ParamIDs::reverbLowCut, 150.0f);
              setParameter (p, ParamIDs::reverbHighCut, 8000.0f);
          },
          nullptr, true },
    };

    // Each line is the session name padded to 30 columns, followed by the 64-bit digest as 16 hex
    // digits.
    for (const auto& s : sessions)
        std::printf ("%-30s %016llx\n", s.name, (unsigned long long) render (s, seconds));

    return 0;
}
