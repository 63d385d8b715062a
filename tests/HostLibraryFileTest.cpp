// A library entry that never answers, as a host meets it: the built Corvanel.vst3 through JUCE's
// VST3 hosting, with a library under HOME in which the default preset, or the response the
// default preset names, is a named pipe. Opening a pipe for reading waits for a writer; the plug-in
// must treat it as a file that cannot be read, and the host's scan, the new instance, playing
// (live and offline) and closing must all return and play on without it. Each ctest process has
// a HOME of its own, so the library is made before the bundle's first instance reads it.
#include "core/PluginProcessor.h"
#include "core/state/ParameterIDs.h"
#include "support/FakePlayHead.h"
#include "support/HostedBundle.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>

namespace
{
juce::File library()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("PELLOMAR PLUGINS/Corvanel");
}

juce::File defaultPreset() { return library().getChildFile ("Presets/Factory/Default/Default Preset.cvn"); }

bool makePipe (const juce::File& place)
{
    return place.getParentDirectory().createDirectory() && ::mkfifo (place.getFullPathName().toRawUTF8(), 0644) == 0;
}

/** A default preset that mutes step 0 (so a test can tell it was loaded), with both filters off
    and naming the response `responseName`. Written before any instance reads the library. */
bool writeDefaultPreset (const juce::String& responseName)
{
    CorvanelAudioProcessor local;
    local.apvts.getParameter (ParamIDs::stepMode (0))->setValueNotifyingHost (3.0f / 12.0f); // Mute
    local.apvts.getParameter (ParamIDs::filter1Enabled)->setValueNotifyingHost (0.0f);
    local.apvts.getParameter (ParamIDs::filter2Enabled)->setValueNotifyingHost (0.0f);
    local.apvts.state.setProperty (CorvanelAudioProcessor::IR_FILE_PROPERTY, responseName, nullptr);

    juce::MemoryOutputStream bytes;
    local.apvts.copyState().writeToStream (bytes);
    return defaultPreset().getParentDirectory().createDirectory()
        && defaultPreset().replaceWithData (bytes.getData(), bytes.getDataSize());
}

/** The host's scan of the bundle (it creates an instance) and a new instance, as a DAW makes them. */
std::unique_ptr<juce::AudioPluginInstance> scanAndCreate()
{
    test::Watchdog watchdog (std::chrono::seconds (30), "the host's scan and a new instance");
    return test::createHostedInstance();
}

/** Plays 13 blocks of a constant through step 0 (6000 samples at 120 bpm and 1/16) into step 1.
    Returns how many blocks came out as the instance's own defaults would not have them: step 0
    silent when `step0Muted`, else passed through, and step 1 passed through. */
int playBlocksThatSoundWrong (juce::AudioPluginInstance& instance, bool step0Muted)
{
    test::FakePlayHead playHead;
    instance.setPlayHead (&playHead);
    instance.prepareToPlay (48000.0, 512);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 512);
    int wrong = 0;

    for (int block = 0; block < 13; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 512);

        instance.processBlock (buffer, midi);
        *playHead.ppq += 512.0 / 24000.0;

        const auto expected = block < 12 && step0Muted ? 0.0f : 0.5f;
        if (std::abs (buffer.getSample (0, 100) - expected) > 1.0e-6f || std::abs (buffer.getSample (1, 300) - expected) > 1.0e-6f)
            ++wrong;
    }

    instance.releaseResources();
    instance.setPlayHead (nullptr);
    return wrong;
}
} // namespace

TEST (HostedLibraryFiles, ADefaultPresetThatIsAPipeIsPassedOverByTheScanAndANewInstance)
{
    ASSERT_TRUE (makePipe (defaultPreset()));

    auto instance = scanAndCreate();
    ASSERT_NE (instance, nullptr);

    // Without its default preset the instance plays its built-in defaults.
    for (auto* p : instance->getParameters())
        if (p->getName (100) == "F1 Enable" || p->getName (100) == "F2 Enable")
            p->setValueNotifyingHost (0.0f);
    EXPECT_EQ (playBlocksThatSoundWrong (*instance, false), 0);

    test::Watchdog watchdog (std::chrono::seconds (30), "closing the instance");
    instance.reset();
}

TEST (HostedLibraryFiles, AResponseThatIsAPipePlaysOnWithoutItLiveAndOfflineAndCloses)
{
    ASSERT_TRUE (writeDefaultPreset ("hall.wav"));
    ASSERT_TRUE (makePipe (library().getChildFile ("IRs/User/hall.wav")));

    for (const auto offline : { false, true })
    {
        SCOPED_TRACE (offline ? "an offline render" : "a live host");
        auto instance = scanAndCreate();
        ASSERT_NE (instance, nullptr);
        instance->setNonRealtime (offline);

        {
            // The first playing block hands the response to the loader; an offline render waits
            // for it to be read.
            test::Watchdog watchdog (std::chrono::seconds (30), offline ? "an offline render" : "playing live");
            EXPECT_EQ (playBlocksThatSoundWrong (*instance, true), 0) << "the default preset's muted step 0 did not play";
        }

        test::Watchdog watchdog (std::chrono::seconds (30), "closing the project (the instance goes)");
        instance.reset();
    }
}
