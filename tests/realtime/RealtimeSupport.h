#pragma once

// Shared by the real-time safety tests: the set-up they play (everything that can run in a
// playing block switched on, set on a processor driven directly; the hosted test copies its
// parameters) and the text of what the hooks saw.
#include "realtime/AudioThreadHooks.h"
#include "core/state/ParameterIDs.h"
#include "support/RenderHarness.h"

#include <string>

namespace realtime
{
constexpr int numModes = 13;

/** Both filters with their step sequences, the delay with feedback, the reverb, de-click,
    glide and stutter fades. */
inline void switchEverythingOn (test::RenderHarness& h, int filterPosition)
{
    h.playHead.bpm = 240.0;
    h.set (ParamIDs::gridSize, 5);        // 1/32: the whole pattern passes within a few dozen blocks
    h.set (ParamIDs::dryWet, 0.7f);
    h.set (ParamIDs::deClick, 2.0f);
    h.set (ParamIDs::stutterDeClick, 2.5f);
    h.set (ParamIDs::glideTime, 20.0f);

    for (const auto* f : { &ParamIDs::filter1, &ParamIDs::filter2 })
    {
        h.set (f->enabled, 1.0f);
        h.set (f->seqEnabled, 1.0f);
        h.set (f->cutoff, 800.0f);
        h.set (f->res, 4.0f);
    }
    h.set (ParamIDs::filter2Type, 2);
    h.set (ParamIDs::filterRouting, 1);
    h.set (ParamIDs::filterPosition, (float) filterPosition);

    h.set (ParamIDs::delaySync, 1.0f);
    h.set (ParamIDs::delayNote, 8);
    h.set (ParamIDs::delayFeedback, 0.8f);
    h.set (ParamIDs::delayLowCut, 120.0f);
    h.set (ParamIDs::delayHighCut, 6000.0f);
    h.set (ParamIDs::delayPingPongMode, 1);
    h.set (ParamIDs::delayEffected, 0.0f);

    h.set (ParamIDs::reverbMix, 1.0f);
    h.set (ParamIDs::reverbLowCut, 80.0f);
    h.set (ParamIDs::reverbHighCut, 9000.0f);
    h.set (ParamIDs::reverbWidth, 1.5f);
    h.set (ParamIDs::reverbEffected, 0.0f);

    for (int k = 0; k < 32; ++k)
    {
        const juce::String s (k);
        h.set (ParamIDs::stutterDivPrefix + s, (float) (k % 15));
        h.set (ParamIDs::filter1StepCutoffPrefix + s, (float) (k % 8) / 7.0f);
        h.set (ParamIDs::filter2StepResPrefix + s, (float) (k % 5) / 4.0f);
    }
}

/** Step k plays `modeOf (k)`; lengths cycle through every choice so that long steps own later
    ones and "0.5x" steps gate their second half. */
template <typename ModeOf>
void setSteps (test::RenderHarness& h, ModeOf modeOf)
{
    for (int k = 0; k < 32; ++k)
    {
        h.set (ParamIDs::stepMode (k), (float) modeOf (k));
        h.set (ParamIDs::stepLength (k), (float) ((k / 3) % 5));
    }
}

/** All modes side by side, so that steps hand over between modes. */
inline int mixedModes (int step) { return (step * 5) % numModes; }

/** Adds one watch's counts to a total that keeps the first offender's call stack. */
inline void add (audiothread::Report& total, const audiothread::Report& r)
{
    if (total.clean() && ! r.clean())
        total.firstOffender = r.firstOffender;
    if (total.allocations + total.frees == 0)
        total.firstHeapCall = r.firstHeapCall;
    total.allocations += r.allocations;
    total.frees += r.frees;
    total.locks += r.locks;
}

inline std::string describe (const audiothread::Report& r)
{
    return std::to_string (r.allocations) + " allocations, " + std::to_string (r.frees) + " frees, "
         + std::to_string (r.locks) + " locks; first at:\n" + r.firstOffender;
}

/** The heap calls alone, with where the first was made. */
inline std::string describeHeapCalls (const audiothread::Report& r)
{
    return std::to_string (r.allocations) + " allocations, " + std::to_string (r.frees) + " frees; first at:\n"
         + r.firstHeapCall;
}
} // namespace realtime
