// While the host plays, processBlock must neither allocate nor free heap memory nor wait on a
// lock: either can stall the audio thread for longer than a block lasts. The processor is
// driven directly, as a host's audio thread would, with every step mode, both filters, the
// delay and the reverb switched on; after a few warm-up blocks each block is watched by the
// hooks in realtime/AudioThreadHooks (allocations, frees and blocking locks on this thread).
#include "realtime/AudioThreadHooks.h"
#include "core/state/ParameterIDs.h"
#include "realtime/RealtimeSupport.h"
#include "support/AudioFiles.h"
#include "support/BuildFlavour.h"
#include "support/RenderHarness.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

using test::RenderHarness;
using realtime::describe;
using realtime::numModes;
using realtime::setSteps;
using realtime::switchEverythingOn;

namespace
{
constexpr int warmUpBlocks = 16;

// Keeps a pointer the optimiser must assume is used, so a new/delete pair is not elided.
void* volatile sink = nullptr;

/** A small stereo room: 0.3 s of decaying noise, different on each side. */
juce::File writeImpulseResponse (const TemporaryFolder& folder)
{
    std::vector<std::vector<float>> channels (2, std::vector<float> (14400));
    juce::Random random (5);
    for (auto& channel : channels)
        for (size_t i = 0; i < channel.size(); ++i)
            channel[i] = (random.nextFloat() - 0.5f) * std::exp (-(float) i / 2400.0f);

    const auto file = folder / "Room.wav";
    return test::writeWav (file, channels, 48000.0) ? file : juce::File();
}

/** Plays blocks, unwatched, until the reverb has taken and loaded what was asked of it; the
    loader runs on its own thread, so this polls with a generous deadline. */
::testing::AssertionResult waitForImpulseResponse (RenderHarness& h)
{
    juce::AudioBuffer<float> buffer (h.channels, h.blockSize);
    juce::MidiBuffer midi;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);

    while (std::chrono::steady_clock::now() < deadline)
    {
        buffer.clear();
        h.processor.processBlock (buffer, midi);
        *h.playHead.ppq += h.blockSize / h.samplesPerQuarter();

        if (! h.processor.reverbUnit.irReloadRequested.load() && ! h.processor.reverbUnit.isLoaderBusy())
            return ::testing::AssertionSuccess();

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return ::testing::AssertionFailure() << "the impulse response was not loaded within 30 s";
}

/** A host's view of one playing session: rate, block size, channels and the engine set-up. */
struct Session
{
    const char* name;
    double sampleRate;
    int blockSize;          // what prepareToPlay promises
    int channels;
    int filterPosition;     // 0 Input, 1 Wet Path, 2 Output
    int hostBlockSize = 0;  // what the host then sends, when it differs (0: blockSize)
    bool togglesTransport = false;
};

void PrintTo (const Session& s, std::ostream* os) { *os << s.name; }

class RealtimeSafety : public ::testing::TestWithParam<Session>
{
protected:
    TemporaryFolder folder;
    const juce::File impulseResponse = writeImpulseResponse (folder);

    /** Enough host blocks to pass the whole pattern (one second at 240 bpm on a 1/32 grid); the
        slow sanitizer builds stop a tiny-block session after a few thousand blocks. */
    static int measuredBlocks (const Session& s)
    {
        const auto hostBlock = s.hostBlockSize > 0 ? s.hostBlockSize : s.blockSize;
        const auto wholePattern = juce::jmax (48, (int) std::ceil (s.sampleRate / hostBlock));
        return test::slowSanitizerBuild ? juce::jmin (wholePattern, 4000) : wholePattern;
    }

    /** Plays `blocks` host blocks of input noise; from `watchFrom` on each processBlock call is
        watched. Between blocks, outside the watch, the host moves a few parameters. */
    static audiothread::Report play (RenderHarness& h, const Session& s, int blocks, int watchFrom, int seed)
    {
        const auto hostBlock = s.hostBlockSize > 0 ? s.hostBlockSize : s.blockSize;
        juce::AudioBuffer<float> buffer (s.channels, hostBlock);
        juce::MidiBuffer midi;
        juce::Random random (seed);
        audiothread::Report total;
        auto* dryWet = h.processor.apvts.getParameter (ParamIDs::dryWet);
        auto* cutoff = h.processor.apvts.getParameter (ParamIDs::filter1Cutoff);
        auto* feedback = h.processor.apvts.getParameter (ParamIDs::delayFeedback);

        for (int block = 0; block < blocks; ++block)
        {
            for (int ch = 0; ch < s.channels; ++ch)
                for (int i = 0; i < hostBlock; ++i)
                    buffer.setSample (ch, i, random.nextFloat() - 0.5f);

            // Automation: block-level parameters move at every block.
            dryWet->setValueNotifyingHost (random.nextFloat());
            cutoff->setValueNotifyingHost (random.nextFloat());
            feedback->setValueNotifyingHost (random.nextFloat() * 0.9f);

            if (s.togglesTransport)
                h.playHead.playing = (block / 5) % 2 == 0;

            const auto watched = block >= watchFrom;
            if (watched)
                audiothread::beginWatch();

            h.processor.processBlock (buffer, midi);

            if (watched)
                realtime::add (total, audiothread::endWatch());

            if (h.playHead.playing)
                *h.playHead.ppq += hostBlock / h.samplesPerQuarter();
        }

        return total;
    }
};
} // namespace

//==============================================================================
TEST (RealtimeSafetyHooks, SeeAllocationsFreesAndLocksOnTheWatchedThreadOnly)
{
    // Without this the gate below could pass by seeing nothing.
    ASSERT_TRUE (audiothread::watchesAllocations());

    audiothread::beginWatch();
    sink = new int (1);
    delete static_cast<int*> (sink);
    sink = std::malloc (64);
    std::free (sink);
    juce::HeapBlock<float> heap (256);
    sink = heap.get();
    heap.free();
    const auto seen = audiothread::endWatch();

    EXPECT_GE (seen.allocations, 3);
    EXPECT_GE (seen.frees, 3);
    EXPECT_FALSE (seen.firstOffender.empty());

    juce::SpinLock spin;
    std::mutex mutex;
    juce::CriticalSection section;
    audiothread::beginWatch();
    { const juce::SpinLock::ScopedLockType hold (spin); }
    { const std::lock_guard<std::mutex> hold (mutex); }
    { const juce::ScopedLock hold (section); }
    const auto locked = audiothread::endWatch();

    EXPECT_GE (locked.locks, audiothread::watchesPthreadLocks() ? 3 : 1);
    EXPECT_EQ (locked.allocations, 0);

    // Another thread's allocations are its own business.
    std::atomic<int> stage { 0 };
    std::thread other ([&stage]
    {
        while (stage.load() == 0) {}
        sink = new char[100];
        delete[] static_cast<char*> (sink);
        stage = 2;
    });
    audiothread::beginWatch();
    stage = 1;
    while (stage.load() != 2) {}
    const auto meanwhile = audiothread::endWatch();
    other.join();
    EXPECT_TRUE (meanwhile.clean()) << describe (meanwhile);
}

TEST_P (RealtimeSafety, PlayingBlocksNeitherAllocateNorLockInAnyStepMode)
{
    const auto& s = GetParam();
    RenderHarness h (s.sampleRate, s.blockSize, s.channels);
    switchEverythingOn (h, s.filterPosition);

    ASSERT_TRUE (impulseResponse.existsAsFile());
    h.processor.setIRFile (impulseResponse);
    ASSERT_TRUE (waitForImpulseResponse (h));
    ASSERT_EQ (h.processor.getCurrentIRPath(), impulseResponse);

    // Each mode on every step, then all modes side by side so that steps hand over between modes.
    for (int mode = 0; mode <= numModes; ++mode)
    {
        SCOPED_TRACE (mode < numModes ? "every step in mode " + std::to_string (mode) : std::string ("mixed modes"));

        if (mode < numModes)
            setSteps (h, [mode] (int) { return mode; });
        else
            setSteps (h, realtime::mixedModes);

        const auto report = play (h, s, warmUpBlocks + measuredBlocks (s), warmUpBlocks, mode + 1);
        EXPECT_TRUE (report.clean()) << describe (report);
    }
}

TEST_P (RealtimeSafety, TheImpulseResponseHandOffNeitherAllocatesNorLocksOnTheAudioThread)
{
    // The audio thread takes a request, hands the shape to the loader and later moves the
    // finished response into the convolution: every block of that is watched, warm-up included,
    // for a file chosen on the message thread and for reloads the reverb's own settings cause.
    const auto& s = GetParam();
    RenderHarness h (s.sampleRate, s.blockSize, s.channels);
    switchEverythingOn (h, s.filterPosition);
    setSteps (h, [] (int) { return 12; }); // every step a Reverb step
    ASSERT_TRUE (impulseResponse.existsAsFile());

    const auto playUntilLoaded = [&]
    {
        audiothread::Report total;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        int blocks = 0;

        while (std::chrono::steady_clock::now() < deadline)
        {
            realtime::add (total, play (h, s, 1, 0, blocks++));

            if (blocks > 2 && ! h.processor.reverbUnit.irReloadRequested.load() && ! h.processor.reverbUnit.isLoaderBusy())
                return total;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        ADD_FAILURE() << "the impulse response was not loaded within 30 s";
        return total;
    };

    play (h, s, warmUpBlocks, warmUpBlocks, 1);

    h.processor.setIRFile (impulseResponse);
    const auto chosen = playUntilLoaded();
    EXPECT_TRUE (chosen.clean()) << "a chosen file: " << describe (chosen);

    h.set (ParamIDs::reverbStretch, 1.5f);
    h.set (ParamIDs::reverbReverse, 1.0f);
    const auto reshaped = playUntilLoaded();
    EXPECT_TRUE (reshaped.clean()) << "a reshape by the reverb's settings: " << describe (reshaped);
}

INSTANTIATE_TEST_SUITE_P (
    Sessions, RealtimeSafety,
    ::testing::Values (Session { "Stereo48kFiltersAtOutput", 48000.0, 512, 2, 2 },
                       Session { "Stereo44kFiltersAtInput", 44100.0, 256, 2, 0 },
                       Session { "Mono96kFiltersOnWetPath", 96000.0, 1024, 1, 1 },
                       Session { "HostSendsLongerBlocksThanPromised", 48000.0, 128, 2, 2, 1000 },
                       Session { "SingleSampleBlocks", 44100.0, 1, 2, 1, 0 },
                       Session { "TransportStartsAndStops", 48000.0, 512, 2, 2, 0, true }),
    [] (const ::testing::TestParamInfo<Session>& c) { return std::string (c.param.name); });
