// Loads the built Corvanel.vst3 through JUCE's own VST3 hosting, as a DAW would, and checks
// what the host sees of it.
#include "core/PluginProcessor.h"
#include "support/FakePlayHead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
class HostedPlugin : public ::testing::Test
{
protected:
    // Runs once for the whole suite: the bundle is scanned a single time, and the description
    // stays null unless exactly one plug-in type is found, which makes SetUp fail every test.
    static void SetUpTestSuite()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, CORVANEL_VST3_PATH);

        if (found.size() == 1)
            description = std::make_unique<juce::PluginDescription> (*found[0]);
    }

    // A bundle that does not load fails every test rather than skipping it.
    void SetUp() override { ASSERT_NE (description, nullptr) << "no plug-in found in " << CORVANEL_VST3_PATH; }

    // Drops the shared description after the suite's last test, so the next run of the suite scans
    // the bundle again.
    static void TearDownTestSuite() { description.reset(); }

    // Each test gets fresh instances built from the shared description. On failure it records a
    // non-fatal failure and returns null, so callers still need their own ASSERT_NE before they
    // use the result.
    std::unique_ptr<juce::AudioPluginInstance> createInstance (double rate = 48000.0, int block = 512)
    {
        juce::VST3PluginFormat format;
        juce::String error;
        auto instance = format.createInstanceFromDescription (*description, rate, block, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    // Shared by every test in the suite; it is written only by SetUpTestSuite and
    // TearDownTestSuite.
    static std::unique_ptr<juce::PluginDescription> description;
};

std::unique_ptr<juce::PluginDescription> HostedPlugin::description;

// A processor built directly, not hosted, gives the string IDs in getParameters order. The hosted
// list must match this order for its first 268 entries.
juce::StringArray referenceParameterIds()
{
    CorvanelAudioProcessor local;
    juce::StringArray ids;
    for (auto* p : local.getParameters())
        ids.add (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID());
    return ids;
}

} // namespace

TEST_F (HostedPlugin, DescribesItselfAsThePellomarEffect)
{
    EXPECT_EQ (description->name, "Corvanel");
    EXPECT_EQ (description->manufacturerName, "Pellomar");
    EXPECT_EQ (description->version, "0.9.0");
    EXPECT_EQ (description->pluginFormatName, "VST3");
    EXPECT_TRUE (description->category.contains ("Fx")) << description->category;
    EXPECT_FALSE (description->isInstrument);
    EXPECT_EQ (description->numInputChannels, 2);
    EXPECT_EQ (description->numOutputChannels, 2);
}

TEST_F (HostedPlugin, ExposesTheLayoutPlusTheWrappersBypass)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    // The host IDs are the 31-bit hashes of the string IDs, in layout order.
    const auto reference = referenceParameterIds();
    const auto& params = instance->getParameters();
    // 268 layout parameters, plus the wrapper's bypass appended as entry 268.
    ASSERT_EQ (params.size(), 269);

    for (int i = 0; i < 268; ++i)
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[i]);
        ASSERT_NE (hosted, nullptr);
        // The top bit of the string's hash is cleared, then the value is printed in decimal, so a
        // hash of 0x80000005 becomes the ID "5".
        const auto expectedId = (juce::uint32) reference[i].hashCode() & 0x7fffffffu;
        EXPECT_EQ (hosted->getParameterID(), juce::String (expectedId)) << reference[i];
    }

    // These spots pin the order: the layout's first parameter, the first step parameter at 44, and
    // the last step parameter at 267.
    EXPECT_EQ (params[0]->getName (100), "Grid Size");
    EXPECT_EQ (params[44]->getName (100), "Step 0 Mode");
    EXPECT_EQ (params[267]->getName (100), "F2 Step 31 Res");
    EXPECT_EQ (instance->getBypassParameter(), params[268]);
}

TEST_F (HostedPlugin, AcceptsMatchingMonoOrStereoAndRefusesMonoToStereo)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    // Only cases where input and output match are accepted; either direction of a mono/stereo
    // mismatch is refused.
    struct Case { juce::AudioChannelSet in, out; bool accepted; };
    const Case cases[] = {
        { juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), true },
        { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), false },
        { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (instance->checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST_F (HostedPlugin, ReportsNoLatencyAndPassesAudioWhileStopped)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    test::FakePlayHead playHead;
    // A stopped transport: the step sequence does not run, so the output must equal the input bit
    // for bit.
    playHead.playing = false;
    instance->setPlayHead (&playHead);
    instance->prepareToPlay (48000.0, 512);

    EXPECT_EQ (instance->getLatencySamples(), 0);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (42);

    for (int block = 0; block < 8; ++block)
    {
        // Fresh noise in [-1, 1) each block, kept apart from the processed buffer so it can be
        // compared exactly. ASSERT_EQ ends the test at the first differing sample.
        juce::AudioBuffer<float> input (2, 512);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                input.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

        buffer.makeCopyOf (input);
        instance->processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i)) << "block " << block << " ch " << ch << " sample " << i;
    }

    instance->releaseResources();
}

namespace
{

// Linear search by display name, truncated to 100 characters; returns the first match, or null
// when no parameter has that name.
juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}
} // namespace

TEST_F (HostedPlugin, PlaysTheStepSequenceWhileTheHostPlays)
{
    auto instance = createInstance (48000.0, 512);
    ASSERT_NE (instance, nullptr);

    // Step 0 muted, both filters off so the output is the step effect alone.
    auto* mode0 = parameterNamed (*instance, "Step 0 Mode");
    ASSERT_NE (mode0, nullptr);
    // Normalised value 3/12 picks choice index 3 on a 0 to 12 scale.
    mode0->setValueNotifyingHost (3.0f / 12.0f); // "Mute"
    parameterNamed (*instance, "F1 Enable")->setValueNotifyingHost (0.0f);
    parameterNamed (*instance, "F2 Enable")->setValueNotifyingHost (0.0f);

    test::FakePlayHead playHead;
    instance->setPlayHead (&playHead);
    instance->prepareToPlay (48000.0, 512);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 512);

    // 1/16 at 120 bpm is 6000 samples: sample 100 of the first twelve blocks lies in the muted
    // step 0, block 12 (samples 6144 to 6655) in step 1, which plays the input.
    for (int block = 0; block < 13; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 512);

        instance->processBlock (buffer, midi);
        *playHead.ppq += 512.0 / 24000.0;

        // Block 11 covers samples 5632 to 6143, so its sample 100 (5732) is still before step 1 at
        // 6000. Block 12's sample 100 is 6244, which falls in step 1 and passes the 0.5 input
        // through.
        const auto expected = block < 12 ? 0.0f : 0.5f;
        EXPECT_NEAR (buffer.getSample (0, 100), expected, 1.0e-6f) << "block " << block;
        EXPECT_NEAR (buffer.getSample (1, 300), expected, 1.0e-6f) << "block " << block;
    }

    instance->releaseResources();
}

TEST_F (HostedPlugin, StateSavedByOneInstanceRestoresInAnother)
{
    auto first = createInstance();
    auto second = createInstance();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    // Three values away from their defaults, so that the restored state shows it carries host-set
    // values.
    parameterNamed (*first, "Grid Size")->setValueNotifyingHost (0.0f);
    parameterNamed (*first, "Step 12 Len")->setValueNotifyingHost (1.0f);
    parameterNamed (*first, "Feedback")->setValueNotifyingHost (0.25f);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    second->setStateInformation (state.getData(), (int) state.getSize());

    const auto& a = first->getParameters();
    const auto& b = second->getParameters();
    ASSERT_EQ (a.size(), b.size());
    // Only the 268 layout parameters are compared; the wrapper's bypass at 268 is left out.
    for (int i = 0; i < 268; ++i)
        EXPECT_FLOAT_EQ (a[i]->getValue(), b[i]->getValue()) << a[i]->getName (100);
}

TEST_F (HostedPlugin, ReportsHowLongItCanSoundAfterItsInputStops)
{
    auto instance = createInstance (48000.0, 512);
    ASSERT_NE (instance, nullptr);

    test::FakePlayHead playHead;
    instance->setPlayHead (&playHead);
    instance->prepareToPlay (48000.0, 512);

    // Echoes fall by 60 dB after 1 + log(0.001) / log(feedback) passes of the delay time.
    const auto echoes = [] (double delay, double feedback, double echoesPerLevel = 1.0)
    {
        // Worked example: delay 0.5 s and feedback 0.5 give ln(0.001) / ln(0.5) ≈ 9.97, so 1 +
        // 9.97 = 10.97 passes, or about 5.48 s. With zero feedback only the single pass of the
        // delay time counts.
        return delay * echoesPerLevel * (1.0 + (feedback > 0.0 ? std::log (0.001) / std::log (feedback) : 0.0));
    };
    const auto infinite = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* what;
        // Cases share one instance, so every later case inherits the values set by the cases
        // before it.
        std::vector<std::pair<const char*, float>> normalisedValues; // applied on top of the case before
        double bpm;
        double expected;
    };

    const Case cases[] = {
        { "the defaults: a 1/4 note delay at 120 bpm, feedback 50%", {}, 120.0, echoes (0.5, 0.5) },
        { "the same at 60 bpm", {}, 60.0, echoes (1.0, 0.5) },
        { "feedback 100% sustains the echoes", { { "Feedback", 1.0f } }, 120.0, infinite },
        { "no feedback, a free 250 ms: one echo", { { "Feedback", 0.0f }, { "Delay Sync", 0.0f }, { "Delay Time Ms", 0.125f } }, 120.0, 0.25 },
        { "a Reverse step replays ten seconds of history", { { "Step 5 Mode", 6.0f / 12.0f } }, 120.0, 10.25 },
        { "ping-pong repeats every level twice", { { "Step 5 Mode", 0.0f }, { "Feedback", 0.25f }, { "Ping Pong Mode", 0.5f } }, 120.0, echoes (0.25, 0.25, 2.0) },
        { "a synced whole note at 60 bpm wraps to the line's two seconds", { { "Feedback", 0.0f }, { "Ping Pong Mode", 0.0f }, { "Delay Sync", 1.0f }, { "Delay Note", 0.0f } }, 60.0, 2.0 },
    };

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 512);

    for (const auto& c : cases)
    {
        for (const auto& [name, value] : c.normalisedValues)
        {
            auto* param = parameterNamed (*instance, name);
            ASSERT_NE (param, nullptr) << name;
            param->setValueNotifyingHost (value);
        }

        // The values and the tempo reach the plug-in with a playing block, as from a host.
        playHead.bpm = c.bpm;
        buffer.clear();
        // One silent block is processed first, so the queued parameter changes and the new tempo
        // reach the plug-in before the tail is read.
        instance->processBlock (buffer, midi);

        const auto tail = instance->getTailLengthSeconds();
        // An infinite expectation is checked with isinf, because EXPECT_NEAR cannot compare
        // infinities. Finite tails must match to within one sample at 48 kHz.
        if (std::isinf (c.expected))
            EXPECT_TRUE (std::isinf (tail)) << c.what << ": " << tail;
        else
            EXPECT_NEAR (tail, c.expected, 1.0 / 48000.0) << c.what;
    }

    instance->releaseResources();
}
