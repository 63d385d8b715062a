// Host automation while the plug-in's window is open. JUCE's VST3 wrapper applies the host's
// parameter changes inside process, so every listener the window registers runs on the audio
// thread there. The built Corvanel.vst3 is loaded through JUCE's VST3 hosting, its window
// attached to a host window under Xvfb, and the host automates step modes, lengths and
// divisions, the filter steps and the panels' parameters. Each whole process call (wrapper
// included) is watched by the hooks in realtime/AudioThreadHooks: no heap call at all, and no
// lock beyond those the host, the wrapper and JUCE's parameters take with the window closed.
#include "core/PluginProcessor.h"
#include "core/state/ParameterIDs.h"
#include "editor/support/EditorHarness.h"
#include "realtime/AudioThreadHooks.h"
#include "realtime/RealtimeSupport.h"
#include "support/FakePlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int scriptedBlocks = 160;

/** The hosted instance's parameters that the host automates: every step's mode, length and
    division, both filters' step cutoff and resonance, and parameters of every panel. */
std::vector<juce::AudioProcessorParameter*> automatedParameters (juce::AudioPluginInstance& instance)
{
    // The host lists the parameters in layout order, so a processor of our own gives the indices.
    CorvanelAudioProcessor layout;
    std::vector<juce::String> ids;

    for (int step = 0; step < ParamIDs::numSteps; ++step)
        for (const auto& id : { ParamIDs::stepMode (step), ParamIDs::stepLength (step), ParamIDs::stutterDiv (step),
                                ParamIDs::filter1StepCutoff (step), ParamIDs::filter1StepRes (step),
                                ParamIDs::filter2StepCutoff (step), ParamIDs::filter2StepRes (step) })
            ids.push_back (id);

    for (const auto* id : { ParamIDs::dryWet, ParamIDs::gridSize, ParamIDs::patternLength, ParamIDs::glideTime,
                            ParamIDs::delaySync, ParamIDs::delayFeedback, ParamIDs::delayNote, ParamIDs::delayHighCut,
                            ParamIDs::reverbMix, ParamIDs::reverbSlope, ParamIDs::reverbReverse, ParamIDs::filter1Cutoff,
                            ParamIDs::filter2Type, ParamIDs::filter1SeqEnabled, ParamIDs::filterSmooth })
        ids.emplace_back (id);

    std::vector<juce::AudioProcessorParameter*> result;
    const auto& hosted = instance.getParameters();

    for (const auto& id : ids)
        if (auto* p = layout.apvts.getParameter (id); p != nullptr && p->getParameterIndex() < hosted.size())
            result.push_back (hosted[p->getParameterIndex()]);

    return result;
}

/** The host's side of playing the instance, one block at a time, on the thread that calls it. */
class HostedPlayer
{
public:
    explicit HostedPlayer (juce::AudioPluginInstance& p)
        : plugin (p), parameters (automatedParameters (p))
    {
        plugin.setPlayHead (&playHead);
        plugin.setRateAndBufferSizeDetails (sampleRate, blockSize);
        plugin.prepareToPlay (sampleRate, blockSize);
        buffer.setSize (2, blockSize);
    }

    ~HostedPlayer() { plugin.releaseResources(); }

    size_t numParameters() const { return parameters.size(); }

    /** Every automated parameter back to the same values, applied by unwatched blocks: each
        scripted run then starts from the same state and makes the same changes. */
    void resetParameters()
    {
        for (auto* p : parameters)
            p->setValueNotifyingHost (0.0f);

        for (int i = 0; i < 4; ++i)
            playBlock (false);
    }

    /** Blocks with host automation before each: step (block mod 32)'s seven parameters and one
        panel parameter, values drawn from a fixed seed. Returns what the watch saw. */
    audiothread::Report playScripted (int blocks)
    {
        juce::Random random (23);
        audiothread::Report total;
        const auto perStep = (size_t) 7;
        const auto stepParameters = perStep * (size_t) ParamIDs::numSteps;

        for (int block = 0; block < blocks; ++block)
        {
            const auto step = (size_t) (block % ParamIDs::numSteps);
            for (size_t i = 0; i < perStep; ++i)
                parameters[step * perStep + i]->setValueNotifyingHost (random.nextFloat());

            const auto panelCount = parameters.size() - stepParameters;
            parameters[stepParameters + (size_t) block % panelCount]->setValueNotifyingHost (random.nextFloat());

            realtime::add (total, playBlock (true));
        }

        return total;
    }

    /** One block, watched or not. */
    audiothread::Report playBlock (bool watch)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, 0.25f * std::sin ((float) (played * blockSize + i) * 0.05f));

        audiothread::Report report;
        if (watch)
            audiothread::beginWatch();

        plugin.processBlock (buffer, midi);

        if (watch)
            report = audiothread::endWatch();

        *playHead.ppq += blockSize / (60.0 / *playHead.bpm * sampleRate);
        ++played;
        return report;
    }

    juce::AudioProcessorParameter& parameter (size_t i) { return *parameters[i]; }

private:
    juce::AudioPluginInstance& plugin;
    std::vector<juce::AudioProcessorParameter*> parameters;
    test::FakePlayHead playHead;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int played = 0;
};

/** Runs the function on a thread of its own, as a host's audio thread, and waits for it. The
    calling (message) thread does not dispatch meanwhile: nothing the window posts is handled
    before the watch has ended, and the host's own parameter dispatch cannot deliver a change
    on the message thread ahead of the block, so two runs make exactly the same calls. */
template <typename Fn>
void onAudioThread (Fn&& fn)
{
    std::thread thread (std::forward<Fn> (fn));
    thread.join();
}
} // namespace

TEST (HostedRealtimeEditor, HostAutomationWithTheWindowOpenNeitherAllocatesNorAddsALock)
{
    // The library folder exists, so that no warning box comes up over the window.
    test::defaultLibraryFolder().createDirectory();

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, CORVANEL_VST3_PATH);
    ASSERT_EQ (found.size(), 1) << "no plug-in found in " << CORVANEL_VST3_PATH;

    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
    ASSERT_NE (instance, nullptr) << error;

    HostedPlayer player (*instance);
    ASSERT_EQ (player.numParameters(), (size_t) (7 * ParamIDs::numSteps + 15));

    // The window closed: what the host, the wrapper and JUCE's parameters lock by themselves.
    // The first run after the instance is made takes a few one-off locks, so it only warms up.
    audiothread::Report closed;
    onAudioThread ([&]
    {
        player.resetParameters();
        player.playScripted (scriptedBlocks);
        player.resetParameters();
        closed = player.playScripted (scriptedBlocks);
    });
    ASSERT_EQ (closed.allocations + closed.frees, 0) << realtime::describeHeapCalls (closed);

    // The window open, attached to the host's window on the desktop.
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);
    ASSERT_TRUE (test::waitForHostedView (*editor, 800, 1040));
    test::pump (200);

    // The same automation, between blocks.
    audiothread::Report open;
    onAudioThread ([&]
    {
        player.resetParameters();
        open = player.playScripted (scriptedBlocks);
    });
    test::pump (100);

    EXPECT_EQ (open.allocations, 0) << realtime::describeHeapCalls (open);
    EXPECT_EQ (open.frees, 0) << realtime::describeHeapCalls (open);
    if (audiothread::watchesPthreadLocks())
    {
        EXPECT_EQ (open.locks, closed.locks) << "the open window's listeners lock on the audio thread";
    }

    // And while the message thread runs the window: changes made by another host thread while
    // blocks are processed, as well as between blocks.
    std::atomic<bool> playing { true };
    audiothread::Report live;
    std::thread audio ([&]
    {
        // A new thread's first block with a parameter change makes the wrapper's thread-local
        // storage: a host's audio thread does that once, before the steady blocks watched here.
        player.resetParameters();

        live = player.playScripted (scriptedBlocks);
        playing = false;
    });
    std::thread automation ([&]
    {
        juce::Random random (5);
        while (playing)
        {
            player.parameter ((size_t) random.nextInt ((int) player.numParameters())).setValueNotifyingHost (random.nextFloat());
            std::this_thread::yield();
        }
    });

    test::pumpUntil ([&] { return ! playing.load(); }, 60000);
    audio.join();
    automation.join();
    test::pump (100);

    EXPECT_EQ (live.allocations, 0) << realtime::describeHeapCalls (live);
    EXPECT_EQ (live.frees, 0) << realtime::describeHeapCalls (live);

    editor->removeFromDesktop();
    editor.reset();
    test::pump (50);
}
