// An impulse response chosen in the reverb panel from a folder outside the library must still be
// there when the project is opened again: the state keeps only its name, so the panel puts a copy
// where that name is looked up. Driven through the panel's chooser result, rendered on audio.
#include "core/state/PluginSettings.h"
#include "core/state/ParameterIDs.h"
#include "editor/ReverbControls.h"
#include "support/AudioFiles.h"
#include "support/RenderHarness.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int reverbMode = 12;

/** A processor whose every step is a Reverb step with the reverb added after the mix at full
    level, so output minus input is the reverb alone. */
std::unique_ptr<test::RenderHarness> makeReverbRig()
{
    auto rig = std::make_unique<test::RenderHarness> (rate, blockSize, 2);
    rig->setAllSteps (reverbMode);
    rig->set (ParamIDs::reverbEffected, 0.0f);
    rig->set (ParamIDs::reverbMix, 1.0f);
    rig->set (ParamIDs::reverbSlope, 0.0f);
    return rig;
}

/** Plays silence until the reverb plays a response of `size` samples, then lets the
    convolution's cross-fade from the previous response finish. */
bool waitForResponse (test::RenderHarness& rig, int size)
{
    auto& unit = rig.processor.reverbUnit;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 20000.0;

    while (unit.isLoaderBusy() || unit.irReloadRequested.load() || unit.convolution.getCurrentIRSize() != size)
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;

        rig.render (test::signals::silence(), blockSize);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    rig.render (test::signals::silence(), (int) (0.1 * rate));
    return true;
}

/** The left channel's reverb of a unit impulse, from the start of the sequence. */
std::vector<float> reverbOfImpulse (test::RenderHarness& rig, int n)
{
    rig.playHead.ppq = 0.0;
    const auto input = test::signals::impulse (0);
    const auto out = rig.render (input, n);
    std::vector<float> wet;

    for (int i = 0; i < n; ++i)
        wet.push_back (out.getSample (0, i) - input (0, i));

    return wet;
}

class ImpulseResponseLibrary : public ::testing::Test
{
protected:
    TemporaryFolder temp;
    juce::File irRoot = temp / "Library/IRs";

    void SetUp() override
    {
        auto& settings = PluginSettings::getInstance();
        settings.setIRRootFolder (irRoot);
        settings.setPresetRootFolder (temp / "Library/Presets");
        settings.setDefaultPresetFile (temp / "no default.cvn");
    }

    void TearDown() override { PluginSettings::getInstance().clearDefaultPresetFile(); }
};
} // namespace

TEST_F (ImpulseResponseLibrary, ResponseChosenOutsideTheLibraryPlaysAgainInTheReopenedProject)
{
    // A response with its peak well inside, so the reverb's echo stands apart from the dry impulse.
    constexpr int length = 2000, peakAt = 700;
    const auto outside = temp / "Downloads/Cathedral.wav";
    ASSERT_TRUE (test::writeWav (outside, test::singlePeak (length, peakAt)));

    auto source = makeReverbRig();
    juce::MemoryBlock saved;
    {
        ReverbControls panel (source->processor);
        panel.impulseResponseChosen (outside);
    }

    const auto copy = irRoot.getChildFile ("User/Cathedral.wav");
    ASSERT_TRUE (copy.existsAsFile());
    EXPECT_TRUE (copy.hasIdenticalContentTo (outside));
    EXPECT_EQ (source->processor.getIRFileName(), "Cathedral.wav");
    EXPECT_EQ (source->processor.getCurrentIRPath(), copy);
    ASSERT_TRUE (waitForResponse (*source, length));
    source->processor.getStateInformation (saved);

    // The project is reopened after the chosen file was moved away: the copy is what plays.
    ASSERT_TRUE (outside.deleteFile());
    auto reopened = makeReverbRig();
    reopened->processor.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (reopened->processor.getCurrentIRPath(), copy);
    ASSERT_TRUE (waitForResponse (*reopened, length));

    const auto before = reverbOfImpulse (*source, 4096);
    const auto after = reverbOfImpulse (*reopened, 4096);

    // The reopened project plays the chosen response: its one echo, at the response's peak.
    const auto loudest = std::max_element (after.begin(), after.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
    EXPECT_NEAR ((int) std::distance (after.begin(), loudest), peakAt, 2);
    EXPECT_GT (std::abs (*loudest), 0.01f);

    for (size_t i = 0; i < before.size(); ++i)
        ASSERT_NEAR (after[i], before[i], 1.0e-5f) << "sample " << i;
}
