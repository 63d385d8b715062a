// NaN or infinite samples from the host, on the rendered audio. Before the engine kept them out,
// one such block left every filter state, the delay's feedback and the reverb's tail on NaN for
// good (the host torture test found it): here each unit gets its bad block and must play finite
// audio right after it. A single huge but finite sample did the same through overflow inside
// the convolution, so spikes near the float range go through every unit and step mode too.
#include "support/RenderHarness.h"
#include "core/state/ParameterIDs.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using test::RenderHarness;
namespace signals = test::signals;

namespace
{
int countNonFinite (const juce::AudioBuffer<float>& b)
{
    int n = 0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            n += ! std::isfinite (b.getSample (ch, i));
    return n;
}

signals::Fn badSamples()
{
    return [] (int channel, int i)
    {
        const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 0.25f };
        return bad[(i + channel) % 4];
    };
}

struct Setup { juce::String name; std::function<void (RenderHarness&)> apply; };

/** Each unit where it can sit in the chain. */
std::vector<Setup> everyUnit()
{
    return {
        { "steps only", [] (RenderHarness& r) { r.setAllSteps (6); } },
        { "filter at the output", [] (RenderHarness& r) { r.set (ParamIDs::filter1Enabled, 1); r.set (ParamIDs::filter1Cutoff, 900); } },
        { "filter at the input", [] (RenderHarness& r) { r.set (ParamIDs::filter1Enabled, 1); r.set (ParamIDs::filterPosition, 0); } },
        { "filter on the wet path", [] (RenderHarness& r) { r.set (ParamIDs::filter2Enabled, 1); r.set (ParamIDs::filterPosition, 1); } },
        { "delay steps with feedback", [] (RenderHarness& r) { r.setAllSteps (11); r.set (ParamIDs::delayFeedback, 0.9f); } },
        { "delay mixed after the steps", [] (RenderHarness& r) { r.setAllSteps (11); r.set (ParamIDs::delayEffected, 0); } },
        { "reverb steps", [] (RenderHarness& r) { r.setAllSteps (12); } },
        { "reverb mixed after the steps", [] (RenderHarness& r) { r.setAllSteps (12); r.set (ParamIDs::reverbEffected, 0); } },
    };
}

double rms (const juce::AudioBuffer<float>& b, int start)
{
    double sum = 0.0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = start; i < b.getNumSamples(); ++i)
            sum += (double) b.getSample (ch, i) * b.getSample (ch, i);
    return std::sqrt (sum / (double) (b.getNumChannels() * (b.getNumSamples() - start)));
}
} // namespace

TEST (NonFiniteInput, NoUnitStaysStuckAfterABadBlock)
{
    for (const auto& setup : everyUnit())
    {
        SCOPED_TRACE (setup.name.toStdString());
        RenderHarness h;
        setup.apply (h);
        h.render (signals::noise (1), 24000);
        const auto bad = h.render (badSamples(), 512, 24000);
        EXPECT_EQ (countNonFinite (bad), 0);
        const auto after = h.render (signals::noise (2), 48000, 24512);
        EXPECT_EQ (countNonFinite (after), 0);
    }
}

TEST (NonFiniteInput, StoppedHostGetsItsAudioBackButTheHistoryRecordsSilence)
{
    RenderHarness h;
    h.setAllSteps (6, 3); // Reverse over four grid steps reads back what was recorded before
    h.playHead.playing = false;
    const auto stopped = h.render (badSamples(), 512);
    EXPECT_TRUE (std::isnan (stopped.getSample (0, 0)));      // left exactly as it came
    EXPECT_TRUE (std::isinf (stopped.getSample (0, 1)));

    h.playHead.playing = true;
    const auto playing = h.render (signals::noise (3), 24000, 512);
    EXPECT_EQ (countNonFinite (playing), 0);
}

TEST (NonFiniteInput, HugeFiniteSpikesLeaveEveryUnitAndStepModeFiniteAndSoundingAsBefore)
{
    const float spikes[] = { 3.0e38f, -3.0e38f, 1.0e30f, -1.0e30f, FLT_MAX, -FLT_MAX };

    auto setups = everyUnit();
    for (int mode = 0; mode <= 12; ++mode)
        setups.push_back ({ "every step in mode " + juce::String (mode), [mode] (RenderHarness& r) { r.setAllSteps (mode); } });

    // A spike on one sample of one channel, in the middle of a block of noise.
    const auto withSpike = [] (float spike)
    {
        return [spike, noise = signals::noise (4)] (int channel, int i)
        {
            return channel == 0 && i == 12256 ? spike : noise (channel, i);
        };
    };

    for (const auto& setup : setups)
    {
        // What the same setup plays without the spike, for the sound afterwards.
        RenderHarness reference;
        setup.apply (reference);
        reference.render (signals::noise (1), 12000);
        reference.render (withSpike (0.0f), 512, 12000);
        const auto expected = reference.render (signals::noise (2), 36000, 12512);

        for (const auto spike : spikes)
        {
            SCOPED_TRACE ((setup.name + ", spike " + juce::String (spike)).toStdString());
            RenderHarness h;
            setup.apply (h);
            h.render (signals::noise (1), 12000);
            const auto hit = h.render (withSpike (spike), 512, 12000);
            EXPECT_EQ (countNonFinite (hit), 0);
            const auto after = h.render (signals::noise (2), 36000, 12512);
            EXPECT_EQ (countNonFinite (after), 0);
            if (countNonFinite (after) != 0)
                continue;

            // The last half second sounds as it would have without the spike (a muting mode
            // stays silent).
            const auto level = rms (after, 12000), expectedLevel = rms (expected, 12000);
            EXPECT_NEAR (level, expectedLevel, 0.05 * expectedLevel + 1.0e-6);
        }
    }
}
