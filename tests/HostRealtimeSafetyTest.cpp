// A host never calls processBlock itself: it calls the VST3 wrapper's process, which maps the
// host's buffers and parameter changes before the processor runs and after. So the built
// Corvanel.vst3 is loaded through JUCE's VST3 hosting, as a DAW would, and every steady playing
// block is watched around the host's whole processBlock call - the host's side and the call
// into the bundle, wrapper included - by the hooks in realtime/AudioThreadHooks: the bundle's
// heap calls go through the allocator entry points this program interposes. Every unit is on
// and a response from the library is loaded, requested through the state as a project would.
#include "core/state/PluginSettings.h"
#include "core/state/ParameterIDs.h"
#include "realtime/AudioThreadHooks.h"
#include "realtime/RealtimeSupport.h"
#include "support/AudioFiles.h"
#include "support/BuildFlavour.h"
#include "support/FakePlayHead.h"
#include "support/RenderHarness.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
constexpr int warmUpBlocks = 16;
constexpr int reverbMode = 12; // the "Reverb" step mode
constexpr double responsePeakSeconds = 0.05;

/** A response in the user library: 0.3 s, silent but for one peak 50 ms in on both sides, so
    that a click played through the reverb comes back unmistakably once it is loaded. */
juce::File writeResponseIntoLibrary()
{
    const auto file = PluginSettings::getInstance().getIRRootFolder().getChildFile ("User/HostedRoom.wav");
    std::vector<std::vector<float>> channels (2, std::vector<float> (14400, 0.0f));
    for (auto& channel : channels)
        channel[(size_t) std::lround (responsePeakSeconds * 48000.0)] = 1.0f;

    return test::writeWav (file, channels, 48000.0) ? file : juce::File();
}

/** The host's state for the instance with the component's part replaced by `processor`'s own
    state: what a project saved with that state would restore. */
juce::MemoryBlock hostStateWith (juce::AudioPluginInstance& instance, juce::AudioProcessor& processor)
{
    juce::MemoryBlock hostState, pluginState;
    instance.getStateInformation (hostState);
    processor.getStateInformation (pluginState);

    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (xml == nullptr)
        return {};

    // JUCE's VST3 host keeps the plug-in's component state as base64 text under this element.
    xml->deleteAllChildElementsWithTagName ("IComponent");
    xml->createNewChildElement ("IComponent")->addTextElement (pluginState.toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}

/** Hands every parameter value of the processor to the hosted instance, as host automation:
    the host delivers each through the wrapper at its next process call. The host lists the
    parameters in layout order, with the wrapper's bypass last. */
void copyParameters (const juce::AudioProcessor& from, juce::AudioPluginInstance& to)
{
    const auto& source = from.getParameters();
    const auto& target = to.getParameters();

    for (int i = 0; i < source.size() && i < target.size(); ++i)
        if (std::abs (target[i]->getValue() - source[i]->getValue()) > 1.0e-6f)
            target[i]->setValueNotifyingHost (source[i]->getValue());
}

struct Session
{
    const char* name;
    double sampleRate;
    int blockSize;
    int channels;
    int filterPosition;            // 0 Input, 1 Wet Path, 2 Output
    bool automatesEveryBlock = false; // the host moves parameters before every block
};

void PrintTo (const Session& s, std::ostream* os) { *os << s.name; }

/** One hosted instance and the host's side of playing it. */
class HostedRealtimeSafety : public ::testing::TestWithParam<Session>
{
protected:
    void SetUp() override
    {
        const auto& s = GetParam();

        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, CORVANEL_VST3_PATH);
        ASSERT_EQ (found.size(), 1) << "no plug-in found in " << CORVANEL_VST3_PATH;

        juce::String error;
        instance = format.createInstanceFromDescription (*found[0], s.sampleRate, s.blockSize, error);
        ASSERT_NE (instance, nullptr) << error;

        const auto set = s.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        ASSERT_TRUE (instance->setBusesLayout (layout));

        instance->setPlayHead (&playHead);
        buffer.setSize (s.channels, s.blockSize);
    }

    void TearDown() override
    {
        if (instance != nullptr)
            instance->releaseResources();
    }

    void prepare()
    {
        const auto& s = GetParam();
        instance->setRateAndBufferSizeDetails (s.sampleRate, s.blockSize);
        instance->prepareToPlay (s.sampleRate, s.blockSize);
    }

    /** One host block: the buffer goes through the plug-in's whole process call; with `watch`
        that call alone is watched. */
    audiothread::Report processBlock (bool watch)
    {
        audiothread::Report report;

        if (watch)
            audiothread::beginWatch();

        instance->processBlock (buffer, midi);

        if (watch)
            report = audiothread::endWatch();

        if (playHead.playing)
            *playHead.ppq += buffer.getNumSamples() / (60.0 / playHead.bpm.value_or (120.0) * GetParam().sampleRate);

        return report;
    }

    /** A click, then silence until well past the response's peak: whether the click comes
        back where the response has its peak, far above anything between. */
    bool clickComesBackThroughTheResponse()
    {
        const auto& s = GetParam();
        const auto peakAt = (int) std::lround (responsePeakSeconds * s.sampleRate);
        std::vector<float> output;

        while ((int) output.size() < peakAt + 4096)
        {
            buffer.clear();
            if (output.empty())
                for (int ch = 0; ch < s.channels; ++ch)
                    buffer.setSample (ch, 0, 1.0f);

            processBlock (false);
            output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + s.blockSize);
        }

        const auto peakIn = [&output] (int from, int to)
        {
            float peak = 0.0f;
            for (int i = from; i < to; ++i)
                peak = juce::jmax (peak, std::abs (output[(size_t) i]));
            return peak;
        };

        const auto echo = peakIn (peakAt - 64, (int) output.size());
        return echo > 0.01f && echo > 10.0f * peakIn (64, peakAt - 64);
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
    test::FakePlayHead playHead;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};
} // namespace

TEST_P (HostedRealtimeSafety, SteadyPlayingBlocksThroughTheWrapperNeitherAllocateNorFree)
{
    const auto& s = GetParam();
    const auto response = writeResponseIntoLibrary();
    ASSERT_TRUE (response.existsAsFile());

    // A processor driven directly holds the settings; the hosted instance receives them
    // through its state (response included) and then as parameter changes.
    test::RenderHarness settings (s.sampleRate, s.blockSize, s.channels);

    // First every step a Reverb step with the reverb straight to the output, to hear when the
    // loader has brought the response in.
    settings.setAllSteps (reverbMode);
    settings.set (ParamIDs::reverbMix, 1.0f);
    settings.set (ParamIDs::reverbEffected, 0.0f);
    settings.processor.setIRFile (response);
    ASSERT_EQ (settings.processor.getIRFileName(), "HostedRoom.wav");

    const auto state = hostStateWith (*instance, settings.processor);
    ASSERT_FALSE (state.isEmpty());
    instance->setStateInformation (state.getData(), (int) state.getSize());
    prepare();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    bool loaded = false;
    while (! loaded && std::chrono::steady_clock::now() < deadline)
    {
        loaded = clickComesBackThroughTheResponse();
        if (! loaded)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    ASSERT_TRUE (loaded) << "the response named in the state was not heard within 30 s";

    // Then everything on, every mode side by side; the response's shape stays, so it stays loaded.
    realtime::switchEverythingOn (settings, s.filterPosition);
    realtime::setSteps (settings, realtime::mixedModes);
    playHead.bpm = settings.playHead.bpm;
    copyParameters (settings.processor, *instance);

    auto* dryWet = instance->getParameters()[settings.processor.apvts.getParameter (ParamIDs::dryWet)->getParameterIndex()];
    auto* cutoff = instance->getParameters()[settings.processor.apvts.getParameter (ParamIDs::filter1Cutoff)->getParameterIndex()];
    auto* feedback = instance->getParameters()[settings.processor.apvts.getParameter (ParamIDs::delayFeedback)->getParameterIndex()];

    // Enough blocks to pass the whole pattern (one second at 240 bpm on a 1/32 grid) twice.
    const auto measured = juce::jmax (64, 2 * (int) std::ceil (s.sampleRate / s.blockSize));
    juce::Random random (7);
    audiothread::Report total;

    for (int block = 0; block < warmUpBlocks + measured; ++block)
    {
        for (int ch = 0; ch < s.channels; ++ch)
            for (int i = 0; i < s.blockSize; ++i)
                buffer.setSample (ch, i, random.nextFloat() - 0.5f);

        if (s.automatesEveryBlock)
        {
            dryWet->setValueNotifyingHost (random.nextFloat());
            cutoff->setValueNotifyingHost (random.nextFloat());
            feedback->setValueNotifyingHost (random.nextFloat() * 0.9f);
        }

        realtime::add (total, processBlock (block >= warmUpBlocks));
    }

    // Locks are left to the tests that drive the processor directly: by JUCE's design the host
    // takes its process lock around the call and the wrapper the processor's callback lock
    // around processBlock, each at every block. Heap calls must be none at all.
    EXPECT_EQ (total.allocations, 0) << realtime::describeHeapCalls (total);
    EXPECT_EQ (total.frees, 0) << realtime::describeHeapCalls (total);
}

INSTANTIATE_TEST_SUITE_P (
    Sessions, HostedRealtimeSafety,
    ::testing::Values (Session { "Stereo48kFiltersAtOutput", 48000.0, 512, 2, 2 },
                       Session { "Mono44kFiltersOnWetPath", 44100.0, 256, 1, 1 },
                       Session { "Stereo48kAutomatedEveryBlock", 48000.0, 512, 2, 0, true }),
    [] (const ::testing::TestParamInfo<Session>& c) { return std::string (c.param.name); });
