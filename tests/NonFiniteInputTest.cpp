// NaN or infinite samples from the host, on the rendered audio. Before the engine kept them out,
// one such block left every filter state, the delay's feedback and the reverb's tail on NaN for
// good (the host torture test found it): here each unit gets its bad block and must play finite
// audio right after it.
#include "support/RenderHarness.h"
#include "core/state/ParameterIDs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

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
} // namespace

TEST (NonFiniteInput, NoUnitStaysStuckAfterABadBlock)
{
    struct Setup { const char* name; std::function<void (RenderHarness&)> apply; };
    const Setup setups[] = {
        { "steps only", [] (RenderHarness& r) { r.setAllSteps (6); } },
        { "filter at the output", [] (RenderHarness& r) { r.set (ParamIDs::filter1Enabled, 1); r.set (ParamIDs::filter1Cutoff, 900); } },
        { "filter at the input", [] (RenderHarness& r) { r.set (ParamIDs::filter1Enabled, 1); r.set (ParamIDs::filterPosition, 0); } },
        { "filter on the wet path", [] (RenderHarness& r) { r.set (ParamIDs::filter2Enabled, 1); r.set (ParamIDs::filterPosition, 1); } },
        { "delay steps with feedback", [] (RenderHarness& r) { r.setAllSteps (11); r.set (ParamIDs::delayFeedback, 0.9f); } },
        { "delay mixed after the steps", [] (RenderHarness& r) { r.setAllSteps (11); r.set (ParamIDs::delayEffected, 0); } },
        { "reverb steps", [] (RenderHarness& r) { r.setAllSteps (12); } },
        { "reverb mixed after the steps", [] (RenderHarness& r) { r.setAllSteps (12); r.set (ParamIDs::reverbEffected, 0); } },
    };

    for (const auto& setup : setups)
    {
        SCOPED_TRACE (setup.name);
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
