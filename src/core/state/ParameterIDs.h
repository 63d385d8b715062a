/*
 * Gives each parameter's ID one spelling as a constant: the fixed parameters as whole strings, and
 * the seven per-step families as a prefix plus a helper that appends the step index. Filter
 * gathers the IDs of one filter, and filter1, filter2 and filter (number) hand out those bundles,
 * so code serving both filters reads its IDs from the bundle it is given instead of building names
 * from a digit.
 */
#pragma once

#include <juce_core/juce_core.h>

/** The ID of every parameter, as stored in projects and presets and as hosts see it. Every
    user takes the IDs from here, so a misspelt ID fails to compile instead of finding no
    parameter. */
namespace ParamIDs
{
/** Steps in the pattern; each has one parameter of every per-step family. */
inline constexpr int numSteps = 32;

// Fixed parameters, one ID each; the string is the key under which the value is stored and looked
// up, so editing the text changes that key, not just a label.
inline constexpr auto gridSize = "GridSize";
inline constexpr auto patternLength = "PatternLength";
inline constexpr auto dryWet = "DryWet";
inline constexpr auto deClick = "DeClick";
inline constexpr auto stutterDeClick = "StutterDeClick";
inline constexpr auto backspinSpeed = "BackspinSpeed";
inline constexpr auto glideTime = "GlideTime";
inline constexpr auto tapeCurve = "TapeCurve";
inline constexpr auto rampCurve = "RampCurve";

inline constexpr auto delaySync = "DelaySync";
inline constexpr auto delayTimeMs = "DelayTimeMs";
inline constexpr auto delayNote = "DelayNote";
inline constexpr auto delayFeedback = "DelayFeedback";
inline constexpr auto delayLowCut = "DelayLowCut";
inline constexpr auto delayHighCut = "DelayHighCut";
inline constexpr auto delaySlope = "DelaySlope";
inline constexpr auto delayFilterLoc = "DelayFilterLoc";
inline constexpr auto delayPingPongMode = "DelayPingPongMode";
inline constexpr auto delayMix = "DelayMix";
inline constexpr auto delayEffected = "DelayEffected";

inline constexpr auto reverbMix = "ReverbMix";
inline constexpr auto reverbLength = "ReverbLength";
inline constexpr auto reverbDecay = "ReverbDecay";
inline constexpr auto reverbStretch = "ReverbStretch";
inline constexpr auto reverbWidth = "ReverbWidth";
inline constexpr auto reverbLowCut = "ReverbLowCut";
inline constexpr auto reverbHighCut = "ReverbHighCut";
inline constexpr auto reverbSlope = "ReverbSlope";
inline constexpr auto reverbReverse = "ReverbReverse";
inline constexpr auto reverbEffected = "ReverbEffected";
inline constexpr auto reverbIRGain = "ReverbIRGain";

// Each filter has the same five fixed IDs, differing only in the digit; the Filter bundles below
// pair them so the digit is never spliced into a string.
inline constexpr auto filter1Enabled = "Filter1Enabled";
inline constexpr auto filter1Type = "Filter1Type";
inline constexpr auto filter1Cutoff = "Filter1Cutoff";
inline constexpr auto filter1Res = "Filter1Res";
inline constexpr auto filter1SeqEnabled = "Filter1SeqEnabled";
inline constexpr auto filter2Enabled = "Filter2Enabled";
inline constexpr auto filter2Type = "Filter2Type";
inline constexpr auto filter2Cutoff = "Filter2Cutoff";
inline constexpr auto filter2Res = "Filter2Res";
inline constexpr auto filter2SeqEnabled = "Filter2SeqEnabled";
// Routing, position and smoothing are shared by both filters, so they have no place in Filter.
inline constexpr auto filterRouting = "FilterRouting";
inline constexpr auto filterPosition = "FilterPosition";
inline constexpr auto filterSmooth = "FilterSmooth";

/** The per-step families: the prefix followed by the step's index, 0 to numSteps - 1. */
inline constexpr auto stepModePrefix = "StepMode_";
inline constexpr auto stutterDivPrefix = "StutterDiv_";
inline constexpr auto stepLengthPrefix = "StepLength_";
inline constexpr auto filter1StepCutoffPrefix = "Filter1StepCutoff_";
inline constexpr auto filter1StepResPrefix = "Filter1StepRes_";
inline constexpr auto filter2StepCutoffPrefix = "Filter2StepCutoff_";
inline constexpr auto filter2StepResPrefix = "Filter2StepRes_";

// The index is appended in plain decimal with no padding and no range check: stepMode (5) gives
// "StepMode_5", stepMode (31) gives "StepMode_31", and an index outside 0 to numSteps - 1 gives an
// ID the layout never registers.
inline juce::String stepMode (int step)          { return stepModePrefix + juce::String (step); }
inline juce::String stutterDiv (int step)        { return stutterDivPrefix + juce::String (step); }
inline juce::String stepLength (int step)        { return stepLengthPrefix + juce::String (step); }
inline juce::String filter1StepCutoff (int step) { return filter1StepCutoffPrefix + juce::String (step); }
inline juce::String filter1StepRes (int step)    { return filter1StepResPrefix + juce::String (step); }
inline juce::String filter2StepCutoff (int step) { return filter2StepCutoffPrefix + juce::String (step); }
inline juce::String filter2StepRes (int step)    { return filter2StepResPrefix + juce::String (step); }

/** The parameters of one of the two filters, for code that serves either. */
struct Filter
{
    // Each pointer names one of the string constants above, which last for the whole program, so a
    // Filter owns nothing and can be a constexpr value that is copied freely.
    const char* enabled;
    const char* type;
    const char* cutoff;
    const char* res;
    const char* seqEnabled;
    const char* stepCutoffPrefix;
    const char* stepResPrefix;

    // Same result as the matching free helper: filter1.stepCutoff (3) and filter1StepCutoff (3)
    // both give "Filter1StepCutoff_3".
    juce::String stepCutoff (int step) const { return stepCutoffPrefix + juce::String (step); }
    juce::String stepRes (int step) const    { return stepResPrefix + juce::String (step); }
};

// Aggregate initialisation follows member order (enabled, type, cutoff, res, seqEnabled, then the
// two prefixes); every member is a const char*, so two swapped arguments still compile and pair
// the wrong IDs.
inline constexpr Filter filter1 { filter1Enabled, filter1Type, filter1Cutoff, filter1Res, filter1SeqEnabled,
                                  filter1StepCutoffPrefix, filter1StepResPrefix };
inline constexpr Filter filter2 { filter2Enabled, filter2Type, filter2Cutoff, filter2Res, filter2SeqEnabled,
                                  filter2StepCutoffPrefix, filter2StepResPrefix };

/** Filter 1 or 2 (any other number is filter 2). */
inline constexpr const Filter& filter (int number) { return number == 1 ? filter1 : filter2; }
} // namespace ParamIDs
