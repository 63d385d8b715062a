// The step engine on its own: a pattern and a clock in, step contexts and effects out, with no
// processor, parameters or host. 48 kHz, 120 bpm, 1/16 grid: 6000 samples a step.
#include "core/dsp/StepSequencer.h"

#include <gtest/gtest.h>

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
