// The plug-in's window as a DAW opens it: the built Corvanel.vst3 through JUCE's VST3 hosting,
// its view attached to a host window on the desktop while the audio thread plays.
#include "editor/support/EditorHarness.h"
#include "support/FakePlayHead.h"
#include "support/HostedBundle.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
using test::createHostedInstance;
using test::Watchdog;

const std::string libraryWarningTitle = "Corvanel Library Not Found";

bool libraryWarningOnScreen()
{
    const auto titles = test::xWindowTitles();
    return std::find (titles.begin(), titles.end(), libraryWarningTitle) != titles.end();
}

/** Whether the box shows JUCE's alert background over most of its area, rather than the
    window it was put over: the bundle carries the same JUCE, so the host's default look
    names the colour. */
bool libraryWarningPainted()
{
    int width = 0, height = 0;
    const auto pixels = test::xWindowPixels (libraryWarningTitle, width, height);
    const auto background = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::AlertWindow::backgroundColourId);

    const auto matching = std::count_if (pixels.begin(), pixels.end(), [&] (std::uint32_t p)
    {
        const auto c = juce::Colour ((juce::uint32) (0xff000000u | p));
        return std::abs (c.getRed() - background.getRed()) <= 2 && std::abs (c.getGreen() - background.getGreen()) <= 2
            && std::abs (c.getBlue() - background.getBlue()) <= 2;
    });

    return ! pixels.empty() && matching > (long) pixels.size() / 2;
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
/** With the window up: the audio thread goes on playing; then the host closes the view. */
void closeWhilePlaying (juce::AudioPluginInstance& instance, std::unique_ptr<juce::AudioProcessorEditor>& editor,
                        const AudioThread& audio)
{
    const auto blocksBefore = audio.blocksPlayed();
    test::pump (100);
    EXPECT_GT (audio.blocksPlayed(), blocksBefore) << "the audio thread kept playing";

    editor->removeFromDesktop();
    editor.reset();
    test::pump (50);
    EXPECT_EQ (instance.getActiveEditor(), nullptr);
}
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
        EXPECT_TRUE (test::waitForHostedView (*editor, 800, 1040));
        EXPECT_EQ (editor->getWidth(), 800);
        EXPECT_EQ (editor->getHeight(), 1040);

        closeWhilePlaying (*instance, editor, audio);
    }

    const auto blocksAfterClosing = audio.blocksPlayed();
    test::pump (50);
    EXPECT_GT (audio.blocksPlayed(), blocksAfterClosing);
}

// A new user's first window: no library folder yet. A host builds the view on its own thread
// while JUCE's message thread is parked, so nothing in the window's construction may wait for
// the message thread; the warning comes once the window is up.
TEST (HostedEditor, OpensWithoutTheLibraryFolderAndWarnsAfterwards)
{
    test::defaultLibraryFolder().getParentDirectory().deleteRecursively();
    ASSERT_FALSE (libraryWarningOnScreen());

    auto instance = createHostedInstance();
    ASSERT_NE (instance, nullptr) << "no plug-in loaded from " << CORVANEL_VST3_PATH;
    AudioThread audio (*instance);

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    {
        Watchdog watchdog (std::chrono::seconds (20), "the host's createView with the library folder missing");
        editor.reset (instance->createEditorIfNeeded());
    }
    ASSERT_NE (editor, nullptr);

    editor->addToDesktop (0);
    editor->setVisible (true);

    EXPECT_TRUE (test::waitForHostedView (*editor, 800, 1040));
    EXPECT_TRUE (test::pumpUntil (libraryWarningOnScreen, 5000)) << "no \"Corvanel Library Not Found\" box on screen";
    EXPECT_TRUE (test::pumpUntil (libraryWarningPainted, 5000)) << "the box is on screen but never painted";

    closeWhilePlaying (*instance, editor, audio);
}

// Opened and closed at once, as a host may do while scanning: the warning that was on its way
// finds no window and nothing breaks.
TEST (HostedEditor, ClosedAtOnceWithoutTheLibraryFolder)
{
    test::defaultLibraryFolder().getParentDirectory().deleteRecursively();

    auto instance = createHostedInstance();
    ASSERT_NE (instance, nullptr) << "no plug-in loaded from " << CORVANEL_VST3_PATH;
    AudioThread audio (*instance);

    for (int opening = 0; opening < 3; ++opening)
    {
        Watchdog watchdog (std::chrono::seconds (20), "opening and closing the window with the library folder missing");
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor.reset();
        test::pump (100);
        EXPECT_EQ (instance->getActiveEditor(), nullptr);
    }

    const auto blocksBefore = audio.blocksPlayed();
    test::pump (100);
    EXPECT_GT (audio.blocksPlayed(), blocksBefore) << "the audio thread kept playing";
}
