// The delay and the reverb skip their work while their input is silent and nothing is left
// ringing in them. The same sessions rendered with skipping on and off must give the same
// output, bit for bit: after long silence, when input returns, and when the response changes
// while everything is silent.
#include "support/AudioFiles.h"
#include "core/state/ParameterIDs.h"
#include "support/RenderHarness.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int delayMode = 11;
constexpr int reverbMode = 12;
constexpr int normalMode = 0;

/** A decaying noise response, stereo. */
std::vector<std::vector<float>> decayingNoise (int length, int seed)
{
    juce::Random random (seed);
    std::vector<std::vector<float>> channels (2, std::vector<float> ((size_t) length));
    for (auto& channel : channels)
        for (int i = 0; i < length; ++i)
            channel[(size_t) i] = (random.nextFloat() * 2.0f - 1.0f) * std::exp (-6.0f * (float) i / (float) length);
    return channels;
}

/** Two processors set up alike, one skipping silence and one processing everything, driven
    in lockstep; every rendered sample of both is kept. */
struct Pair
{
    Pair()
    {
        processing.processor.setSkippingSilence (false);
    }

    template <typename Fn>
    void both (Fn&& fn)
    {
        fn (skipping);
        fn (processing);
    }

    void render (const test::signals::Fn& input, int numSamples)
    {
        const auto a = skipping.render (input, numSamples, rendered);
        const auto b = processing.render (input, numSamples, rendered);
        rendered += numSamples;

        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < numSamples; ++i)
            {
                const auto x = a.getSample (ch, i), y = b.getSample (ch, i);
                if (std::memcmp (&x, &y, sizeof (float)) != 0 && differences++ == 0)
                    firstDifference = "channel " + std::to_string (ch) + " at " + std::to_string (rendered - numSamples + i)
                                    + ": " + std::to_string (x) + " vs " + std::to_string (y);
            }
    }

    void silence (double seconds) { render (test::signals::silence(), (int) (seconds * rate)); }

    /** Requests the response in both, renders the block that takes the request, and waits
        until both loaders have it ready, so both take it over in the same block. */
    bool load (const juce::File& file)
    {
        both ([&] (auto& h) { h.processor.reverbUnit.requestImpulseResponse (file); });
        silence ((double) blockSize / rate);

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        while (! (skipping.processor.reverbUnit.hasResponseReady() && processing.processor.reverbUnit.hasResponseReady()))
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        return true;
    }

    test::RenderHarness skipping { rate, blockSize, 2 }, processing { rate, blockSize, 2 };
    int rendered = 0;
    long differences = 0;
    std::string firstDifference;
};

test::signals::Fn burst (int seed) { return test::signals::noise (seed, 0.5f); }
} // namespace

TEST (SilenceSkipping, DelaySessionsComeOutTheSameAsWithEverythingProcessed)
{
    struct Case { const char* name; float feedback; float effected; int pingPong; };

    for (auto c : { Case { "no feedback, to the output", 0.0f, 0.0f, 0 },
                    Case { "feedback, into the history", 0.25f, 1.0f, 0 },
                    Case { "ping-pong feedback", 0.25f, 0.0f, 1 } })
    {
        SCOPED_TRACE (c.name);
        Pair pair;
        pair.both ([&] (auto& h)
        {
            for (int k = 0; k < 32; ++k)
                h.set (ParamIDs::stepMode (k), (float) (k % 2 == 0 ? delayMode : normalMode));
            h.set (ParamIDs::delayNote, 8.0f); // 1/8
            h.set (ParamIDs::delayFeedback, c.feedback);
            h.set (ParamIDs::delayEffected, c.effected);
            h.set (ParamIDs::delayPingPongMode, (float) c.pingPong);
            h.set (ParamIDs::delaySlope, 7.0f);
            h.set (ParamIDs::deClick, 2.0f);
        });

        pair.render (burst (1), (int) (0.3 * rate));
        pair.silence (40.0);
        EXPECT_TRUE (pair.skipping.processor.isDelayQuiet()); // so the silence was skipped

        // Input returns after the long silence, then stops for a short while only.
        pair.render (burst (2), (int) (0.2 * rate));
        pair.silence (0.5);
        pair.render (burst (3), 1000);
        pair.silence (3.0);

        EXPECT_EQ (pair.differences, 0) << pair.firstDifference;
    }
}

TEST (SilenceSkipping, ReverbSessionsComeOutTheSameAsWithEverythingProcessed)
{
    TemporaryFolder folder;
    const auto first = folder / "first.wav";
    const auto second = folder / "second.wav";
    ASSERT_TRUE (test::writeWav (first, decayingNoise (15000, 1), rate));
    ASSERT_TRUE (test::writeWav (second, decayingNoise (40000, 2), 44100.0));

    for (float effected : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (effected);
        Pair pair;
        pair.both ([&] (auto& h)
        {
            for (int k = 0; k < 32; ++k)
                h.set (ParamIDs::stepMode (k), (float) (k % 4 == 0 ? reverbMode : normalMode));
            h.set (ParamIDs::reverbEffected, effected);
            h.set (ParamIDs::reverbSlope, 7.0f);
            h.set (ParamIDs::reverbLowCut, 80.0f);
        });

        // Silence before any response, then a response, sound, and silence long enough for
        // the tail and the cut stages to die away completely.
        pair.silence (1.0);
        ASSERT_TRUE (pair.load (first));
        pair.render (burst (4), (int) (0.3 * rate));
        pair.silence (4.0);
        EXPECT_TRUE (pair.skipping.processor.reverbUnit.convolution.isQuiet (2));

        // Input returns.
        pair.render (burst (5), (int) (0.2 * rate));
        pair.silence (4.0);

        // The response changes (another rate, so resampled) while everything is silent, then
        // sound arrives during and after the cross-fade.
        ASSERT_TRUE (pair.load (second));
        pair.silence (0.01);
        pair.render (burst (6), (int) (0.2 * rate));
        pair.silence (5.0);
        pair.render (burst (7), 700);
        pair.silence (1.0);

        EXPECT_EQ (pair.differences, 0) << pair.firstDifference;
    }
}
