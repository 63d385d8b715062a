// The built Corvanel.vst3, hosted through JUCE's VST3 hosting, under what hosts and users do to
// a plug-in: sample rates from 22050 to 192000 Hz, blocks from 1 to 4096 samples and blocks that
// change size at every call, mono and stereo, every parameter at its minimum, its maximum and
// at random values with automation at every block, jumps and stops of the transport, and NaN
// and infinite input samples. It must not crash or hang; its output must be finite before any
// bad input, and once clean input has run for the length of the input history (10 seconds,
// which holds the bad samples until then) the output must be finite again and stay so.
#include "support/BuildFlavour.h"
#include "support/FakePlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace
{
constexpr double historySeconds = 10.0;


/** One hosted instance and the host's side of playing it. */
class HostSession
{
public:
    enum class Input { noise, silence, nonFinite };
    enum class Automation { none, everyBlock };

    struct Outcome
    {
        juce::int64 samples = 0;
        juce::int64 nonFinite = 0, firstNonFiniteAt = -1;
        juce::int64 subnormal = 0;
        juce::int64 changed = 0; // finite output samples that differ from their input
    };

    HostSession (juce::AudioPluginInstance& pluginToPlay, double rate, int maxBlock, bool varyingBlocks, int numChannels, int seed)
        : plugin (pluginToPlay), sampleRate (rate), maximumBlock (maxBlock), varying (varyingBlocks),
          channels (numChannels), random (seed), buffer (numChannels, maxBlock), inputCopy (numChannels, maxBlock)
    {
        for (auto* p : plugin.getParameters())
            if (p != plugin.getBypassParameter())
                parameters.add (p);

        plugin.setPlayHead (&head);
    }

    test::FakePlayHead head;

    /** Every parameter at once to the same normalised value (0 minimum, 1 maximum). */
    void setAll (float normalised)
    {
        for (auto* p : parameters)
            p->setValueNotifyingHost (normalised);
    }

    void setAllRandom()
    {
        for (auto* p : parameters)
            p->setValueNotifyingHost (random.nextFloat());
    }

    int numParameters() const { return parameters.size(); }

    /** Plays `seconds` of audio in host blocks. */
    Outcome play (double seconds, Input input, Automation automation)
    {
        return playSamples ((juce::int64) std::ceil (seconds * sampleRate), input, automation);
    }

    Outcome playSamples (juce::int64 total, Input input, Automation automation)
    {
        Outcome outcome;
        juce::MidiBuffer midi;

        while (outcome.samples < total)
        {
            const auto remaining = (int) juce::jmin<juce::int64> (maximumBlock, total - outcome.samples);
            const auto n = varying ? juce::jmin (remaining, 1 + random.nextInt (maximumBlock)) : remaining;
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), channels, 0, n);
            fill (block, input);
            inputCopy.makeCopyOf (block, true);

            if (automation == Automation::everyBlock)
                automate (n);

            plugin.processBlock (block, midi);

            for (int ch = 0; ch < channels; ++ch)
            {
                const auto* x = block.getReadPointer (ch);
                const auto* in = inputCopy.getReadPointer (ch);
                for (int i = 0; i < n; ++i)
                {
                    if (x[i] != in[i])
                        ++outcome.changed;

                    if (! std::isfinite (x[i]))
                    {
                        if (outcome.nonFinite++ == 0)
                            outcome.firstNonFiniteAt = outcome.samples + i;
                    }
                    else if (std::fpclassify (x[i]) == FP_SUBNORMAL)
                    {
                        ++outcome.subnormal;
                    }
                }
            }

            outcome.samples += n;
            if (head.playing)
                *head.ppq += n * *head.bpm / (60.0 * sampleRate);
        }

        return outcome;
    }

private:
    juce::AudioPluginInstance& plugin;
    const double sampleRate;
    const int maximumBlock;
    const bool varying;
    const int channels;
    juce::Random random;
    juce::AudioBuffer<float> buffer, inputCopy;
    juce::Array<juce::AudioProcessorParameter*> parameters;

    void fill (juce::AudioBuffer<float>& block, Input input)
    {
        constexpr float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity() };

        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                float x = 0.0f;
                if (input == Input::noise)
                    x = random.nextFloat() - 0.5f;
                else if (input == Input::nonFinite)
                    x = random.nextInt (4) == 0 ? random.nextFloat() - 0.5f : bad[random.nextInt (3)];
                block.setSample (ch, i, x);
            }
    }

    /** What a host does between two blocks: moves a few parameters (one per sample of very
        short blocks, so that 1-sample blocks stay affordable), now and then relocates the
        transport, changes the tempo, or stops and starts. */
    void automate (int blockSamples)
    {
        const auto moves = juce::jlimit (1, 8, blockSamples / 16);
        for (int k = 0; k < moves; ++k)
            parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());

        const auto dice = random.nextInt (200);
        if (dice == 0)
            head.ppq = random.nextDouble() * 64.0 - 4.0; // a loop or a jump, pre-roll included
        else if (dice == 1)
            head.bpm = 20.0 + random.nextDouble() * 280.0;
        else if (dice == 2)
            head.playing = ! head.playing;
        else if (! head.playing && dice < 20)
            head.playing = true;
    }
};

std::unique_ptr<juce::PluginDescription> loadDescription()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, CORVANEL_VST3_PATH);
    return found.size() == 1 ? std::make_unique<juce::PluginDescription> (*found[0]) : nullptr;
}

std::unique_ptr<juce::AudioPluginInstance> instantiate (const juce::PluginDescription& description, double rate,
                                                        int block, int channels)
{
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (description, rate, block, error);
    if (instance == nullptr)
        return nullptr;

    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! instance->setBusesLayout (layout))
        return nullptr;

    instance->setRateAndBufferSizeDetails (rate, block);
    instance->prepareToPlay (rate, block);
    return instance;
}

struct TortureCase
{
    const char* name;
    double sampleRate;
    int maxBlock;
    bool varyingBlocks;
    int channels;
    double bpm;
};

void PrintTo (const TortureCase& c, std::ostream* os) { *os << c.name; }

class HostedBundle : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { description = loadDescription(); }
    static void TearDownTestSuite() { description.reset(); }
    void SetUp() override { ASSERT_NE (description, nullptr) << "no plug-in found in " << CORVANEL_VST3_PATH; }

    static std::unique_ptr<juce::PluginDescription> description;
};

std::unique_ptr<juce::PluginDescription> HostedBundle::description;

class HostTorture : public HostedBundle, public ::testing::WithParamInterface<TortureCase> {};

/** A hosted parameter by its name, as a host's generic editor shows it. */
juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}
} // namespace

//==============================================================================
TEST_P (HostTorture, SurvivesExtremesAutomationAndBadInputAndRecovers)
{
    const auto& c = GetParam();
    auto plugin = instantiate (*description, c.sampleRate, c.maxBlock, c.channels);
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->getTotalNumInputChannels(), c.channels);

    HostSession session (*plugin, c.sampleRate, c.maxBlock, c.varyingBlocks, c.channels, (int) c.sampleRate + c.maxBlock);
    session.head.bpm = c.bpm;
    ASSERT_GE (session.numParameters(), 268);

    using Input = HostSession::Input;
    using Automation = HostSession::Automation;

    // Every parameter at its minimum, then its maximum, then all at random, then automated.
    struct Phase { const char* name; std::function<void()> set; double seconds; Automation automation; };
    const Phase phases[] = {
        { "all at minimum", [&] { session.setAll (0.0f); }, 1.0, Automation::none },
        { "all at maximum", [&] { session.setAll (1.0f); }, 1.0, Automation::none },
        { "all at random values", [&] { session.setAllRandom(); }, 1.0, Automation::none },
        { "automation at every block", [] {}, 2.0, Automation::everyBlock },
    };

    for (const auto& phase : phases)
    {
        phase.set();
        const auto out = session.play (phase.seconds, Input::noise, phase.automation);
        ASSERT_EQ (out.nonFinite, 0) << phase.name << ": first at sample " << out.firstNonFiniteAt;

        // The plug-in really plays: random settings and automation change the sound.
        if (phase.automation == Automation::everyBlock)
        {
            EXPECT_GT (out.changed, out.samples / 10) << phase.name;
        }
    }

    // A few blocks of NaN and infinite input while the host keeps automating; anything may come
    // out of them and of the history that holds them, but nothing may stay stuck.
    session.playSamples (3 * c.maxBlock, Input::nonFinite, Automation::everyBlock);
    session.play (historySeconds, Input::noise, Automation::everyBlock);

    const auto recovered = session.play (2.0, Input::noise, Automation::everyBlock);
    EXPECT_EQ (recovered.nonFinite, 0) << "10 s after the bad input, first non-finite output at sample "
                                       << recovered.firstNonFiniteAt << " of the next 2 s";
    plugin->releaseResources();
}

// Every rate from 22050 to 192000 Hz, block sizes 1 to 4096, fixed and varying, mono and stereo,
// slow and fast tempi. The sanitizer builds run the two cheapest cases.
std::vector<TortureCase> tortureCases()
{
    if (test::slowSanitizerBuild)
        return { { "Mono22050VaryingBlocks", 22050.0, 1024, true, 1, 120.0 },
                 { "Stereo48000Block512", 48000.0, 512, false, 2, 174.0 } };

    return { { "Mono22050SingleSampleBlocks", 22050.0, 1, false, 1, 120.0 },
             { "Stereo44100VaryingUpTo4096", 44100.0, 4096, true, 2, 93.0 },
             { "Stereo48000Block64", 48000.0, 64, false, 2, 300.0 },
             { "Mono88200VaryingUpTo512", 88200.0, 512, true, 1, 60.0 },
             { "Stereo96000Block4096", 96000.0, 4096, false, 2, 140.0 },
             { "Stereo176400Block7", 176400.0, 7, false, 2, 120.0 },
             { "Mono192000VaryingUpTo4096", 192000.0, 4096, true, 1, 20.0 },
             { "Stereo192000Block1024", 192000.0, 1024, false, 2, 240.0 } };
}

INSTANTIATE_TEST_SUITE_P (Hosts, HostTorture, ::testing::ValuesIn (tortureCases()),
                          [] (const ::testing::TestParamInfo<TortureCase>& c) { return std::string (c.param.name); });

//==============================================================================
// Denormal arithmetic can cost a hundred times a normal operation, and decaying filter states,
// feedback and reverb tails are where it comes from. Timing is not asserted here; instead the
// property behind a slowdown is: after a loud passage, long silence must never produce a
// subnormal output sample (a flushed engine gives exact zeros or normal values).
TEST_F (HostedBundle, LongSilenceAfterSoundLeavesNoSubnormalOutput)
{
    for (const auto channels : { 2, 1 })
    {
        SCOPED_TRACE (channels == 2 ? "stereo" : "mono");
        constexpr double rate = 48000.0;
        auto plugin = instantiate (*description, rate, 512, channels);
        ASSERT_NE (plugin, nullptr);
        HostSession session (*plugin, rate, 512, false, channels, 5);

        // Every tail on: resonant filters, long feedback, the reverb, and steps that replay the
        // history in every mode. Values go in as the text a host's generic editor would send.
        const std::pair<const char*, const char*> settings[] = {
            { "Dry/Wet", "80" }, { "F1 Enable", "1" }, { "F2 Enable", "1" }, { "F1 Res", "9" }, { "F2 Res", "9" },
            { "Feedback", "90" }, { "Reverb Mix", "100" },
        };
        for (const auto& [name, text] : settings)
        {
            auto* p = parameterNamed (*plugin, name);
            ASSERT_NE (p, nullptr) << name;
            p->setValueNotifyingHost (p->getValueForText (text));
        }
        for (int k = 0; k < 32; ++k)
        {
            auto* mode = parameterNamed (*plugin, "Step " + juce::String (k) + " Mode");
            ASSERT_NE (mode, nullptr);
            mode->setValueNotifyingHost ((float) (k % 13) / 12.0f);
        }

        const auto loud = session.play (2.0, HostSession::Input::noise, HostSession::Automation::none);
        ASSERT_EQ (loud.nonFinite, 0);

        const auto silence = session.play (test::slowSanitizerBuild ? 15.0 : 40.0, HostSession::Input::silence,
                                           HostSession::Automation::none);
        EXPECT_EQ (silence.nonFinite, 0);
        EXPECT_EQ (silence.subnormal, 0);
        plugin->releaseResources();
    }
}
