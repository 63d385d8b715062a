// The step engine on rendered audio: the step clock, the owner look-back, the 13 modes, stutter,
// glide, de-click and the pass-through, at 48 kHz and 120 bpm with a 1/16 grid (6000 samples a
// step). A ramp input tells which history sample a mode read back: out = (n - offset) * rampStep.
#include "support/RenderHarness.h"
#include "core/state/ParameterIDs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using test::RenderHarness;
namespace signals = test::signals;

namespace
{
constexpr float rampStep = 1.0f / 1048576.0f;
constexpr int stepSamples = 6000; // 1/16 at 120 bpm and 48 kHz
constexpr double S = stepSamples;

enum Mode { Normal, TapeStop, TapeStart, Mute, RampDown, RampUp, Reverse, Stutter, Backspin, DoubleSpeed, HalfTime, Delay, Reverb };

juce::String id (const char* prefix, int step) { return prefix + juce::String (step); }

/** The read offset a ramp output reveals at absolute sample n (gain 1 assumed). */
double offsetAt (const juce::AudioBuffer<float>& out, int n, int channel = 0)
{
    return (double) n - out.getSample (channel, n) / rampStep;
}

class StepEngine : public ::testing::Test
{
protected:
    RenderHarness h;

    void SetUp() override { h.setAllSteps (Normal); }

    juce::AudioBuffer<float> renderRamp (int numSamples) { return h.render (signals::ramp (rampStep), numSamples); }
};
} // namespace

//==============================================================================
TEST_F (StepEngine, StoppedHostIsBitTransparentWhateverTheParameters)
{
    struct Setup { const char* name; std::function<void (RenderHarness&)> apply; };
    const Setup setups[] = {
        { "defaults with filters on", [] (RenderHarness& r) { r.set (ParamIDs::filter1Enabled, 1); r.set (ParamIDs::filter2Enabled, 1); } },
        { "every step reverse, half wet", [] (RenderHarness& r) { r.setAllSteps (Reverse, 3); r.set (ParamIDs::dryWet, 0.5f); } },
        { "delay steps with feedback", [] (RenderHarness& r) { r.setAllSteps (Delay); r.set (ParamIDs::delayFeedback, 1.0f); r.set (ParamIDs::delayEffected, 0); } },
        { "filters at the input", [] (RenderHarness& r) { r.set (ParamIDs::filter1Enabled, 1); r.set (ParamIDs::filterPosition, 0); r.set (ParamIDs::filter1Cutoff, 200); } },
    };

    for (const auto& setup : setups)
    {
        RenderHarness r;
        setup.apply (r);
        r.playHead.playing = false;

        const auto input = signals::noise (7);
        const auto out = r.render (input, 4096);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 4096; ++i)
                ASSERT_EQ (out.getSample (ch, i), input (ch, i)) << setup.name << " ch " << ch << " i " << i;
    }

    // No play head at all behaves as stopped.
    RenderHarness r;
    r.setAllSteps (Mute);
    r.processor.setPlayHead (nullptr);
    const auto out = r.render (signals::dc (0.25f), 1024);
    EXPECT_EQ (out.getSample (0, 1000), 0.25f);
    EXPECT_EQ (out.getSample (1, 3), 0.25f);
}

TEST_F (StepEngine, AudioRecordedWhileStoppedIsReplayedByAReverseStep)
{
    h.playHead.playing = false;
    h.render (signals::ramp (rampStep), 12000); // recorded while stopped

    h.playHead.playing = true;
    h.playHead.ppq = 0.0;
    h.set ("StepMode_0", Reverse);
    const auto out = h.render (signals::ramp (rampStep), 4000, 12000);

    // Sample 3000 of step 0 (t = 0.5) reads 2 * S * 0.5 = 6000 samples back: sample 9000 of the
    // stopped recording.
    EXPECT_NEAR (out.getSample (0, 3000) / rampStep, 9000.0, 0.05);
    EXPECT_NEAR (out.getSample (1, 3000) / rampStep, 9000.0, 0.05);
}

//==============================================================================
TEST_F (StepEngine, SongPositionPlacesTheGridStep)
{
    // Only step 8 is muted, so a silent block tells that it played step 8.
    h.set ("StepMode_8", Mute);

    struct Case { double ppq; int patternLength; bool inStep8; };
    const Case cases[] = {
        { 2.0, 32, true },      // 2 quarters = 8 sixteenths
        { 1.999, 32, false },   // still step 7 at the block's first sample
        { 10.0, 32, true },     // 10 - 8 (one whole pattern of 32 sixteenths)
        { -6.0, 32, true },     // pre-roll: -6 modulo 8 is 2
        { 6.0, 16, true },      // 6 modulo 4 is 2
        { 2.25, 32, false },    // step 9
    };

    for (const auto& c : cases)
    {
        h.set (ParamIDs::patternLength, (float) c.patternLength);
        h.playHead.ppq = c.ppq;
        const auto out = h.render (signals::dc (0.5f), 64);
        EXPECT_EQ (out.getSample (0, 0), c.inStep8 ? 0.0f : 0.5f) << "ppq " << c.ppq;
    }
}

TEST_F (StepEngine, WithoutPpqEveryBlockStartsAtStepZero)
{
    h.set ("StepMode_0", Mute);
    h.playHead.ppq.reset();
    const auto out = h.render (signals::dc (0.5f), 512 * 16);

    // 16 blocks of 512 samples span more than one step, yet every block is in step 0.
    for (int i = 0; i < out.getNumSamples(); i += 97)
        ASSERT_EQ (out.getSample (0, i), 0.0f) << i;

    // With a position the sequence moves on to step 1 after 6000 samples.
    RenderHarness r;
    r.setAllSteps (Normal);
    r.set ("StepMode_0", Mute);
    const auto moving = r.render (signals::dc (0.5f), 512 * 16);
    EXPECT_EQ (moving.getSample (0, 7000), 0.5f);
}

TEST_F (StepEngine, MissingOrInvalidTempoRunsAt120)
{
    h.set ("StepMode_1", Mute);

    for (auto bpm : { std::optional<double>(), std::optional<double> (0.0), std::optional<double> (-30.0),
                      std::optional<double> (std::numeric_limits<double>::quiet_NaN()),
                      std::optional<double> (std::numeric_limits<double>::infinity()) })
    {
        RenderHarness r;
        r.setAllSteps (Normal);
        r.set ("StepMode_1", Mute);
        r.playHead.bpm = bpm;
        r.playHead.advance = false;
        r.playHead.ppq = 0.25; // step 1 at any tempo...
        auto out = r.render (signals::dc (0.5f), 512);
        EXPECT_EQ (out.getSample (0, 511), 0.0f);

        // ...and at 120 bpm step 1 ends after 6000 samples: a block starting 5900 samples in
        // reaches step 2 after 100 samples.
        r.playHead.ppq = 0.25 + 5900.0 / 24000.0;
        out = r.render (signals::dc (0.5f), 512);
        EXPECT_EQ (out.getSample (0, 90), 0.0f);
        EXPECT_EQ (out.getSample (0, 110), 0.5f);
    }
}

TEST_F (StepEngine, HostValuesOutsideAnySaneRangeNeitherHangNorBreakTheOutput)
{
    h.setAllSteps (Backspin, 4);
    h.set (ParamIDs::backspinSpeed, 32);

    struct Case { double bpm; double ppq; };
    const Case cases[] = {
        { 1.0e-9, 0.0 }, { 1.0e9, 0.0 }, { 120.0, 1.0e300 }, { 120.0, -1.0e300 },
        { 120.0, std::numeric_limits<double>::quiet_NaN() }, { 120.0, -std::numeric_limits<double>::infinity() },
        { std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest() },
    };

    for (const auto& c : cases)
    {
        h.playHead.bpm = c.bpm;
        h.playHead.ppq = c.ppq;
        const auto out = h.render (signals::noise (3), 2048);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 2048; ++i)
                ASSERT_TRUE (std::isfinite (out.getSample (ch, i))) << c.bpm << " " << c.ppq;
    }

    // Tempos are held to 1..1000 bpm: an absurdly slow tempo plays exactly as 1 bpm.
    RenderHarness slow, one;
    for (auto* r : { &slow, &one })
    {
        r->setAllSteps (Reverse);
        r->render (signals::ramp (rampStep), 20000);
    }
    slow.playHead.bpm = 1.0e-9;
    one.playHead.bpm = 1.0;
    slow.playHead.ppq = one.playHead.ppq = 0.1;
    slow.playHead.advance = one.playHead.advance = false;
    const auto a = slow.render (signals::ramp (rampStep), 512, 20000);
    const auto b = one.render (signals::ramp (rampStep), 512, 20000);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << i;

    // A non-finite position counts as ppq 0: step 0, muted here, plays.
    RenderHarness nanPos;
    nanPos.setAllSteps (Normal);
    nanPos.set ("StepMode_0", Mute);
    nanPos.playHead.advance = false;
    nanPos.playHead.ppq = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ (nanPos.render (signals::dc (0.5f), 64).getSample (0, 10), 0.0f);
}

//==============================================================================
TEST_F (StepEngine, HalfLengthStepIsGatedInItsSecondHalf)
{
    h.set ("StepLength_4", 0); // "0.5x"
    h.set (ParamIDs::dryWet, 0.5f);
    const auto out = renderRamp (36000);

    // First half: Normal at half wet gives dry + wet = the input.
    EXPECT_NEAR (out.getSample (0, 25000) / rampStep, 25000.0, 0.05);
    EXPECT_NEAR (out.getSample (1, 26990) / rampStep, 26990.0, 0.05);
    // Second half: only the dry half of the input.
    EXPECT_NEAR (out.getSample (0, 27010) / rampStep, 0.5 * 27010.0, 0.05);
    EXPECT_NEAR (out.getSample (0, 29990) / rampStep, 0.5 * 29990.0, 0.05);
    // The next step plays normally again.
    EXPECT_NEAR (out.getSample (0, 30010) / rampStep, 30010.0, 0.05);
}

TEST_F (StepEngine, LongStepsOwnTheStepsTheyReach)
{
    // Half Time reads 0.5 * span * phase behind: from the owner's start the offset grows by half
    // a sample per sample, so the owner and its span show in the output.
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> lengths; // step, length index
        int patternLength;
        int n;              // absolute sample
        double ownerStart;  // sample where the owner began, or -1 for an unowned Normal sample
    };
    const Case cases[] = {
        { "2x owns the next step", { { 4, 2 } }, 32, 32000, 24000 },
        { "2x does not reach two steps on", { { 4, 2 } }, 32, 36500, -1 },
        { "4x owns three steps", { { 4, 3 } }, 32, 47000, 24000 },
        { "8x owns seven steps", { { 2, 4 } }, 32, 23000, 12000 },
        { "8x ends after eight steps", { { 2, 4 } }, 32, 60500, -1 },
        { "nearest long step wins", { { 0, 3 }, { 2, 3 } }, 32, 20000, 12000 },
        { "a long step 0 owns step 1 and its own long step 2", { { 0, 3 }, { 2, 3 } }, 32, 13000, 0 },
        { "a long step at the pattern's end", { { 14, 4 } }, 16, 93000, 84000 },
        { "never wraps into the next cycle", { { 14, 4 } }, 16, 96000 + 3000, -1 },
    };

    for (const auto& c : cases)
    {
        RenderHarness r;
        r.setAllSteps (Normal);
        r.set (ParamIDs::patternLength, (float) c.patternLength);
        for (auto [step, length] : c.lengths)
        {
            r.set (id (ParamIDs::stepLengthPrefix, step), (float) length);
            r.set (id (ParamIDs::stepModePrefix, step), HalfTime);
        }

        const auto out = r.render (signals::ramp (rampStep), c.n + 1);
        const auto expected = c.ownerStart < 0 ? 0.0 : 0.5 * (c.n - c.ownerStart);
        EXPECT_NEAR (offsetAt (out, c.n), expected, 0.05) << c.name;
    }
}

//==============================================================================
TEST_F (StepEngine, EachModeReadsBackItsOffsetWithItsGain)
{
    // Step 4 (samples 24000 to 29999) plays the mode; the curves sit at 0.5 (linear), backspin
    // speed at 4. t is the phase in the step.
    struct Case { Mode mode; std::function<double (double)> offset; std::function<double (double)> gain; };
    const auto zero = [] (double) { return 0.0; };
    const auto one = [] (double) { return 1.0; };
    const Case cases[] = {
        { Normal, zero, one },
        { TapeStop, [] (double t) { return S * (t - (1.0 - (1.0 - t) * (1.0 - t)) / 2.0); }, one },
        { TapeStart, [] (double t) { return S * (t - t * t / 2.0); }, one },
        { Mute, zero, [] (double) { return 0.0; } },
        { RampDown, zero, [] (double t) { return 1.0 - t; } },
        { RampUp, zero, [] (double t) { return t; } },
        { Reverse, [] (double t) { return 2.0 * S * t; }, one },
        { Backspin, [] (double t) { return S * (t + 8.0 * t * t - 16.0 / 3.0 * t * t * t); }, one },
        { DoubleSpeed, [] (double t) { return S * (1.0 - t); }, one },
        { HalfTime, [] (double t) { return 0.5 * S * t; }, one },
        { Delay, zero, one },
        { Reverb, zero, one },
    };

    for (const auto& c : cases)
    {
        RenderHarness r;
        r.setAllSteps (Normal);
        r.set ("StepMode_4", (float) c.mode);
        r.set (ParamIDs::reverbMix, 0.0f); // the empty reverb must not colour the ramp
        const auto out = r.render (signals::ramp (rampStep), 30000);

        for (int n = 24002; n < 29998; n += 331)
        {
            const auto t = (n - 24000) / S;
            const auto expected = c.gain (t) * (n - c.offset (t));
            ASSERT_NEAR (out.getSample (0, n) / rampStep, expected, 0.1) << "mode " << c.mode << " n " << n;
            ASSERT_NEAR (out.getSample (1, n) / rampStep, expected, 0.1) << "mode " << c.mode << " n " << n;
        }
    }
}

TEST_F (StepEngine, CurvesShapeTapeAndRampModes)
{
    // TapeCurve 1: c = 100^0.5 + 1 = 11; RampCurve 0: p = 100^-0.5 = 0.1.
    RenderHarness tape, ramp;
    for (auto* r : { &tape, &ramp })
        r->setAllSteps (Normal);
    tape.set ("StepMode_4", TapeStop);
    tape.set (ParamIDs::tapeCurve, 1.0f);
    ramp.set ("StepMode_4", RampUp);
    ramp.set (ParamIDs::rampCurve, 0.0f);

    const auto tapeOut = tape.render (signals::ramp (rampStep), 30000);
    const auto rampOut = ramp.render (signals::ramp (rampStep), 30000);

    for (int n = 24100; n < 30000; n += 977)
    {
        const auto t = (n - 24000) / S;
        EXPECT_NEAR (offsetAt (tapeOut, n), S * (t - (1.0 - std::pow (1.0 - t, 11.0)) / 11.0), 0.1) << n;
        EXPECT_NEAR (rampOut.getSample (0, n) / rampStep, std::pow (t, 0.1) * n, 0.2) << n;
    }
}

TEST_F (StepEngine, StutterRepeatsTheStartOfTheSpanSliceBySliceWithItsFade)
{
    // "1/4" (index 4): four slices of 1500 samples per grid step, each replaying samples from
    // 24000 on; 2.5 ms of fade is 120 samples.
    h.set ("StepMode_4", Stutter);
    h.set ("StutterDiv_4", 4);
    h.set (ParamIDs::stutterDeClick, 2.5f);
    const auto out = renderRamp (30000);

    struct Case { int q; double gain; };
    const Case insideSlice[] = { { 1, 1.0 / 120.0 }, { 60, 0.5 }, { 120, 1.0 }, { 750, 1.0 }, { 1380, 1.0 }, { 1440, 0.5 } };

    for (int slice = 0; slice < 4; ++slice)
        for (const auto& c : insideSlice)
        {
            const auto n = 24000 + slice * 1500 + c.q;
            EXPECT_NEAR (out.getSample (0, n) / rampStep, c.gain * (24000 + c.q), 0.1) << "slice " << slice << " q " << c.q;
        }

    // Without the stutter fade every slice plays at full level from its first sample.
    RenderHarness r;
    r.setAllSteps (Normal);
    r.set ("StepMode_4", Stutter);
    r.set ("StutterDiv_4", 4);
    r.set (ParamIDs::stutterDeClick, 0.0f);
    const auto hard = r.render (signals::ramp (rampStep), 30000);
    EXPECT_NEAR (hard.getSample (0, 25501) / rampStep, 24001.0, 0.05);
}

TEST_F (StepEngine, StutterFadeIsLimitedToHalfAShortSlice)
{
    // "1/32T" (index 14): 48 slices a step, 125 samples each; 20 ms of fade exceeds half a slice,
    // so the fade is 62.5 samples each way.
    h.set ("StepMode_4", Stutter);
    h.set ("StutterDiv_4", 14);
    h.set (ParamIDs::stutterDeClick, 20.0f);
    const auto out = renderRamp (30000);

    const auto sliceStart = 24000 + 125 * 10;
    EXPECT_NEAR (out.getSample (0, sliceStart + 31) / rampStep, (31.0 / 62.5) * (24000 + 31), 0.1);
    EXPECT_NEAR (out.getSample (0, sliceStart + 62) / rampStep, (62.0 / 62.5) * (24000 + 62), 0.1);
    EXPECT_NEAR (out.getSample (0, sliceStart + 100) / rampStep, (25.0 / 62.5) * (24000 + 100), 0.1);
}

TEST_F (StepEngine, StutterOnALongOwnerRepeatsItsFirstSliceAcrossTheSpan)
{
    h.set ("StepMode_4", Stutter);
    h.set ("StepLength_4", 3); // "4x"
    h.set ("StutterDiv_4", 1); // "1/2": slices of 3000 samples
    h.set (ParamIDs::stutterDeClick, 0.0f);
    const auto out = renderRamp (48000);

    for (int n : { 24500, 27500, 30500, 39500, 47500 })
        EXPECT_NEAR (out.getSample (0, n) / rampStep, 24000.0 + (n - 24000) % 3000, 0.05) << n;
}

//==============================================================================
TEST_F (StepEngine, GlideLetsOnlyTheGlidingModesFollowTheirTarget)
{
    struct Case { Mode mode; float glideMs; bool expectGlide; };
    const Case cases[] = {
        { DoubleSpeed, 10.0f, true },
        { HalfTime, 10.0f, true },
        { DoubleSpeed, 0.0f, false },
        { Reverse, 10.0f, false },
        { TapeStart, 10.0f, false },
    };

    for (const auto& c : cases)
    {
        RenderHarness r;
        r.setAllSteps (Normal);
        r.set ("StepMode_4", (float) c.mode);
        r.set (ParamIDs::glideTime, c.glideMs);
        const auto out = r.render (signals::ramp (rampStep), 30000);

        const auto target = [&] (int n)
        {
            const auto t = (n - 24000) / S;
            if (c.mode == DoubleSpeed) return S * (1.0 - t);
            if (c.mode == HalfTime)    return 0.5 * S * t;
            if (c.mode == Reverse)     return 2.0 * S * t;
            return S * (t - t * t / 2.0);
        };

        // A new owner step takes its target at once, gliding or not; Double Speed starts a whole
        // span back, which shows. Its first sample is 24000 give or take the host position's
        // rounding.
        int first = 24001;
        if (c.mode == DoubleSpeed)
        {
            first = 23998;
            while (std::abs (offsetAt (out, first)) < 10.0 && first < 24003)
                ++first;
            EXPECT_NEAR (offsetAt (out, first), target (first), 0.05) << c.mode;
        }

        double largestMove = 0.0, largestLag = 0.0;
        for (int n = first + 1; n < 30000; ++n)
        {
            largestMove = std::max (largestMove, std::abs (offsetAt (out, n) - offsetAt (out, n - 1)));
            largestLag = std::max (largestLag, std::abs (offsetAt (out, n) - target (n)));
        }

        if (c.expectGlide)
        {
            EXPECT_GT (largestLag, 50.0) << c.mode; // about 480 samples behind a 1/sample target
            EXPECT_LE (largestMove, 1.5 + 0.05) << c.mode;
        }
        else
        {
            EXPECT_LT (largestLag, 0.1) << c.mode;
        }
    }
}

//==============================================================================
TEST_F (StepEngine, DeClickFadesAroundAMuteStepButNotBetweenNormalSteps)
{
    h.set ("StepMode_4", Mute);
    h.set (ParamIDs::deClick, 5.0f); // 240 samples
    const auto out = renderRamp (36000);

    const auto gain = [&] (int n) { return out.getSample (0, n) / rampStep / (float) n; };

    // Normal step 3 fades out before the muted step...
    EXPECT_NEAR (gain (24000 - 120), 0.5, 1.0e-3);
    EXPECT_NEAR (gain (24000 - 241), 1.0, 1.0e-3);
    // ...and Normal step 5 fades in after it.
    EXPECT_NEAR (gain (30000 + 60), 0.25, 1.0e-3);
    EXPECT_NEAR (gain (30000 + 240), 1.0, 1.0e-3);
    // Between two Normal steps the sound runs on untouched.
    for (int n = 11990; n <= 12010; ++n)
        EXPECT_NEAR (gain (n), 1.0, 1.0e-4) << n;
    EXPECT_EQ (out.getSample (0, 27000), 0.0f);
}

TEST_F (StepEngine, DeClickLooksAtStepsBeyondAShortPattern)
{
    // Pattern of 16: step 0's fade-in looks back from step 31 (not 15), and step 15 fades out
    // only because step 16 is not Normal, although step 16 never plays.
    h.set (ParamIDs::patternLength, 16);
    h.set (ParamIDs::deClick, 5.0f);
    h.set ("StepMode_31", Mute);
    h.set ("StepMode_16", Reverse);
    const auto out = renderRamp (96000 + 1000);

    const auto gain = [&] (int n) { return out.getSample (0, n) / rampStep / (float) n; };
    EXPECT_NEAR (gain (96000 - 120), 0.5, 1.0e-3); // end of step 15
    EXPECT_NEAR (gain (96000 + 120), 0.5, 1.0e-3); // step 0 of the next cycle fades in
    EXPECT_NEAR (gain (90000 - 120), 1.0, 1.0e-3); // step 14 into step 15: no fade
}

TEST_F (StepEngine, HalfLengthNormalStepFadesOutAndTheNextFadesIn)
{
    h.set ("StepLength_4", 0);
    h.set (ParamIDs::deClick, 5.0f);
    const auto out = renderRamp (31000);

    const auto gain = [&] (int n) { return out.getSample (0, n) / rampStep / (float) n; };
    EXPECT_NEAR (gain (27000 - 120), 0.5, 1.0e-3);
    EXPECT_EQ (gain (27100), 0.0);
    EXPECT_NEAR (gain (30000 + 120), 0.5, 1.0e-3);
}

//==============================================================================
TEST_F (StepEngine, MonoBusesReadTheOneChannel)
{
    RenderHarness mono (48000.0, 512, 1);
    mono.setAllSteps (Normal);
    mono.set ("StepMode_4", Reverse);
    const auto out = mono.render (signals::ramp (rampStep), 30000);
    ASSERT_EQ (out.getNumChannels(), 1);
    EXPECT_NEAR (offsetAt (out, 27000), 6000.0, 0.05);
    EXPECT_NEAR (offsetAt (out, 24500), 1000.0, 0.05);
}

TEST_F (StepEngine, BlocksLongerThanPreparedPlayAsIfSplit)
{
    // At 32768 Hz and 120 bpm every position is an exact binary fraction, so block boundaries
    // cannot move a step edge by rounding.
    RenderHarness big (32768.0, 512, 2), reference (32768.0, 512, 2);
    for (auto* r : { &big, &reference })
    {
        r->setAllSteps (Normal);
        r->set ("StepMode_1", Reverse);
        r->set ("StepMode_2", Stutter);
        r->set (ParamIDs::deClick, 2.0f);
    }

    // Both were prepared for 512 samples; one host now sends 8192 at once.
    big.blockSize = 8192;
    const auto bigOut = big.render (signals::noise (5), 16384);
    const auto smallOut = reference.render (signals::noise (5), 16384);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 16384; ++i)
            ASSERT_EQ (bigOut.getSample (ch, i), smallOut.getSample (ch, i)) << ch << " " << i;
}

TEST (StepEngineLifecycle, ProcessBeforePrepareDoesNotCrash)
{
    CorvanelAudioProcessor processor;
    test::FakePlayHead head;
    processor.setPlayHead (&head);

    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    buffer.setSample (0, 10, 1.0f);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    head.playing = false;
    processor.processBlock (buffer, midi);
    for (int i = 0; i < 256; ++i)
        EXPECT_TRUE (std::isfinite (buffer.getSample (0, i)));
}
