// The two step-sequenced filters on rendered audio, at 48 kHz and 120 bpm with a 1/16 grid
// (6000 samples a step), every step Normal and "DryWet" 1 unless a test says otherwise, so the
// wet signal is the input itself.
#include "support/RenderHarness.h"
#include "core/dsp/FilterUnit.h"
#include "core/state/ParameterIDs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using test::RenderHarness;
namespace signals = test::signals;

namespace
{
enum Position { Input = 0, WetPath = 1, Output = 2 };
constexpr int stepSamples = 6000;

double rms (const juce::AudioBuffer<float>& b, int channel, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) b.getSample (channel, i) * b.getSample (channel, i);
    return std::sqrt (sum / (to - from));
}

double decibels (double ratio) { return 20.0 * std::log10 (std::max (ratio, 1e-12)); }

juce::AudioBuffer<float> inputOf (const signals::Fn& fn, int channels, int n)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < n; ++i)
            b.setSample (ch, i, fn (ch, i));
    return b;
}

/** Filter 1 as a high cut at `cutoff`, filter 2 off, no smoothing. */
void highCutOnly (RenderHarness& r, float cutoff, int position)
{
    r.set (ParamIDs::filter1Enabled, 1.0f);
    r.set (ParamIDs::filter1Type, 0.0f);
    r.set (ParamIDs::filter1Cutoff, cutoff);
    r.set (ParamIDs::filter1Res, 1.0f);
    r.set (ParamIDs::filterSmooth, 0.0f);
    r.set (ParamIDs::filterPosition, (float) position);
}
} // namespace

//==============================================================================
TEST (FilterUnit, BothFiltersOffAreBitTransparentInEveryRoutingPositionAndLayout)
{
    for (int channels : { 1, 2 })
        for (int routing : { 0, 1 })
            for (int position : { Input, WetPath, Output })
            {
                SCOPED_TRACE (juce::String (channels) + " channels, routing " + juce::String (routing) + ", position " + juce::String (position));
                RenderHarness r (48000.0, 512, channels);
                r.set (ParamIDs::filterRouting, (float) routing);
                r.set (ParamIDs::filterPosition, (float) position);
                r.set (ParamIDs::dryWet, 0.5f);

                const auto input = signals::noise (3);
                const auto out = r.render (input, 4000);
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < 4000; ++i)
                        ASSERT_EQ (out.getSample (ch, i), input (ch, i)) << ch << " " << i;
            }
}

TEST (FilterUnit, HighCutSilencesAHighSineWhereverItSitsButLeavesTheDryPathAlone)
{
    const auto sine = signals::sine (10000.0, 48000.0);
    const auto n = 9600, from = 4800;

    struct Case { const char* name; int position; float dryWet; bool dryPasses; };
    const Case cases[] = {
        { "input, fully wet", Input, 1.0f, false },
        { "input, half wet: the dry half is filtered too", Input, 0.5f, false },
        { "output, half wet", Output, 0.5f, false },
        { "wet path, fully wet", WetPath, 1.0f, false },
        { "wet path, half wet: the dry half passes", WetPath, 0.5f, true },
    };

    for (int channels : { 1, 2 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + ", channels " + juce::String (channels));
            RenderHarness r (48000.0, 512, channels);
            highCutOnly (r, 200.0f, c.position);
            r.set (ParamIDs::dryWet, c.dryWet);

            const auto in = inputOf (sine, channels, n);
            const auto out = r.render (sine, n);

            for (int ch = 0; ch < channels; ++ch)
            {
                // What is left once the dry part (if it should pass) is taken away.
                juce::AudioBuffer<float> rest (1, n);
                for (int i = 0; i < n; ++i)
                    rest.setSample (0, i, out.getSample (ch, i) - (c.dryPasses ? (1.0f - c.dryWet) * in.getSample (ch, i) : 0.0f));

                EXPECT_LT (decibels (rms (rest, 0, from, n) / rms (in, ch, from, n)), -60.0) << ch;
            }
        }
}

TEST (FilterUnit, ParallelRoutingAveragesWhereSeriesCancels)
{
    // A high cut at 200 Hz and a low cut at 20 Hz: in series the 10 kHz sine is gone; in
    // parallel the low cut passes it and the average is half the input (about -6 dB).
    const auto sine = signals::sine (10000.0, 48000.0);
    const auto n = 9600, from = 4800;

    for (int routing : { 0, 1 })
    {
        SCOPED_TRACE (routing);
        RenderHarness r;
        highCutOnly (r, 200.0f, Output);
        r.set (ParamIDs::filter2Enabled, 1.0f);
        r.set (ParamIDs::filter2Type, 1.0f);
        r.set (ParamIDs::filter2Cutoff, 20.0f);
        r.set (ParamIDs::filterRouting, (float) routing);

        const auto in = inputOf (sine, 2, n);
        const auto out = r.render (sine, n);
        const auto level = decibels (rms (out, 0, from, n) / rms (in, 0, from, n));

        if (routing == 0)
            EXPECT_LT (level, -60.0);
        else
            EXPECT_NEAR (level, -6.02, 0.2);
    }

    // Parallel with filter 2 off: half the input plus half the (silent) low-passed input.
    RenderHarness r;
    highCutOnly (r, 200.0f, Output);
    r.set (ParamIDs::filterRouting, 1.0f);
    const auto out = r.render (sine, n);
    for (int i = from; i < n; ++i)
        ASSERT_NEAR (out.getSample (1, i), 0.5f * sine (1, i), 2e-4f) << i;
}

TEST (FilterUnit, SequenceFollowsTheGridStepEvenUnderALongStep)
{
    // Filter 1's sequence alternates cutoff 0 (20 Hz) and 1 (20 kHz). Step 0 is "4x", so it owns
    // grid steps 0 to 3, yet the cutoff still changes with every grid step.
    for (int position : { Input, WetPath, Output })
    {
        SCOPED_TRACE (position);
        RenderHarness r;
        highCutOnly (r, 1000.0f, position);
        r.set (ParamIDs::filter1SeqEnabled, 1.0f);
        r.set ("StepLength_0", 3.0f);
        for (int k = 0; k < 32; ++k)
        {
            r.set (ParamIDs::filter1StepCutoff (k), k % 2 == 0 ? 0.0f : 1.0f);
            r.set (ParamIDs::filter1StepRes (k), 0.05f); // Q about 0.6
        }

        const auto sine = signals::sine (5000.0, 48000.0);
        const auto in = inputOf (sine, 2, 8 * stepSamples);
        const auto out = r.render (sine, 8 * stepSamples);

        for (int step = 0; step < 8; ++step)
        {
            // Half a step in, the thump of the previous open step's state has died away.
            const auto from = step * stepSamples + stepSamples / 2, to = (step + 1) * stepSamples;
            const auto level = decibels (rms (out, 0, from, to) / rms (in, 0, from, to));
            if (step % 2 == 0)
                EXPECT_LT (level, -60.0) << step;
            else
                EXPECT_NEAR (level, 0.0, 1.0) << step;
        }
    }
}

TEST (FilterUnit, SequencedValuesAtTheirDefaultLandNear632HzAndResonance5)
{
    // Step values 0.5: cutoff 20 x 1000^0.5 (about 632.5 Hz) and resonance 0.1 + 9.9 x 0.5.
    RenderHarness r;
    highCutOnly (r, 20000.0f, Output);
    r.set (ParamIDs::filter1SeqEnabled, 1.0f);

    const auto impulse = signals::impulse (0);
    const auto out = r.render (impulse, 256);

    juce::dsp::StateVariableTPTFilter<float> reference;
    reference.prepare ({ 48000.0, 512, 1 });
    reference.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    reference.setCutoffFrequency (20.0f * std::sqrt (1000.0f));
    reference.setResonance (5.05f);

    for (int i = 0; i < 256; ++i)
        ASSERT_NEAR (out.getSample (0, i), reference.processSample (0, impulse (0, i)), 1e-5f) << i;
}

TEST (FilterUnit, SmoothingGlidesFromZeroWithTheFilterSmoothTimeConstant)
{
    // A fresh processor starts its smoothed cutoff at 0 (clamped to 20 Hz): with 50 ms of
    // smoothing a 20 kHz high cut opens slowly, without smoothing at once.
    const auto sine = signals::sine (10000.0, 48000.0);
    const auto in = inputOf (sine, 2, 14400);

    RenderHarness slow;
    highCutOnly (slow, 20000.0f, Output);
    slow.set (ParamIDs::filterSmooth, 50.0f);
    const auto slowOut = slow.render (sine, 14400);

    RenderHarness fast;
    highCutOnly (fast, 20000.0f, Output);
    const auto fastOut = fast.render (sine, 14400);

    EXPECT_LT (decibels (rms (slowOut, 0, 24, 96) / rms (in, 0, 24, 96)), -30.0); // first 2 ms still shut
    EXPECT_NEAR (decibels (rms (fastOut, 0, 24, 96) / rms (in, 0, 24, 96)), 0.0, 1.5);
    EXPECT_NEAR (decibels (rms (slowOut, 0, 12000, 14400) / rms (in, 0, 12000, 14400)), 0.0, 0.5); // open after 5 time constants

    // Sample by sample: a one-pole glide of both values, 1 - exp(-1 / (0.05 s x 48000)) per sample,
    // then a low-pass at the clamped values.
    const auto coefficient = 1.0f - std::exp (-1.0f / (50.0f / 1000.0f * 48000.0f));
    const auto resonanceTarget = slow.get (ParamIDs::filter1Res);
    juce::dsp::StateVariableTPTFilter<float> reference;
    reference.prepare ({ 48000.0, 512, 1 });
    float cutoff = 0.0f, resonance = 0.0f;

    for (int i = 0; i < 4800; ++i)
    {
        cutoff += (20000.0f - cutoff) * coefficient;
        resonance += (resonanceTarget - resonance) * coefficient;
        reference.setCutoffFrequency (juce::jlimit (20.0f, 20000.0f, cutoff));
        reference.setResonance (juce::jlimit (0.1f, 10.0f, resonance));
        ASSERT_NEAR (slowOut.getSample (0, i), reference.processSample (0, sine (0, i)), 1e-5f) << i;
    }
}

TEST (FilterUnit, SmoothedValuesCarryOverWhileStoppedAndFiltersResume)
{
    // Stopped blocks touch neither the filters nor their smoothing: after a stop the filter goes
    // on from where it was instead of sweeping up from 20 Hz again.
    RenderHarness r;
    highCutOnly (r, 200.0f, Output);
    r.set (ParamIDs::filterSmooth, 50.0f);
    const auto sine = signals::sine (10000.0, 48000.0);
    r.render (sine, 48000);

    r.playHead.playing = false;
    const auto stopped = r.render (sine, 4800, 48000);
    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ (stopped.getSample (0, i), sine (0, 48000 + i));

    r.playHead.playing = true;
    const auto resumed = r.render (sine, 4800, 52800);
    const auto in = inputOf ([&] (int ch, int i) { return sine (ch, 52800 + i); }, 2, 4800);
    EXPECT_LT (decibels (rms (resumed, 0, 480, 4800) / rms (in, 0, 480, 4800)), -60.0);
}

TEST (FilterUnit, DefaultFiltersStayFiniteAndOpenBelowFortyKilohertz)
{
    // The default high cut of 20 kHz lies above half of these rates; the filters must neither
    // diverge nor close.
    for (double rate : { 22050.0, 32000.0, 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        RenderHarness r (rate);
        r.set (ParamIDs::filter1Enabled, 1.0f); // defaults: high cut 20 kHz, low cut 20 Hz, in series, at the output
        r.set (ParamIDs::filter2Enabled, 1.0f);
        r.set (ParamIDs::filterSmooth, 0.0f);

        const auto noise = signals::noise (11);
        const auto n = (int) rate;
        const auto in = inputOf (noise, 2, n);
        const auto out = r.render (noise, n);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (std::isfinite (out.getSample (ch, i))) << ch << " " << i;

        EXPECT_NEAR (decibels (rms (out, 0, n / 2, n) / rms (in, 0, n / 2, n)), 0.0, 1.5);
    }

    // From 44.1 kHz up the 20 kHz limit is untouched.
    EXPECT_EQ (FilterUnit::maximumCutoff (44100.0), 20000.0f);
    EXPECT_EQ (FilterUnit::maximumCutoff (96000.0), 20000.0f);
    EXPECT_LT (FilterUnit::maximumCutoff (32000.0), 16000.0f);
    EXPECT_LT (FilterUnit::maximumCutoff (22050.0), 11025.0f);
}

TEST (FilterUnit, UnpreparedUnitStartsFromSilence)
{
    // Before any preparation the filters must already hold a zero state: silence in, silence out.
    FilterUnit unit;
    FilterUnit::Settings settings;
    settings.filters[0] = { true, FilterUnit::Mode::HighCut, 1000.0f, 0.707f };
    settings.filters[1] = { true, FilterUnit::Mode::Bandpass, 500.0f, 2.0f };
    unit.beginBlock (settings);

    for (int i = 0; i < 64; ++i)
    {
        float l = 0.0f, r = 0.0f;
        unit.process (i % 32, l, r);
        ASSERT_EQ (l, 0.0f) << i;
        ASSERT_EQ (r, 0.0f) << i;
    }

    // Out-of-range values are clamped, never handed to the filter.
    settings.filters[0] = { true, FilterUnit::Mode::LowCut, std::nanf (""), -3.0f };
    settings.filters[1] = { true, FilterUnit::Mode::HighCut, 1.0e9f, 1.0e9f };
    settings.routing = FilterUnit::Routing::Parallel;
    unit.beginBlock (settings);
    float l = 1.0f, r = 1.0f;
    unit.process (0, l, r);
    EXPECT_TRUE (std::isfinite (l) && std::isfinite (r));
}

TEST (FilterUnit, SequenceTargetsAndSmoothingLiveInTheUnit)
{
    // A unit on its own, fed its settings: with no smoothing a sequenced filter follows the
    // step under the play position at once, and the steps' values select different filters.
    FilterUnit unit;
    unit.prepare ({ 48000.0, 512, 2 });

    FilterUnit::Settings settings;
    settings.filters[0].enabled = true;
    settings.filters[0].type = FilterUnit::Mode::HighCut;
    settings.filters[0].sequenceOn = true;
    settings.filters[0].stepCutoff.fill (1.0f);
    settings.filters[0].stepCutoff[3] = 0.0f; // 20 Hz on step 3
    settings.filters[0].stepResonance.fill (0.0f);
    unit.beginBlock (settings);

    const auto sineEnergy = [&] (int gridStep)
    {
        unit.reset();
        double energy = 0.0;
        for (int i = 0; i < 4800; ++i)
        {
            float l = (float) std::sin (2.0 * juce::MathConstants<double>::pi * 2000.0 * i / 48000.0), r = l;
            unit.process (gridStep, l, r);
            if (i >= 2400)
                energy += (double) l * l;
        }
        return energy;
    };

    const auto open = sineEnergy (0);
    const auto closed = sineEnergy (3);
    EXPECT_GT (open, 500.0);
    EXPECT_LT (closed, open * 1.0e-4);

    // With a smoothing time the cutoff glides: right after moving back to an open step the
    // filter is still nearly closed.
    settings.smoothMs = 200.0f;
    unit.beginBlock (settings);
    float l = 0.0f, r = 0.0f;
    for (int i = 0; i < 48000; ++i)
        unit.process (3, l, r);
    unit.reset();
    double energy = 0.0;
    for (int i = 0; i < 480; ++i)
    {
        l = r = (float) std::sin (2.0 * juce::MathConstants<double>::pi * 2000.0 * i / 48000.0);
        unit.process (0, l, r);
        if (i >= 240)
            energy += (double) l * l;
    }
    EXPECT_LT (energy, 0.1 * 120.0); // an open filter would pass about 120 here
}

TEST (FilterUnit, RunsFilterExactlyAsSampleBySample)
{
    // The playing path hands the unit whole runs of one grid step; the result must be the
    // per-sample one to the bit, while the smoothing moves, once it has settled, and across
    // routings, types and filters switched on and off.
    struct Case { bool enabled1, enabled2, sequenced; FilterUnit::Routing routing; float smoothMs; };
    const Case cases[] = {
        { true, true, false, FilterUnit::Routing::Series, 50.0f },
        { true, true, true, FilterUnit::Routing::Series, 20.0f },
        { true, true, true, FilterUnit::Routing::Parallel, 5.0f },
        { true, false, true, FilterUnit::Routing::Parallel, 0.0f },
        { false, true, false, FilterUnit::Routing::Series, 0.0f },
        { false, false, true, FilterUnit::Routing::Series, 10.0f },
    };

    for (const auto& k : cases)
    {
        FilterUnit::Settings settings;
        settings.filters[0] = { k.enabled1, FilterUnit::Mode::HighCut, 20000.0f, 0.707f, k.sequenced, {}, {} };
        settings.filters[1] = { k.enabled2, FilterUnit::Mode::Bandpass, 300.0f, 4.0f, k.sequenced, {}, {} };
        juce::Random random (3);
        for (auto& f : settings.filters)
            for (size_t s = 0; s < 32; ++s)
            {
                f.stepCutoff[s] = random.nextFloat();
                f.stepResonance[s] = random.nextFloat();
            }
        settings.routing = k.routing;
        settings.smoothMs = k.smoothMs;

        FilterUnit bySample, byRun;
        for (auto* unit : { &bySample, &byRun })
        {
            unit->prepare ({ 48000.0, 512, 2 });
            unit->beginBlock (settings);
        }

        // Runs of every length from 1 to long ones that settle, on changing steps.
        std::vector<float> left, right;
        int gridStep = 0;
        for (int length = 1, n = 0; n < 200000; n += length, length = (length * 7 + 3) % 9000 + 1)
        {
            gridStep = (gridStep + 5) % 32;
            left.resize ((size_t) length);
            right.resize ((size_t) length);
            for (size_t i = 0; i < left.size(); ++i)
            {
                left[i] = random.nextFloat() - 0.5f;
                right[i] = random.nextFloat() - 0.5f;
            }

            auto expectedLeft = left, expectedRight = right;
            for (size_t i = 0; i < left.size(); ++i)
                bySample.process (gridStep, expectedLeft[i], expectedRight[i]);

            byRun.process (gridStep, left.data(), right.data(), length);
            ASSERT_EQ (0, std::memcmp (left.data(), expectedLeft.data(), left.size() * sizeof (float))) << n;
            ASSERT_EQ (0, std::memcmp (right.data(), expectedRight.data(), right.size() * sizeof (float))) << n;
        }
    }
}
