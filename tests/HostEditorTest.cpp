// The plug-in's window as a DAW opens it: the built Corvanel.vst3 through JUCE's VST3 hosting,
// its view attached to a host window on the desktop while the audio thread plays.
#include "editor/support/EditorHarness.h"
#include "support/FakePlayHead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace
{
std::unique_ptr<juce::AudioPluginInstance> createHostedInstance()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, CORVANEL_VST3_PATH);

    if (found.size() != 1)
        return {};

    juce::String error;
    return format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
}

// Plays blocks on its own thread, as a host's audio thread does, until it is destroyed.
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& p)
        : plugin (p)
    {
        plugin.setPlayHead (&playHead);
        plugin.prepareToPlay (48000.0, 512);
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
        plugin.releaseResources();
    }

    int blocksPlayed() const { return blocks; }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        while (running)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, 0.25f * std::sin ((float) (blocks * 512 + i) * 0.05f));

            plugin.processBlock (buffer, midi);
            *playHead.ppq += 512.0 / 24000.0;
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    juce::AudioPluginInstance& plugin;
    test::FakePlayHead playHead;
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};
} // namespace

TEST (HostedEditor, OpensAt800By1040AndClosesWhileAudioRuns)
{
    // The library folder exists, so that no warning box comes up over the window.
    test::defaultLibraryFolder().createDirectory();

    auto instance = createHostedInstance();
    ASSERT_NE (instance, nullptr) << "no plug-in loaded from " << CORVANEL_VST3_PATH;
    EXPECT_TRUE (instance->hasEditor());

    AudioThread audio (*instance);

    for (int opening = 0; opening < 3; ++opening)
    {
        SCOPED_TRACE (opening);
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 800);
        EXPECT_EQ (editor->getHeight(), 1040);

        editor->addToDesktop (0);
        editor->setVisible (true);

        // Attached, the plug-in's own window lies inside the host's embedding window, both at
        // the editor's size.
        const auto hostWindow = (unsigned long) (juce::pointer_sized_uint) editor->getWindowHandle();
        const auto pluginWindowShown = [&]
        {
            const auto sizes = test::xWindowSizesBelow (hostWindow);
            return std::count (sizes.begin(), sizes.end(), std::make_pair (800, 1040)) >= 2;
        };

        EXPECT_TRUE (test::pumpUntil (pluginWindowShown, 5000));
        EXPECT_EQ (editor->getWidth(), 800);
        EXPECT_EQ (editor->getHeight(), 1040);

        const auto blocksBefore = audio.blocksPlayed();
        test::pump (100);
        EXPECT_GT (audio.blocksPlayed(), blocksBefore) << "the audio thread kept playing";

        editor->removeFromDesktop();
        editor.reset();
        test::pump (50);
        EXPECT_EQ (instance->getActiveEditor(), nullptr);
    }

    const auto blocksAfterClosing = audio.blocksPlayed();
    test::pump (50);
    EXPECT_GT (audio.blocksPlayed(), blocksAfterClosing);
}
