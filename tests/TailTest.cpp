// The tail the processor reports: the loaded response's share, and the change flag its
// listeners get when the tail changes. JUCE's VST3 wrapper drops that flag (it forwards the
// latency flag only when the latency number changed), so a VST3 host hears the new tail when
// it next asks; these tests see the flag at the processor's listener, not at a VST3 host.
#include "support/AudioFiles.h"
#include "support/MessageLoop.h"
#include "core/state/ParameterIDs.h"
#include "support/RenderHarness.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
/** What a listener of the processor (a wrapper) hears through JUCE's listener interface. */
struct HostListener : juce::AudioProcessorListener
{
    int changes = 0;
    bool latencyFlagged = false;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        ++changes;
        latencyFlagged = latencyFlagged || details.latencyChanged;
    }
};

// The default delay: a 1/4 note at 120 bpm with 50% feedback.
const double defaultEchoes = 0.5 * (1.0 + std::log (0.001) / std::log (0.5));
} // namespace

TEST (Tail, TheLoadedResponseAddsItsShapedLength)
{
    TemporaryFolder library;
    const auto file = library / "User/long.wav";
    ASSERT_TRUE (test::writeWav (file, test::singlePeak (72000), 48000.0)); // 1.5 s

    test::RenderHarness rig;
    EXPECT_NEAR (rig.processor.getTailLengthSeconds(), defaultEchoes, 1.0e-9) << "no response of its own yet";

    const auto playUntil = [&] (double expected)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 20000.0;
        while (juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            rig.render (test::signals::silence(), 512);
            if (std::abs (rig.processor.getTailLengthSeconds() - expected) < 1.0e-6)
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return false;
    };

    rig.processor.setIRFile (file);
    EXPECT_TRUE (playUntil (1.5 + defaultEchoes)) << rig.processor.getTailLengthSeconds();

    // Stretched to twice its length and cut to half of that.
    rig.set (ParamIDs::reverbStretch, 2.0f);
    rig.set (ParamIDs::reverbLength, 0.5f);
    EXPECT_TRUE (playUntil (1.5 + defaultEchoes)) << rig.processor.getTailLengthSeconds();
    rig.set (ParamIDs::reverbLength, 1.0f);
    EXPECT_TRUE (playUntil (3.0 + defaultEchoes)) << rig.processor.getTailLengthSeconds();

    // A project restored without a response takes the response's share away again.
    test::RenderHarness fresh;
    juce::MemoryBlock project;
    fresh.processor.getStateInformation (project);
    rig.processor.setStateInformation (project.getData(), (int) project.getSize());
    EXPECT_TRUE (playUntil (defaultEchoes)) << rig.processor.getTailLengthSeconds();
}

TEST (Tail, ListenersAreFlaggedWhenTheTailChangesAndOnlyThen)
{
    test::RenderHarness rig;
    HostListener host;
    rig.processor.addListener (&host);

    test::runMessagesFor (3 * CorvanelAudioProcessor::TailWatch::intervalMs);
    EXPECT_EQ (host.changes, 0) << "nothing changed";

    // Automation arrives on the audio thread; listeners hear of it on the message thread.
    rig.set (ParamIDs::delayFeedback, 1.0f);
    rig.render (test::signals::silence(), 512);
    EXPECT_TRUE (std::isinf (rig.processor.getTailLengthSeconds()));
    test::runMessagesFor (3 * CorvanelAudioProcessor::TailWatch::intervalMs);
    EXPECT_EQ (host.changes, 1);
    EXPECT_TRUE (host.latencyFlagged);

    // A step that replays the history, and a new tempo, each change it once more.
    rig.set (ParamIDs::delayFeedback, 0.5f);
    rig.set ("StepMode_3", 8.0f);
    test::runMessagesFor (3 * CorvanelAudioProcessor::TailWatch::intervalMs);
    EXPECT_EQ (host.changes, 2);
    EXPECT_NEAR (rig.processor.getTailLengthSeconds(), 10.0 + defaultEchoes, 1.0e-9);

    rig.playHead.bpm = 60.0;
    rig.render (test::signals::silence(), 512);
    test::runMessagesFor (3 * CorvanelAudioProcessor::TailWatch::intervalMs);
    EXPECT_EQ (host.changes, 3);
    EXPECT_NEAR (rig.processor.getTailLengthSeconds(), 10.0 + 2.0 * defaultEchoes, 1.0e-9);

    rig.processor.removeListener (&host);
}
