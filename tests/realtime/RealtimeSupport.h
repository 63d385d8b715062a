#pragma once

// Shared by the real-time safety tests: the set-up they play (everything that can run in a
// playing block switched on, set on a processor driven directly; the hosted test copies its
// parameters) and the text of what the hooks saw.
#include "realtime/AudioThreadHooks.h"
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
    h.set ("GridSize", 5);        // 1/32: the whole pattern passes within a few dozen blocks
    h.set ("DryWet", 0.7f);
    h.set ("DeClick", 2.0f);
    h.set ("StutterDeClick", 2.5f);
    h.set ("GlideTime", 20.0f);

    for (const auto* f : { "Filter1", "Filter2" })
    {
        h.set (juce::String (f) + "Enabled", 1.0f);
        h.set (juce::String (f) + "SeqEnabled", 1.0f);
        h.set (juce::String (f) + "Cutoff", 800.0f);
        h.set (juce::String (f) + "Res", 4.0f);
    }
    h.set ("Filter2Type", 2);
    h.set ("FilterRouting", 1);
    h.set ("FilterPosition", (float) filterPosition);

    h.set ("DelaySync", 1.0f);
    h.set ("DelayNote", 8);
    h.set ("DelayFeedback", 0.8f);
    h.set ("DelayLowCut", 120.0f);
    h.set ("DelayHighCut", 6000.0f);
    h.set ("DelayPingPongMode", 1);
    h.set ("DelayEffected", 0.0f);

    h.set ("ReverbMix", 1.0f);
    h.set ("ReverbLowCut", 80.0f);
    h.set ("ReverbHighCut", 9000.0f);
    h.set ("ReverbWidth", 1.5f);
    h.set ("ReverbEffected", 0.0f);

    for (int k = 0; k < 32; ++k)
    {
        const juce::String s (k);
        h.set ("StutterDiv_" + s, (float) (k % 15));
        h.set ("Filter1StepCutoff_" + s, (float) (k % 8) / 7.0f);
        h.set ("Filter2StepRes_" + s, (float) (k % 5) / 4.0f);
    }
}

/** Step k plays `modeOf (k)`; lengths cycle through every choice so that long steps own later
    ones and "0.5x" steps gate their second half. */
template <typename ModeOf>
void setSteps (test::RenderHarness& h, ModeOf modeOf)
{
    for (int k = 0; k < 32; ++k)
    {
        h.set ("StepMode_" + juce::String (k), (float) modeOf (k));
        h.set ("StepLength_" + juce::String (k), (float) ((k / 3) % 5));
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
