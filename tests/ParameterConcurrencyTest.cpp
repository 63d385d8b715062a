// Hosts move parameters, save and restore the state and the randomizer rolls new values on the
// message thread while the audio thread is inside processBlock. These tests race the two
// threads; their real verdict comes from the ThreadSanitizer build, which runs every test suite
// with "Concurrency" in its name. Here they also check that the audio stays finite throughout.
#include "core/state/Randomizer.h"
#include "core/state/ParameterIDs.h"
#include "support/BuildFlavour.h"
#include "support/RenderHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using test::RenderHarness;

namespace
{
/** The host's audio thread: plays noise through the processor until told to stop. */
class AudioThread
{
public:
    explicit AudioThread (RenderHarness& h)
        : harness (h), thread ([this] { run(); })
    {
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

    /** Waits (spinning, as the message thread has nothing else to do) until `count` more
        blocks have been played, so that both threads really interleave. */
    void waitForBlocks (int count) const
    {
        const auto target = blocks.load() + count;
        while (blocks.load() < target && ! stopping)
            std::this_thread::yield();
    }

    std::atomic<int> blocks { 0 };
    std::atomic<long> nonFiniteSamples { 0 };

private:
    RenderHarness& harness;
    std::atomic<bool> stopping { false };
    std::thread thread;

    void run()
    {
        juce::AudioBuffer<float> buffer (harness.channels, harness.blockSize);
        juce::MidiBuffer midi;
        juce::Random random (11);

        while (! stopping)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, random.nextFloat() - 0.5f);

            harness.processor.processBlock (buffer, midi);

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        ++nonFiniteSamples;

            *harness.playHead.ppq += buffer.getNumSamples() / harness.samplesPerQuarter();
            ++blocks;
        }
    }
};

constexpr int rounds = test::slowSanitizerBuild ? 40 : 150;
} // namespace

TEST (ParameterConcurrency, HostAutomationStateAndRandomizerRaceTheAudioThread)
{
    RenderHarness h (48000.0, 256, 2);
    h.playHead.bpm = 240.0;
    h.set (ParamIDs::gridSize, 5);
    for (int k = 0; k < 32; ++k)
        h.set (ParamIDs::stepMode (k), (float) (k % 13));

    juce::MemoryBlock savedState;
    h.processor.getStateInformation (savedState);

    Randomizer randomizer (h.processor, 2024);
    Randomizer::Config everything;
    everything.steps = everything.lengths = everything.global = everything.delay = everything.reverb = true;
    everything.filters = everything.grid = true;

    juce::Random random (3);
    const auto& parameters = h.processor.getParameters();

    AudioThread audio (h);

    for (int round = 0; round < rounds; ++round)
    {
        switch (round % 4)
        {
            case 0: // the host automates every parameter
                for (auto* p : parameters)
                    p->setValueNotifyingHost (random.nextFloat());
                break;
            case 1:
                randomizer.randomize (everything);
                break;
            case 2: // the host saves the project while playing
            {
                juce::MemoryBlock state;
                h.processor.getStateInformation (state);
                EXPECT_GT (state.getSize(), 0u);
                break;
            }
            default: // and restores one
                h.processor.setStateInformation (savedState.getData(), (int) savedState.getSize());
                break;
        }

        audio.waitForBlocks (2);
    }

    audio.stop();
    EXPECT_GE (audio.blocks.load(), 2 * rounds);
    EXPECT_EQ (audio.nonFiniteSamples.load(), 0);
}
