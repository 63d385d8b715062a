// The tempo-synced delay on rendered audio. At 48 kHz and 120 bpm a quarter note is 24000 samples
// and a 1/16 grid step 6000. Unless a test says otherwise step 0 is a Delay step, every other
// step Normal, "DryWet" 1 and "DelayEffected" off, so the output is the input plus the delay's
// output and an impulse at sample 0 shows each echo on its own.
#include "support/RenderHarness.h"
#include "core/state/ParameterIDs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using test::RenderHarness;
namespace signals = test::signals;

namespace
{
enum Mode { Normal = 0, Mute = 3, Reverse = 6, Delay = 11 };
constexpr int quarter = 24000;

/** Step 0 is a Delay step, every other step Normal; the echoes come out after the mix. */
void delayOnStepZero (RenderHarness& r)
{
    r.setAllSteps (Normal);
    r.set ("StepMode_0", Delay);
    r.set (ParamIDs::delayEffected, 0.0f);
}

float coefficient (float hz, float sampleRate)
{
    return 1.0f - std::exp (-2.0f * 3.14159265358979323846f * hz / sampleRate);
}

/** The chained cut stages (a one-pole low-pass at the high cut, then a one-pole high-pass at the
    low cut, per stage) from rest, applied to a short input. */
std::vector<float> cutChain (const std::vector<float>& input, int stages, float highCutHz, float lowCutHz, float sampleRate)
{
    const auto hc = coefficient (highCutHz, sampleRate), lc = coefficient (lowCutHz, sampleRate);
    std::vector<float> h ((size_t) stages, 0.0f), l ((size_t) stages, 0.0f), out;

    for (auto x : input)
    {
        for (size_t k = 0; k < (size_t) stages; ++k)
        {
            h[k] += hc * (x - h[k]);
            l[k] += lc * (h[k] - l[k]);
            x = h[k] - l[k];
        }
        out.push_back (x);
    }
    return out;
}

/** Level of the first sample of an echo of a unit impulse after the default cut filters
    (20 Hz to 20 kHz) with `stages` stages. */
float firstSampleGain (int stages = 4, float sampleRate = 48000.0f)
{
    return cutChain ({ 1.0f }, stages, 20000.0f, 20.0f, sampleRate)[0];
}

class DelayUnitTest : public ::testing::Test
{
protected:
    RenderHarness h;

    void SetUp() override
    {
        h.setAllSteps (Normal);
        h.set ("StepMode_0", Delay);
        h.set (ParamIDs::delayEffected, 0.0f);
    }

    /** Stereo impulse at sample `at`: 1 on the left and `right` on the right. */
    static signals::Fn stereoImpulse (int at, float right)
    {
        return [at, right] (int ch, int i) { return i == at ? (ch == 0 ? 1.0f : right) : 0.0f; };
    }
};
} // namespace

//==============================================================================
TEST_F (DelayUnitTest, QuarterNoteEchoArrivesAt24000WithTheLevelOfTheCutStages)
{
    for (int slope : { 0, 3, 7 }) // "6dB/oct" runs one stage, "24dB/oct" four, "48dB/oct" eight
    {
        SCOPED_TRACE (slope);
        RenderHarness r;
        delayOnStepZero (r);
        r.set (ParamIDs::delaySlope, (float) slope);
        r.set (ParamIDs::delayFeedback, 0.0f);

        const auto out = r.render (signals::impulse (0), quarter + 8);
        const auto expected = cutChain ({ 1, 0, 0, 0, 0, 0, 0, 0 }, slope + 1, 20000.0f, 20.0f, 48000.0f);

        EXPECT_EQ (out.getSample (0, 0), 1.0f); // the dry impulse itself
        for (int i = 1; i < quarter; ++i)
            ASSERT_EQ (out.getSample (0, i), 0.0f) << i;
        for (int k = 0; k < 8; ++k)
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_NEAR (out.getSample (ch, quarter + k), expected[(size_t) k], 1e-6f) << k;
    }
}

TEST_F (DelayUnitTest, NoteTableAndFreeTimesPlaceTheEcho)
{
    struct Case { const char* name; bool sync; float note; float ms; double bpm; int echoAt; };
    const Case cases[] = {
        { "1/8 synced", true, 8, 0, 120.0, 12000 },
        { "1/8T synced", true, 9, 0, 120.0, 8000 },
        { "1/4D synced", true, 4, 0, 120.0, 36000 },
        { "250 ms free", false, 0, 250.0f, 120.0, 12000 },
        { "free ignores the tempo", false, 0, 250.0f, 90.0, 12000 },
        // A free time of 0 ms reads the slot written one line length ago: two seconds.
        { "0 ms is two seconds", false, 0, 0.0f, 120.0, 96000 },
        { "2000 ms is two seconds", false, 0, 2000.0f, 120.0, 96000 },
        // A synced time longer than the line wraps: 1/2D at 60 bpm is 144000, minus 96000.
        { "1/2D at 60 bpm wraps", true, 1, 0, 60.0, 48000 },
        { "1/1 at 120 bpm is two seconds", true, 0, 0, 120.0, 96000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RenderHarness r;
        delayOnStepZero (r);
        r.set (ParamIDs::delayFeedback, 0.0f);
        r.set (ParamIDs::delaySync, c.sync ? 1.0f : 0.0f);
        r.set (ParamIDs::delayNote, c.note);
        r.set (ParamIDs::delayTimeMs, c.ms);
        r.playHead.bpm = c.bpm;

        const auto out = r.render (signals::impulse (0), c.echoAt + 2);
        float before = 0.0f;
        for (int i = 1; i < c.echoAt; ++i)
            before = std::max (before, std::abs (out.getSample (0, i)));

        EXPECT_EQ (before, 0.0f);
        EXPECT_NEAR (out.getSample (0, c.echoAt), firstSampleGain(), 1e-6f);
    }
}

TEST_F (DelayUnitTest, FractionalDelaySplitsTheEchoBetweenTwoSamples)
{
    // At 44.1 kHz 5 ms is 220.5 samples: the impulse comes back as two halves, each passing the
    // one cut stage in turn.
    RenderHarness r (44100.0);
    r.setAllSteps (Normal);
    r.set ("StepMode_0", Delay);
    r.set (ParamIDs::delayEffected, 0.0f);
    r.set (ParamIDs::delayFeedback, 0.0f);
    r.set (ParamIDs::delaySync, 0.0f);
    r.set (ParamIDs::delayTimeMs, 5.0f);
    r.set (ParamIDs::delaySlope, 0.0f);

    const auto delay = (float) (44100.0 / 1000.0) * 5.0f;
    const auto late = delay - 220.0f; // weight of the impulse at sample 220 (0.5 up to float rounding)
    const auto expected = cutChain ({ 1.0f - (221.0f - delay), 1.0f - late, 0.0f }, 1, 20000.0f, 20.0f, 44100.0f);

    const auto out = r.render (signals::impulse (0), 230);
    EXPECT_EQ (out.getSample (0, 219), 0.0f);
    EXPECT_NEAR (out.getSample (0, 220), expected[0], 1e-5f);
    EXPECT_NEAR (out.getSample (0, 221), expected[1], 1e-5f);
    EXPECT_NEAR (out.getSample (0, 222), expected[2], 1e-5f);
    EXPECT_GT (out.getSample (0, 221), 0.3f); // the later half really is there
}

TEST_F (DelayUnitTest, FeedbackLoopFiltersEveryRepeatWhileOutputOnlyRepeatsUnfiltered)
{
    const auto g1 = firstSampleGain();

    for (int location : { 0, 1 })
    {
        SCOPED_TRACE (location);
        RenderHarness r;
        delayOnStepZero (r);
        r.set (ParamIDs::delayFeedback, 0.5f);
        r.set (ParamIDs::delayFilterLoc, (float) location);

        const auto out = r.render (signals::impulse (0), 3 * quarter + 1);
        EXPECT_NEAR (out.getSample (0, quarter), g1, 1e-6f);

        // In the loop each repeat has passed the stages once more; outside it the line carries
        // the plain feedback and only the output is filtered.
        const auto second = location == 0 ? 0.5f * g1 * g1 : 0.5f * g1;
        const auto third = location == 0 ? 0.25f * g1 * g1 * g1 : 0.25f * g1;
        EXPECT_NEAR (out.getSample (0, 2 * quarter), second, 1e-5f);
        EXPECT_NEAR (out.getSample (0, 3 * quarter), third, 1e-5f);
    }

    // Full feedback outside the loop: the echoes do not decay.
    RenderHarness r;
    delayOnStepZero (r);
    r.set (ParamIDs::delayFeedback, 1.0f);
    r.set (ParamIDs::delayFilterLoc, 1.0f);
    const auto out = r.render (signals::impulse (0), 4 * quarter + 1);
    for (int k = 1; k <= 4; ++k)
        EXPECT_NEAR (out.getSample (0, k * quarter), g1, 1e-5f) << k;
}

TEST_F (DelayUnitTest, StereoModesPlaceEachEchoOnItsSideWithItsLevel)
{
    // Left impulse 1, right 0.5; feedback 0.5 outside the loop so the levels are plain products.
    struct Echo { int at; float left, right; };
    struct Case { const char* name; int mode; std::vector<Echo> echoes; };
    const auto m = 0.75f; // the mono bus: half the sum of both sends
    const Case cases[] = {
        { "Stereo", 0, { { 1, 1.0f, 0.5f }, { 2, 0.5f, 0.25f }, { 3, 0.25f, 0.125f } } },
        // Enters on the left, back on the left, then right at the same level, then left scaled.
        { "Ping Pong L->R", 1, { { 1, m, 0 }, { 2, 0, m }, { 3, 0.5f * m, 0 }, { 4, 0, 0.5f * m } } },
        { "Ping Pong R->L", 2, { { 1, 0, m }, { 2, m, 0 }, { 3, 0, 0.5f * m }, { 4, 0.5f * m, 0 } } },
    };

    const auto g1 = firstSampleGain();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RenderHarness r;
        delayOnStepZero (r);
        r.set (ParamIDs::delayFilterLoc, 1.0f);
        r.set (ParamIDs::delayFeedback, 0.5f);
        r.set (ParamIDs::delayPingPongMode, (float) c.mode);

        const auto out = r.render (stereoImpulse (0, 0.5f), 4 * quarter + 1);
        for (const auto& e : c.echoes)
        {
            EXPECT_NEAR (out.getSample (0, e.at * quarter), e.left * g1, 1e-5f) << e.at;
            EXPECT_NEAR (out.getSample (1, e.at * quarter), e.right * g1, 1e-5f) << e.at;
        }
    }
}

TEST_F (DelayUnitTest, MonoBusSendsChannelZeroToBothSidesAndHearsOnlyTheLeft)
{
    const auto g1 = firstSampleGain();

    for (int mode : { 0, 1, 2 })
    {
        SCOPED_TRACE (mode);
        RenderHarness r (48000.0, 512, 1);
        r.setAllSteps (Normal);
        r.set ("StepMode_0", Delay);
        r.set (ParamIDs::delayEffected, 0.0f);
        r.set (ParamIDs::delayFilterLoc, 1.0f);
        r.set (ParamIDs::delayFeedback, 0.5f);
        r.set (ParamIDs::delayPingPongMode, (float) mode);

        const auto out = r.render (signals::impulse (0), 3 * quarter + 1);
        // Stereo: every echo on the left, halved each time. L->R: left hears every second echo.
        // R->L: the first echo is on the right, so the left hears the second one first.
        const float expected[3][3] = { { 1.0f, 0.5f, 0.25f }, { 1.0f, 0.0f, 0.5f }, { 0.0f, 1.0f, 0.0f } };
        for (int k = 1; k <= 3; ++k)
            EXPECT_NEAR (out.getSample (0, k * quarter), expected[mode][k - 1] * g1, 1e-5f) << k;
    }
}

TEST_F (DelayUnitTest, DelayMixScalesTheOutputButNotTheFeedback)
{
    h.set (ParamIDs::delayMix, 0.25f);
    h.set (ParamIDs::delayFilterLoc, 1.0f);
    const auto g1 = firstSampleGain();
    const auto out = h.render (signals::impulse (0), 2 * quarter + 1);
    EXPECT_NEAR (out.getSample (0, quarter), 0.25f * g1, 1e-6f);
    EXPECT_NEAR (out.getSample (0, 2 * quarter), 0.25f * 0.5f * g1, 1e-6f);
}

TEST_F (DelayUnitTest, OnlyTheAudibleHalfOfADelayStepSends)
{
    struct Case { const char* name; int mode; int length; int impulseAt; bool echoes; };
    const Case cases[] = {
        { "first half of a 0.5x Delay step", Delay, 0, 1000, true },
        { "gated half of a 0.5x Delay step", Delay, 0, 3500, false },
        { "a Normal step", Normal, 1, 1000, false },
        { "a Reverse step", Reverse, 1, 1000, false },
        // A 2x Delay step sends for both grid steps it covers.
        { "second grid step of a 2x Delay step", Delay, 2, 7000, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RenderHarness r;
        r.setAllSteps (Normal);
        r.set ("StepMode_0", (float) c.mode);
        r.set ("StepLength_0", (float) c.length);
        r.set (ParamIDs::delayEffected, 0.0f);
        r.set (ParamIDs::dryWet, 0.0f); // only the dry impulse and the echo

        const auto out = r.render (signals::impulse (c.impulseAt), c.impulseAt + quarter + 1);
        EXPECT_NEAR (out.getSample (0, c.impulseAt + quarter), c.echoes ? firstSampleGain() : 0.0f, 1e-6f);
    }
}

TEST_F (DelayUnitTest, DeClickWindowShapesTheSend)
{
    // "DeClick" 10 ms is 480 samples: an impulse 120 samples into the Delay step is sent at a
    // quarter of its level, one 240 samples before the step's end at half.
    for (auto [at, window] : { std::pair { 120, 0.25f }, std::pair { 6000 - 240, 0.5f }, std::pair { 3000, 1.0f } })
    {
        SCOPED_TRACE (at);
        RenderHarness r;
        delayOnStepZero (r);
        r.set (ParamIDs::dryWet, 0.0f);
        r.set (ParamIDs::deClick, 10.0f);

        const auto out = r.render (signals::impulse (at), at + quarter + 1);
        EXPECT_NEAR (out.getSample (0, at + quarter), window * firstSampleGain(), 1e-5f);
    }
}

TEST_F (DelayUnitTest, EffectedEchoesGoIntoTheHistoryOtherwiseToTheOutput)
{
    // Step 4 (samples 24000 to 29999, where the echo arrives) reads the history back or is muted.
    struct Case { const char* name; bool effected; float dryWet; int step4Mode; bool heard; };
    const Case cases[] = {
        { "effected, fully wet: replayed from the history", true, 1.0f, Normal, true },
        { "effected, fully dry: never reaches the output", true, 0.0f, Normal, false },
        { "effected under a Mute step: muted with the history", true, 1.0f, Mute, false },
        { "not effected, fully dry: added after the mix", false, 0.0f, Normal, true },
        { "not effected under a Mute step: still heard", false, 1.0f, Mute, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RenderHarness r;
        r.setAllSteps (Normal);
        r.set ("StepMode_0", Delay);
        r.set ("StepMode_4", (float) c.step4Mode);
        r.set (ParamIDs::delayEffected, c.effected ? 1.0f : 0.0f);
        r.set (ParamIDs::dryWet, c.dryWet);

        const auto out = r.render (signals::impulse (0), quarter + 10);
        EXPECT_NEAR (out.getSample (0, quarter + 1), c.heard ? cutChain ({ 1, 0 }, 4, 20000, 20, 48000)[1] : 0.0f, 1e-6f);
    }

    // An effected echo is recorded: a later Reverse step plays it back. Step 5 "2x" Reverse
    // covers samples 30000 to 41999 and reads 30000 - p at 30000 + p, so the echo recorded at
    // 24000 comes back at 36000.
    RenderHarness r;
    r.setAllSteps (Normal);
    r.set ("StepMode_0", Delay);
    r.set ("StepMode_5", Reverse);
    r.set ("StepLength_5", 2);
    r.set (ParamIDs::delayFeedback, 0.0f);
    const auto out = r.render (signals::impulse (0), 36001);
    EXPECT_NEAR (out.getSample (0, 36000), firstSampleGain(), 1e-4f);
}

TEST_F (DelayUnitTest, EchoResumesAfterTheTransportStopsAndStarts)
{
    h.set (ParamIDs::delayFeedback, 0.0f);
    const auto first = h.render (signals::impulse (0), 12000);
    EXPECT_EQ (first.getSample (0, 0), 1.0f);

    // Stopped: the audio passes untouched and the delay line does not move.
    h.playHead.playing = false;
    const auto stopped = h.render (signals::dc (0.125f), 30000);
    EXPECT_EQ (stopped.getSample (0, 29999), 0.125f);

    h.playHead.playing = true;
    const auto resumed = h.render (signals::silence(), 12001);
    for (int i = 0; i < 12000; ++i)
        ASSERT_EQ (resumed.getSample (0, i), 0.0f) << i;
    EXPECT_NEAR (resumed.getSample (0, 12000), firstSampleGain(), 1e-6f);
}

TEST_F (DelayUnitTest, BlocksBeforePreparationStaySilentAndSafe)
{
    // A host that sets the rate but plays before preparing: nothing may crash or blow up.
    CorvanelAudioProcessor p;
    test::FakePlayHead head;
    p.setPlayHead (&head);
    p.setRateAndBufferSizeDetails (48000.0, 256);
    p.apvts.getParameter ("StepMode_0")->setValueNotifyingHost (p.apvts.getParameter ("StepMode_0")->convertTo0to1 (Delay));
    p.apvts.getParameter (ParamIDs::delaySlope)->setValueNotifyingHost (1.0f);
    p.apvts.getParameter (ParamIDs::delayEffected)->setValueNotifyingHost (0.0f);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 4; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, 0.5f * std::sin (0.01f * (float) (i + block * 256)));
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    }
}
