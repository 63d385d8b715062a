/*
 * Builds the parameter layout: 44 global controls for the sequencer, delay, reverb and two
 * filters, then seven controls for each of 32 steps. Small stateless helpers give each float
 * parameter a range, a unit label and a pair of text functions, and build every choice and bool
 * parameter with a version-0 ParameterID. The order of the add calls is the order the host sees,
 * so inserting or moving a parameter shifts the host index of every one after it.
 */
#include "core/ParameterLayout.h"

namespace
{
//==============================================================================
// Text functions of the float parameters. Stateless; the host may call them on any thread.
juce::String formatHz (float value, int)           { return juce::String ((double) value, 0) + " Hz"; }
// Appends the unit to the number; the int argument, a length limit in JUCE's signature, is ignored
// by all five formatters here.
juce::String formatMs (float value, int)           { return juce::String ((double) value, 0) + " ms"; }
// Stored values are fractions from 0 to 1, so the text is scaled by 100 first: a stored 0.5 is
// shown as 50 with a percent sign, and parsePercent undoes the scaling.
juce::String formatPercent (float value, int)      { return juce::String ((double) (value * 100.0f), 0) + "%"; }
// Two fixed decimals and no unit in the text (the unit, if any, travels in the label): 0.707 reads
// 0.71.
juce::String formatTwoDecimals (float value, int)  { return juce::String ((double) value, 2); }
// One decimal place plus dB; used only by the IR gain, whose range runs from -20 to +12.
juce::String formatDecibels (float value, int)     { return juce::String ((double) value, 1) + " dB"; }
// getFloatValue reads the number at the start of the text, so a typed unit after it does not stop
// the parse.
float parseValue (const juce::String& text)        { return text.getFloatValue(); }
// Typed 50 becomes the stored 0.5; nothing is clamped here, so the value is left to the
// parameter's range.
float parsePercent (const juce::String& text)      { return text.getFloatValue() / 100.0f; }

using ToText = juce::String (*) (float, int);
using FromText = float (*) (const juce::String&);

// An interval of 0 makes the range continuous, and a skew below 1 gives the low end more of the
// control's travel, as the frequency controls do with 0.3. The label, generic category and both
// text functions go in through the attributes.
std::unique_ptr<juce::AudioParameterFloat> makeFloat (const juce::String& id, const juce::String& name,
                                                      float start, float end, float interval, float skew,
                                                      float defaultValue, const juce::String& label,
                                                      ToText toText, FromText fromText)
{
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withLabel (label)
                          .withCategory (juce::AudioProcessorParameter::genericParameter)
                          .withStringFromValueFunction (toText)
                          .withValueFromStringFunction (fromText);

    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 }, name,
                                                        juce::NormalisableRange<float> (start, end, interval, skew),
                                                        defaultValue, attributes);
}

// A choice parameter's value is an index into choices, so the order of each list fixes what a
// stored index means.
std::unique_ptr<juce::AudioParameterChoice> makeChoice (const juce::String& id, const juce::String& name,
                                                        const juce::StringArray& choices, int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 0 }, name, choices, defaultIndex);
}

std::unique_ptr<juce::AudioParameterBool> makeBool (const juce::String& id, const juce::String& name, bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 0 }, name, defaultValue);
}
} // namespace

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout parameterlayout::create()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Plain, triplet (T) and dotted (D) divisions in three groups; default index 4 selects 1/16.
    const juce::StringArray gridSizes { "1/1", "1/2", "1/4", "1/8", "1/16", "1/32",
                                        "1/2T", "1/4T", "1/8T", "1/16T", "1/32T",
                                        "1/2D", "1/4D", "1/8D", "1/16D", "1/32D" };
    // Ordered differently from gridSizes, so an index into one list is not an index into the
    // other; default index 5 is 1/4.
    const juce::StringArray delayNotes { "1/1", "1/2D", "1/2", "1/2T", "1/4D", "1/4", "1/4T", "1/8D", "1/8",
                                         "1/8T", "1/16D", "1/16", "1/16T", "1/32D", "1/32", "1/32T", "1/64" };
    // Shared by the delay and reverb slopes; both default to index 3, 24dB/oct.
    const juce::StringArray slopes { "6dB/oct", "12dB/oct", "18dB/oct", "24dB/oct",
                                     "30dB/oct", "36dB/oct", "42dB/oct", "48dB/oct" };
    // Filter 1 defaults to index 0 (High Cut) and Filter 2 to index 1 (Low Cut).
    const juce::StringArray filterTypes { "High Cut", "Low Cut", "Bandpass" };

    // All 44 global controls go in one call, in host order. The defaults put Filter 1's cutoff at
    // the top of its range and Filter 2's at the bottom, and every frequency range uses skew 0.3.
    layout.add (makeChoice ("GridSize", "Grid Size", gridSizes, 4),
                std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "PatternLength", 0 }, "Pattern Length", 1, 32, 32),
                makeFloat ("DryWet", "Dry/Wet", 0.0f, 1.0f, 0.05f, 1.0f, 1.0f, "%", formatPercent, parsePercent),
                makeFloat ("DeClick", "De-Click", 0.0f, 10.0f, 0.5f, 1.0f, 0.0f, "ms", formatTwoDecimals, parseValue),
                makeFloat ("StutterDeClick", "Stutter De-Click", 0.0f, 20.0f, 0.1f, 1.0f, 2.5f, "ms", formatTwoDecimals, parseValue),
                makeFloat ("BackspinSpeed", "Backspin Speed", 1.0f, 32.0f, 0.5f, 1.0f, 4.0f, "x", formatTwoDecimals, parseValue),
                makeFloat ("GlideTime", "Glide Time", 0.0f, 500.0f, 5.0f, 1.0f, 0.0f, "ms", formatMs, parseValue),
                makeFloat ("TapeCurve", "Tape Curve", 0.0f, 1.0f, 0.01f, 1.0f, 0.5f, "%", formatPercent, parsePercent),
                makeFloat ("RampCurve", "Ramp Curve", 0.0f, 1.0f, 0.01f, 1.0f, 0.5f, "%", formatPercent, parsePercent),
                makeBool ("DelaySync", "Delay Sync", true),
                makeFloat ("DelayTimeMs", "Delay Time Ms", 0.0f, 2000.0f, 5.0f, 1.0f, 500.0f, "ms", formatMs, parseValue),
                makeChoice ("DelayNote", "Delay Note", delayNotes, 5),
                makeFloat ("DelayFeedback", "Feedback", 0.0f, 1.0f, 0.05f, 1.0f, 0.5f, "%", formatPercent, parsePercent),
                makeFloat ("DelayLowCut", "Low Cut", 20.0f, 20000.0f, 0.0f, 0.3f, 20.0f, "Hz", formatHz, parseValue),
                makeFloat ("DelayHighCut", "High Cut", 20.0f, 20000.0f, 0.0f, 0.3f, 20000.0f, "Hz", formatHz, parseValue),
                makeChoice ("DelaySlope", "Slope", slopes, 3),
                makeChoice ("DelayFilterLoc", "Filter Location", { "Feedback Loop", "Output Only" }, 0),
                makeChoice ("DelayPingPongMode", "Ping Pong Mode", { "Stereo", "Ping Pong L->R", "Ping Pong R->L" }, 0),
                makeFloat ("DelayMix", "Mix", 0.0f, 1.0f, 0.05f, 1.0f, 1.0f, "%", formatPercent, parsePercent),
                makeBool ("DelayEffected", "Effect Delay", true),
                makeFloat ("ReverbMix", "Reverb Mix", 0.0f, 1.0f, 0.05f, 0.5f, 0.5f, "%", formatPercent, parsePercent),
                makeFloat ("ReverbLength", "Length", 0.1f, 1.0f, 0.05f, 1.0f, 1.0f, {}, formatTwoDecimals, parseValue),
                makeFloat ("ReverbDecay", "Decay", 0.1f, 1.0f, 0.05f, 1.0f, 1.0f, {}, formatTwoDecimals, parseValue),
                makeFloat ("ReverbStretch", "Stretch", 0.5f, 2.0f, 0.05f, 1.0f, 1.0f, {}, formatTwoDecimals, parseValue),
                makeFloat ("ReverbWidth", "Width", 0.0f, 2.0f, 0.05f, 1.0f, 1.0f, {}, formatTwoDecimals, parseValue),
                makeFloat ("ReverbLowCut", "Low Cut", 20.0f, 20000.0f, 0.0f, 0.3f, 20.0f, "Hz", formatHz, parseValue),
                makeFloat ("ReverbHighCut", "High Cut", 20.0f, 20000.0f, 0.0f, 0.3f, 20000.0f, "Hz", formatHz, parseValue),
                makeChoice ("ReverbSlope", "Slope", slopes, 3),
                makeBool ("ReverbReverse", "Reverse", false),
                makeBool ("ReverbEffected", "Effect Reverb", true),
                makeFloat ("ReverbIRGain", "IR Gain", -20.0f, 12.0f, 0.1f, 1.0f, 0.0f, "dB", formatDecibels, parseValue),
                makeBool ("Filter1Enabled", "F1 Enable", true),
                makeChoice ("Filter1Type", "F1 Type", filterTypes, 0),
                makeFloat ("Filter1Cutoff", "F1 Cutoff", 20.0f, 20000.0f, 0.0f, 0.3f, 20000.0f, "Hz", formatHz, parseValue),
                makeFloat ("Filter1Res", "F1 Res", 0.1f, 10.0f, 0.1f, 1.0f, 0.707f, {}, formatTwoDecimals, parseValue),
                makeBool ("Filter1SeqEnabled", "F1 Seq Enable", false),
                makeBool ("Filter2Enabled", "F2 Enable", true),
                makeChoice ("Filter2Type", "F2 Type", filterTypes, 1),
                makeFloat ("Filter2Cutoff", "F2 Cutoff", 20.0f, 20000.0f, 0.0f, 0.3f, 20.0f, "Hz", formatHz, parseValue),
                makeFloat ("Filter2Res", "F2 Res", 0.1f, 10.0f, 0.1f, 1.0f, 0.707f, {}, formatTwoDecimals, parseValue),
                makeBool ("Filter2SeqEnabled", "F2 Seq Enable", false),
                makeChoice ("FilterRouting", "Routing", { "Series", "Parallel" }, 0),
                makeChoice ("FilterPosition", "Position", { "Input", "Wet Path", "Output" }, 2),
                makeFloat ("FilterSmooth", "Filter Smooth", 0.0f, 500.0f, 5.0f, 1.0f, 50.0f, "ms", formatMs, parseValue));

    // Thirteen modes; every step starts at index 0, Normal.
    const juce::StringArray stepModes { "Normal", "Tape Stop", "Tape Start", "Mute", "Ramp Down", "Ramp Up", "Reverse",
                                        "Stutter", "Backspin", "Double Speed", "Half Time", "Delay", "Reverb" };
    // Fifteen divisions; each step defaults to index 0, 1/2D.
    const juce::StringArray stutterDivs { "1/2D", "1/2", "1/4D", "1/2T", "1/4", "1/8D", "1/4T", "1/8",
                                          "1/16D", "1/8T", "1/16", "1/32D", "1/16T", "1/32", "1/32T" };
    // Each step defaults to index 1, 1x.
    const juce::StringArray stepLengths { "0.5x", "1x", "2x", "4x", "8x" };

    // Per-step families are interleaved per step, so host index = 44 + 7 * step + position.
    for (int k = 0; k < 32; ++k)
    {
        // The step number as decimal text, so k = 7 gives IDs such as StepMode_7.
        const juce::String s (k);
        // A 0 to 1 range in steps of 0.05 with default 0.5, and no label or text functions of its
        // own. It captures s by reference and is rebuilt on each pass, so each call uses the
        // current step's number.
        const auto stepFloat = [&] (const juce::String& prefix, const juce::String& name)
        {
            return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { prefix + s, 0 }, name,
                                                                juce::NormalisableRange<float> (0.0f, 1.0f, 0.05f), 0.5f);
        };

        // One add per step keeps a step's seven controls adjacent: Filter1StepRes_2 is at position
        // 4 of step 2, host index 44 + 14 + 4 = 62.
        layout.add (makeChoice ("StepMode_" + s, "Step " + s + " Mode", stepModes, 0),
                    makeChoice ("StutterDiv_" + s, "Step " + s + " Div", stutterDivs, 0),
                    makeChoice ("StepLength_" + s, "Step " + s + " Len", stepLengths, 1),
                    stepFloat ("Filter1StepCutoff_", "F1 Step " + s + " Freq"),
                    stepFloat ("Filter1StepRes_", "F1 Step " + s + " Res"),
                    stepFloat ("Filter2StepCutoff_", "F2 Step " + s + " Freq"),
                    stepFloat ("Filter2StepRes_", "F2 Step " + s + " Res"));
    }

    // 44 + 32 × 7 = 268 parameters in all.
    return layout;
}
