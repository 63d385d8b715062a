// The step engine on its own: a pattern and a clock in, step contexts and effects out, with no
// processor, parameters or host. 48 kHz, 120 bpm, 1/16 grid: 6000 samples a step.
#include "core/dsp/StepSequencer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using Seq = StepSequencer;
constexpr int stepSamples = 6000;

Seq::BlockValues clockAt (double ppqStart)
{
    Seq::BlockValues b;
    b.ppqStart = ppqStart;
    b.bpm = 120.0;
    b.sampleRate = 48000.0;
    b.stepPPQ = 0.25;
    b.patternLength = 32;
    b.patternPPQ = b.stepPPQ * b.patternLength;
    b.samplesPerQuarter = 24000.0;
    b.samplesPerStep = b.samplesPerQuarter * b.stepPPQ;
    return b;
}

/** Context and effect of every `stride`-th sample of the whole pattern, in order. */
std::vector<std::pair<Seq::StepContext, Seq::StepEffect>> runPattern (Seq& seq, const Seq::Pattern& pattern, int stride)
{
    const auto b = clockAt (0.0);
    seq.beginBlock (pattern);
    std::vector<std::pair<Seq::StepContext, Seq::StepEffect>> out;

    for (int i = 0; i < 32 * stepSamples; i += stride)
    {
        const auto c = seq.computeStepContext (b, i);
        out.emplace_back (c, seq.computeStepEffect (b, c));
    }

    return out;
}
} // namespace

TEST (StepSequencer, LongStepsOwnTheGridStepsTheyReachAndHalfStepsGateTheirSecondHalf)
{
    Seq::Pattern pattern;
    pattern.lengths[4] = 4;  // 8x: owns 4 to 11
    pattern.modes[4] = Seq::reverse;
    pattern.lengths[20] = 0; // 0.5x
    pattern.modes[20] = Seq::normal;

    Seq seq;
    seq.beginBlock (pattern);
    const auto b = clockAt (0.0);

    struct Case { int sample; int gridStep, ownerStep, ownerMode; bool gated; double spanSamples; };
    const Case cases[] = {
        { 3 * stepSamples + 10, 3, 3, Seq::normal, false, stepSamples },
        { 4 * stepSamples, 4, 4, Seq::reverse, false, 8.0 * stepSamples },
        { 11 * stepSamples + 5999, 11, 4, Seq::reverse, false, 8.0 * stepSamples },
        { 12 * stepSamples, 12, 12, Seq::normal, false, stepSamples },
        { 20 * stepSamples + 2999, 20, 20, Seq::normal, false, 0.5 * stepSamples },
        { 20 * stepSamples + 3001, 20, 20, Seq::normal, true, stepSamples },
    };

    for (const auto& t : cases)
    {
        const auto c = seq.computeStepContext (b, t.sample);
        EXPECT_EQ (c.gridStep, t.gridStep) << t.sample;
        EXPECT_EQ (c.ownerStep, t.ownerStep) << t.sample;
        EXPECT_EQ (c.ownerMode, t.ownerMode) << t.sample;
        EXPECT_EQ (c.gated, t.gated) << t.sample;
        EXPECT_DOUBLE_EQ (c.spanSamples, t.spanSamples) << t.sample;
    }

    // The gated half of the 0.5x step is silent.
    EXPECT_EQ (seq.computeStepEffect (b, seq.computeStepContext (b, 20 * stepSamples + 4000)).effectGain, 0.0f);
}

TEST (StepSequencer, ModesReadTheirOffsetsFromThePatternAlone)
{
    Seq::Pattern pattern;
    pattern.modes[1] = Seq::reverse;
    pattern.modes[2] = Seq::halfTime;
    pattern.modes[3] = Seq::mute;
    pattern.modes[5] = Seq::stutter;
    pattern.stutterDivs[5] = 7; // 1/8: half a 1/16 step, 3000 samples a slice
    pattern.tapeCurve = 0.9f;   // unused by these modes: changes nothing

    Seq seq;
    seq.beginBlock (pattern);
    const auto b = clockAt (0.0);
    const auto effectAt = [&] (int sample) { return seq.computeStepEffect (b, seq.computeStepContext (b, sample)); };

    EXPECT_FLOAT_EQ (effectAt (1 * stepSamples + 1500).readOffset, 3000.0f); // reverse: 2 * 1500
    EXPECT_FLOAT_EQ (effectAt (2 * stepSamples + 3000).readOffset, 1500.0f); // half time: 3000 / 2
    EXPECT_EQ (effectAt (3 * stepSamples + 10).effectGain, 0.0f);
    EXPECT_FLOAT_EQ (effectAt (5 * stepSamples + 3100).readOffset, 3000.0f); // second slice replays from its start
    EXPECT_EQ (effectAt (6 * stepSamples).readOffset, 0.0f);
}

TEST (StepSequencer, SamePatternAndClockGiveTheSameOutputAndThePatternIsACopy)
{
    Seq::Pattern pattern;
    for (size_t k = 0; k < 32; ++k)
    {
        pattern.modes[k] = (int) (k % 13);
        pattern.lengths[k] = (int) ((k / 3) % 5);
        pattern.stutterDivs[k] = (int) (k % 15);
    }
    pattern.glideMs = 20.0f;

    Seq first, second;
    const auto expected = runPattern (first, pattern, 97);

    // Taken at beginBlock: later changes to the caller's pattern reach the engine only at the
    // next block.
    const auto original = pattern;
    second.beginBlock (pattern);
    pattern.modes.fill (Seq::mute);
    const auto b = clockAt (0.0);
    size_t n = 0;
    for (int i = 0; i < 32 * stepSamples; i += 97, ++n)
    {
        const auto c = second.computeStepContext (b, i);
        const auto e = second.computeStepEffect (b, c);
        ASSERT_EQ (c.ownerStep, expected[n].first.ownerStep) << i;
        ASSERT_EQ (e.readOffset, expected[n].second.readOffset) << i;
        ASSERT_EQ (e.effectGain, expected[n].second.effectGain) << i;
    }

    // reset forgets the glide memory: a fresh run then repeats the first one exactly.
    first.reset();
    const auto again = runPattern (first, original, 97);
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ (again[i].second.readOffset, expected[i].second.readOffset) << i;
}

namespace
{
/** A pattern with every length and mode, a "0.5x" step among Normal ones, long steps. */
Seq::Pattern mixedPattern (bool allNormal)
{
    Seq::Pattern pattern;
    for (size_t k = 0; k < 32; ++k)
    {
        pattern.modes[k] = allNormal ? Seq::normal : (int) ((k * 5) % 13);
        pattern.lengths[k] = (int) ((k * 3) % 5);
        pattern.stutterDivs[k] = (int) (k % 15);
    }
    return pattern;
}

bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; }
bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; }

void expectSameContext (const Seq::StepContext& a, const Seq::StepContext& b, int sample)
{
    ASSERT_TRUE (sameBits (a.ppq, b.ppq) && sameBits (a.patternPos, b.patternPos)) << sample;
    ASSERT_EQ (a.gridStep, b.gridStep) << sample;
    ASSERT_EQ (a.ownerStep, b.ownerStep) << sample;
    ASSERT_EQ (a.ownerMode, b.ownerMode) << sample;
    ASSERT_EQ (a.gated, b.gated) << sample;
    ASSERT_TRUE (sameBits (a.spanPPQ, b.spanPPQ) && sameBits (a.spanSamples, b.spanSamples)) << sample;
    ASSERT_TRUE (sameBits (a.ownerOffsetPPQ, b.ownerOffsetPPQ) && sameBits (a.phase, b.phase)) << sample;
}

/** Clocks that reach every way of finding the pattern position: the first two cycles, cycles
    far into a song (exact multiples of a pattern of whole quarters, and inexact ones of a
    triplet grid), before the song's start, fast and slow tempos, odd rates. */
struct ClockCase
{
    double ppqStart, bpm, sampleRate;
    int gridIndex, patternLength;
};

const ClockCase clockCases[] = {
    { 0.0, 120.0, 48000.0, 4, 32 },
    { 7.99, 120.0, 48000.0, 4, 32 },
    { 123456.789, 120.0, 48000.0, 4, 32 },
    { 98765.4321, 173.0, 44100.0, 8, 29 },  // triplet grid: the pattern is no exact number
    { 4.0e6 + 0.3, 140.0, 96000.0, 10, 7 },
    { -1.3, 90.0, 48000.0, 4, 16 },
    { 5000.0 - 1.0e-9, 1000.0, 22050.0, 10, 1 }, // a one-step pattern wraps inside the block
    { 31.9, 61.0, 8000.0, 15, 32 },
};

Seq::BlockValues clockOf (const ClockCase& k)
{
    Seq::BlockValues b;
    b.ppqStart = k.ppqStart;
    b.bpm = k.bpm;
    b.sampleRate = k.sampleRate;
    b.stepPPQ = Seq::gridStepPPQ (k.gridIndex);
    b.patternLength = k.patternLength;
    b.patternPPQ = b.stepPPQ * b.patternLength;
    b.samplesPerQuarter = (60.0 / b.bpm) * b.sampleRate;
    b.samplesPerStep = b.samplesPerQuarter * b.stepPPQ;
    return b;
}
} // namespace

TEST (StepSequencer, RunsShareTheContextThatEachOfTheirSamplesHas)
{
    // The playing path finds a context once per run of samples and moves only its position
    // along: that must be exactly what each sample computed on its own has, wherever the song
    // is, and the pattern cycles noted for the block must give fmod's exact positions.
    for (const auto& clock : clockCases)
    {
        auto b = clockOf (clock);
        auto unnoted = b;
        Seq::findPatternCycles (b);

        Seq seq;
        seq.beginBlock (mixedPattern (false));
        constexpr int numSamples = 20000;
        int runs = 0;

        for (int start = 0; start < numSamples; ++runs)
        {
            const auto end = seq.findRunEnd (b, start, numSamples);
            ASSERT_GT (end, start);
            auto moved = seq.computeStepContext (b, start);

            for (int i = start; i < end; ++i)
            {
                const auto own = seq.computeStepContext (b, i);
                expectSameContext (own, seq.computeStepContext (unnoted, i), i);
                Seq::moveContextTo (b, i, moved);
                expectSameContext (own, moved, i);
            }

            // A run ends where the step or the gate changes.
            if (end < numSamples)
            {
                const auto last = seq.computeStepContext (b, end - 1), next = seq.computeStepContext (b, end);
                EXPECT_TRUE (next.gridStep != last.gridStep || next.gated != last.gated || next.ownerStep != last.ownerStep
                             || next.patternPos < last.patternPos) << end;
            }

            start = end;
        }

        EXPECT_LT (runs, numSamples / 50) << clock.ppqStart;
    }
}

TEST (StepSequencer, AnEffectThatHoldsIsTheEffectOfEveryLaterSampleOfItsRun)
{
    // The playing path stops computing a run's effect once it holds; a sequencer that computes
    // every sample must give the same effects and end with the same glide memory.
    struct Case { bool allNormal; float deClickMs, glideMs; };
    const Case cases[] = { { true, 0.0f, 0.0f }, { true, 2.0f, 0.0f }, { true, 0.0f, 30.0f },
                           { false, 0.0f, 20.0f }, { false, 5.0f, 20.0f }, { false, 0.0f, 0.0f } };

    for (const auto& k : cases)
    {
        auto pattern = mixedPattern (k.allNormal);
        pattern.glideMs = k.glideMs;
        pattern.modes[9] = Seq::delay;
        pattern.modes[13] = Seq::reverb;
        pattern.modes[17] = Seq::mute;

        auto b = clockAt (3.3);
        b.deClickMs = k.deClickMs;
        b.deClickSamples = k.deClickMs / 1000.0f * 48000.0f;
        b.deClickOn = b.deClickSamples > 0.5f;
        Seq::findPatternCycles (b);

        Seq everySample, reusing;
        everySample.beginBlock (pattern);
        reusing.beginBlock (pattern);
        int held = 0;
        constexpr int numSamples = 40 * stepSamples;

        for (int start = 0; start < numSamples;)
        {
            const auto end = reusing.findRunEnd (b, start, numSamples);
            auto c = reusing.computeStepContext (b, start);
            Seq::StepEffect effect;
            auto holds = false;

            for (int i = start; i < end; ++i)
            {
                if (! holds)
                {
                    if (i != start)
                        Seq::moveContextTo (b, i, c);
                    effect = reusing.computeStepEffect (b, c);
                    holds = reusing.effectHolds (b, c, effect);
                }
                else
                {
                    ++held;
                }

                const auto expected = everySample.computeStepEffect (b, everySample.computeStepContext (b, i));
                ASSERT_TRUE (sameBits (effect.readOffset, expected.readOffset) && sameBits (effect.effectGain, expected.effectGain)
                             && sameBits (effect.deClickWindow, expected.deClickWindow)) << i;
            }

            start = end;
        }

        // The memories agree: the next effects are the same.
        const auto c = everySample.computeStepContext (b, numSamples);
        EXPECT_TRUE (sameBits (reusing.computeStepEffect (b, c).readOffset, everySample.computeStepEffect (b, c).readOffset));
        // Only Normal steps between Normal ones hold under a de-click; this mixed pattern has none.
        if (k.allNormal || ! b.deClickOn)
        {
            EXPECT_GT (held, numSamples / 4);
        }
    }
}
