// Offline bounces: a host rendering faster than real time must hear the project's response from
// the first block, and hear it the same way every time.
#include "core/state/PluginSettings.h"
#include "support/AudioFiles.h"
#include "support/RenderHarness.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
class OfflineBounce : public ::testing::Test
{
protected:
    TemporaryFolder library;
    juce::MemoryBlock project;

    static constexpr int responseLength = 144000; // 3 s at 48 kHz
    static constexpr int bounceLength = 96000;

    void SetUp() override
    {
        auto& settings = PluginSettings::getInstance();
        settings.setIRRootFolder (library / "IRs");
        settings.setPresetRootFolder (library / "Presets");
        settings.setDefaultPresetFile (library / "no default.cvn");

        // A long response with an unmistakable echo 100 ms in.
        ASSERT_TRUE (test::writeWav (library / "IRs/User/hall.wav", test::singlePeak (responseLength, 4800)));

        // The project: every step a Reverb step, the reverb shaped, and the response named.
        test::RenderHarness author;
        author.setAllSteps (12);
        author.set ("ReverbMix", 1.0f);
        author.set ("ReverbDecay", 0.5f);
        author.processor.apvts.state.setProperty (CorvanelAudioProcessor::IR_FILE_PROPERTY, "hall.wav", nullptr);
        author.processor.getStateInformation (project);
    }

    void TearDown() override { PluginSettings::getInstance().clearDefaultPresetFile(); }

    static test::signals::Fn input() { return test::signals::noise (17, 0.5f); }

    /** A freshly opened project bounced offline, as fast as the machine goes. */
    juce::AudioBuffer<float> bounce()
    {
        test::RenderHarness rig;
        rig.processor.setStateInformation (project.getData(), (int) project.getSize());
        rig.processor.setNonRealtime (true);
        rig.prepare();
        return rig.render (input(), bounceLength);
    }

    /** The same project played in real time once its response is in place, from the start. */
    juce::AudioBuffer<float> reference()
    {
        test::RenderHarness rig;
        rig.processor.setStateInformation (project.getData(), (int) project.getSize());

        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 30000.0;
        auto& unit = rig.processor.reverbUnit;
        while (! (unit.convolution.getCurrentIRSize() == responseLength && ! unit.isLoaderBusy()
                  && ! unit.irReloadRequested.load()))
        {
            if (juce::Time::getMillisecondCounterHiRes() > deadline)
            {
                ADD_FAILURE() << "the response never arrived in real time";
                break;
            }
            rig.render (test::signals::silence(), 512);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        rig.playHead.ppq = 0.0;
        rig.prepare(); // the tails go, the response stays
        return rig.render (input(), bounceLength);
    }
};
} // namespace

TEST_F (OfflineBounce, TwoBouncesAreIdenticalAndCarryTheNamedResponseFromTheFirstBlock)
{
    const auto first = bounce();
    const auto second = bounce();
    const auto expected = reference();

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < bounceLength; ++i)
        {
            ASSERT_EQ (first.getSample (ch, i), second.getSample (ch, i)) << "channel " << ch << " sample " << i;
            ASSERT_NEAR (first.getSample (ch, i), expected.getSample (ch, i), 1.0e-6f) << "channel " << ch << " sample " << i;
        }
}

TEST_F (OfflineBounce, ShapeChangesDuringABounceTakeEffectAtTheNextBlock)
{
    test::RenderHarness rig;
    rig.processor.setStateInformation (project.getData(), (int) project.getSize());
    rig.processor.setNonRealtime (true);
    rig.prepare();

    auto& unit = rig.processor.reverbUnit;
    rig.render (input(), 512);
    EXPECT_EQ (unit.convolution.getCurrentIRSize(), responseLength);

    struct Change { const char* id; float value; int expectedSize; };
    const Change changes[] = {
        { "ReverbLength", 0.5f, responseLength / 2 },
        { "ReverbStretch", 2.0f, responseLength },     // twice as long, then halved
        { "ReverbReverse", 1.0f, responseLength },
        { "ReverbLength", 1.0f, 2 * responseLength },
    };

    int position = 512;
    for (const auto& c : changes)
    {
        rig.set (c.id, c.value);
        rig.render (input(), 512, position);
        position += 512;
        EXPECT_EQ (unit.convolution.getCurrentIRSize(), c.expectedSize) << c.id << " " << c.value;
        EXPECT_FALSE (unit.irReloadRequested.load()) << c.id;
    }

    // Back in real time, requests go to the loader again and the audio thread never reads a file.
    rig.processor.setNonRealtime (false);
    rig.set ("ReverbLength", 0.25f);
    rig.render (input(), 512, position);
    EXPECT_EQ (unit.convolution.getCurrentIRSize(), 2 * responseLength) << "not yet: the loader works on it";
}

TEST_F (OfflineBounce, ConcurrencyRequestsReplacedWhileAnOfflineRenderWaitsForTheLoader)
{
    const auto a = library / "IRs/User/a.wav";
    const auto b = library / "IRs/User/b.wav";
    ASSERT_TRUE (test::writeWav (a, test::singlePeak (128)));
    ASSERT_TRUE (test::writeWav (b, test::singlePeak (256)));

    test::RenderHarness rig;
    rig.processor.setNonRealtime (true);
    rig.prepare();
    auto& unit = rig.processor.reverbUnit;

    std::atomic<bool> done { false };
    std::thread audio ([&]
    {
        for (int block = 0; ! done.load(); ++block)
        {
            // The shape moves too, so the audio thread itself keeps asking for reloads.
            rig.set ("ReverbLength", block % 2 == 0 ? 1.0f : 0.5f);
            rig.render (test::signals::noise (3, 0.1f), 512);
        }
    });

    for (int i = 0; i < 500; ++i)
    {
        unit.requestImpulseResponse (i % 2 == 0 ? a : b);
        if (i % 50 == 0)
            unit.clearImpulseResponse();
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    unit.requestImpulseResponse (b);
    done = true;
    audio.join();

    rig.set ("ReverbLength", 1.0f);
    rig.render (test::signals::silence(), 512);
    EXPECT_EQ (unit.convolution.getCurrentIRSize(), 256);
    EXPECT_FALSE (unit.isLoaderBusy());
}
