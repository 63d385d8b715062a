/*
 * Builds the parameter layout in create() from three small factories that wrap JUCE's float,
 * choice and bool parameters, each with an ID at version hint 0. The fixed parameters go in with
 * one add call, then a loop adds seven parameters per step. The order of the add calls is the
 * order the host indexes the parameters, and each choice default is a position in the string array
 * declared beside it, so reordering either changes what host indices or stored choice values
 * select.
 */
#include "core/state/ParameterLayout.h"
#include "core/state/ParameterIDs.h"

namespace
{
//==============================================================================
// Text functions of the float parameters. Stateless; the host may call them on any thread.
juce::String formatHz (float value, int)           { return juce::String ((double) value, 0) + " Hz"; }
juce::String formatMs (float value, int)           { return juce::String ((double) value, 0) + " ms"; }
juce::String formatPercent (float value, int)      { return juce::String ((double) (value * 100.0f), 0) + "%"; }
juce::String formatTwoDecimals (float value, int)  { return juce::String ((double) value, 2); }
juce::String formatDecibels (float value, int)     { return juce::String ((double) value, 1) + " dB"; }
// Reads the leading number and ignores a unit after it, so "250 ms" gives 250; text with no number
// gives 0, which the parameter's range then clamps, so 0 entered for Reverb Length becomes 0.1.
float parseValue (const juce::String& text)        { return text.getFloatValue(); }
// Undoes formatPercent's scaling, so "25%" and "25" both give 0.25, the value the 0-to-1 percent
// parameters hold.
float parsePercent (const juce::String& text)      { return text.getFloatValue() / 100.0f; }

using ToText = juce::String (*) (float, int);
using FromText = float (*) (const juce::String&);

// An interval of 0 makes the range continuous, and a skew below 1 gives more of the control's
// travel to the low end, which is why the 20 Hz to 20 kHz cutoffs pass 0.3 while linear ranges
// pass 1.
std::unique_ptr<juce::AudioParameterFloat> makeFloat (const juce::String& id, const juce::String& name,
                                                      float start, float end, float interval, float skew,
                                                      float defaultValue, const juce::String& label,
                                                      ToText toText, FromText fromText)
{
    // The same pair of text functions serves the host's display and typed entry, so fromText must
    // read back what toText prints, within its rounding.
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withLabel (label)
                          .withCategory (juce::AudioProcessorParameter::genericParameter)
                          .withStringFromValueFunction (toText)
                          .withValueFromStringFunction (fromText);

    // defaultValue is in the range's own units (500 for 500 ms), not normalised.
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 }, name,
                                                        juce::NormalisableRange<float> (start, end, interval, skew),
                                                        defaultValue, attributes);
}

// defaultIndex is a position in choices: for gridSizes 4 selects "1/16", for delayNotes 5 selects
// "1/4", and for slopes 3 selects "24dB/oct".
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

    // gridSizes and delayNotes list the same kinds of note value in different orders; each choice
    // stores an index into its own list, so neither list can be reordered or shared without
    // changing what saved values select.
    const juce::StringArray gridSizes { "1/1", "1/2", "1/4", "1/8", "1/16", "1/32",
                                        "1/2T", "1/4T", "1/8T", "1/16T", "1/32T",
                                        "1/2D", "1/4D", "1/8D", "1/16D", "1/32D" };
    const juce::StringArray delayNotes { "1/1", "1/2D", "1/2", "1/2T", "1/4D", "1/4", "1/4T", "1/8D", "1/8",
                                         "1/8T", "1/16D", "1/16", "1/16T", "1/32D", "1/32", "1/32T", "1/64" };
    // Index i means (i + 1) * 6 dB per octave, so the default 3 is 24 dB/oct.
    const juce::StringArray slopes { "6dB/oct", "12dB/oct", "18dB/oct", "24dB/oct",
                                     "30dB/oct", "36dB/oct", "42dB/oct", "48dB/oct" };
    // Filter 1 starts as High Cut at 20000 Hz and filter 2 as Low Cut at 20 Hz, each at the end of
    // its range that cuts least.
    const juce::StringArray filterTypes { "High Cut", "Low Cut", "Bandpass" };

    // These 44 parameters take host indices 0 to 43 in the order written. Pattern Length is an
    // integer from 1 to numSteps starting at numSteps, so its maximum always matches the per-step
    // parameters the loop below creates. Reverb Mix alone among the mix controls has skew 0.5,
    // giving its lower values more travel.
    layout.add (makeChoice (ParamIDs::gridSize, "Grid Size", gridSizes, 4),
                std::make_unique<juce::AudioParameterInt> (juce::ParameterID { ParamIDs::patternLength, 0 }, "Pattern Length", 1, ParamIDs::numSteps, ParamIDs::numSteps),
                makeFloat (ParamIDs::dryWet, "Dry/Wet", 0.0f, 1.0f, 0.05f, 1.0f, 1.0f, "%", formatPercent, parsePercent),
                makeFloat (ParamIDs::deClick, "De-Click", 0.0f, 10.0f, 0.5f, 1.0f, 0.0f, "ms", formatTwoDecimals, parseValue),
                makeFloat (ParamIDs::stutterDeClick, "Stutter De-Click", 0.0f, 20.0f, 0.1f, 1.0f, 2.5f, "ms", formatTwoDecimals, parseValue),
                makeFloat (ParamIDs::backspinSpeed, "Backspin Speed", 1.0f, 32.0f, 0.5f, 1.0f, 4.0f, "x", formatTwoDecimals, parseValue),
                makeFloat (ParamIDs::glideTime, "Glide Time", 0.0f, 500.0f, 5.0f, 1.0f, 0.0f, "ms", formatMs, parseValue),
                makeFloat (ParamIDs::tapeCurve, "Tape Curve", 0.0f, 1.0f, 0.01f, 1.0f, 0.5f, "%", formatPercent, parsePercent),
                makeFloat (ParamIDs::rampCurve, "Ramp Curve", 0.0f, 1.0f, 0.01f, 1.0f, 0.5f, "%", formatPercent, parsePercent),
                makeBool (ParamIDs::delaySync, "Delay Sync", true),
                makeFloat (ParamIDs::delayTimeMs, "Delay Time Ms", 0.0f, 2000.0f, 5.0f, 1.0f, 500.0f, "ms", formatMs, parseValue),
                makeChoice (ParamIDs::delayNote, "Delay Note", delayNotes, 5),
                makeFloat (ParamIDs::delayFeedback, "Feedback", 0.0f, 1.0f, 0.05f, 1.0f, 0.5f, "%", formatPercent, parsePercent),
                makeFloat (ParamIDs::delayLowCut, "Low Cut", 20.0f, 20000.0f, 0.0f, 0.3f, 20.0f, "Hz", formatHz, parseValue),
                makeFloat (ParamIDs::delayHighCut, "High Cut", 20.0f, 20000.0f, 0.0f, 0.3f, 20000.0f, "Hz", formatHz, parseValue),
                makeChoice (ParamIDs::delaySlope, "Slope", slopes, 3),
                makeChoice (ParamIDs::delayFilterLoc, "Filter Location", { "Feedback Loop", "Output Only" }, 0),
                makeChoice (ParamIDs::delayPingPongMode, "Ping Pong Mode", { "Stereo", "Ping Pong L->R", "Ping Pong R->L" }, 0),
                makeFloat (ParamIDs::delayMix, "Mix", 0.0f, 1.0f, 0.05f, 1.0f, 1.0f, "%", formatPercent, parsePercent),
                makeBool (ParamIDs::delayEffected, "Effect Delay", true),
                makeFloat (ParamIDs::reverbMix, "Reverb Mix", 0.0f, 1.0f, 0.05f, 0.5f, 0.5f, "%", formatPercent, parsePercent),
                makeFloat (ParamIDs::reverbLength, "Length", 0.1f, 1.0f, 0.05f, 1.0f, 1.0f, {}, formatTwoDecimals, parseValue),
                makeFloat (ParamIDs::reverbDecay, "Decay", 0.1f, 1.0f, 0.05f, 1.0f, 1.0f, {}, formatTwoDecimals, parseValue),
                makeFloat (ParamIDs::reverbStretch, "Stretch", 0.5f, 2.0f, 0.05f, 1.0f, 1.0f, {}, formatTwoDecimals, parseValue),
                makeFloat (ParamIDs::reverbWidth, "Width", 0.0f, 2.0f, 0.05f, 1.0f, 1.0f, {}, formatTwoDecimals, parseValue),
                makeFloat (ParamIDs::reverbLowCut, "Low Cut", 20.0f, 20000.0f, 0.0f, 0.3f, 20.0f, "Hz", formatHz, parseValue),
                makeFloat (ParamIDs::reverbHighCut, "High Cut", 20.0f, 20000.0f, 0.0f, 0.3f, 20000.0f, "Hz", formatHz, parseValue),
                makeChoice (ParamIDs::reverbSlope, "Slope", slopes, 3),
                makeBool (ParamIDs::reverbReverse, "Reverse", false),
                makeBool (ParamIDs::reverbEffected, "Effect Reverb", true),
                makeFloat (ParamIDs::reverbIRGain, "IR Gain", -20.0f, 12.0f, 0.1f, 1.0f, 0.0f, "dB", formatDecibels, parseValue),
                makeBool (ParamIDs::filter1Enabled, "F1 Enable", true),
                makeChoice (ParamIDs::filter1Type, "F1 Type", filterTypes, 0),
                makeFloat (ParamIDs::filter1Cutoff, "F1 Cutoff", 20.0f, 20000.0f, 0.0f, 0.3f, 20000.0f, "Hz", formatHz, parseValue),
                makeFloat (ParamIDs::filter1Res, "F1 Res", 0.1f, 10.0f, 0.1f, 1.0f, 0.707f, {}, formatTwoDecimals, parseValue),
                makeBool (ParamIDs::filter1SeqEnabled, "F1 Seq Enable", false),
                makeBool (ParamIDs::filter2Enabled, "F2 Enable", true),
                makeChoice (ParamIDs::filter2Type, "F2 Type", filterTypes, 1),
                makeFloat (ParamIDs::filter2Cutoff, "F2 Cutoff", 20.0f, 20000.0f, 0.0f, 0.3f, 20.0f, "Hz", formatHz, parseValue),
                makeFloat (ParamIDs::filter2Res, "F2 Res", 0.1f, 10.0f, 0.1f, 1.0f, 0.707f, {}, formatTwoDecimals, parseValue),
                makeBool (ParamIDs::filter2SeqEnabled, "F2 Seq Enable", false),
                makeChoice (ParamIDs::filterRouting, "Routing", { "Series", "Parallel" }, 0),
                makeChoice (ParamIDs::filterPosition, "Position", { "Input", "Wet Path", "Output" }, 2),
                makeFloat (ParamIDs::filterSmooth, "Filter Smooth", 0.0f, 500.0f, 5.0f, 1.0f, 50.0f, "ms", formatMs, parseValue));

    // Every step starts at index 0, "Normal"; the index into this list is what each step's mode
    // stores.
    const juce::StringArray stepModes { "Normal", "Tape Stop", "Tape Start", "Mute", "Ramp Down", "Ramp Up", "Reverse",
                                        "Stutter", "Backspin", "Double Speed", "Half Time", "Delay", "Reverb" };
    // Stutter divisions start at index 0, "1/2D"; step lengths start at index 1, "1x".
    const juce::StringArray stutterDivs { "1/2D", "1/2", "1/4D", "1/2T", "1/4", "1/8D", "1/4T", "1/8",
                                          "1/16D", "1/8T", "1/16", "1/32D", "1/16T", "1/32", "1/32T" };
    const juce::StringArray stepLengths { "0.5x", "1x", "2x", "4x", "8x" };

    // Per-step families are interleaved per step, so host index = 44 + 7 * step + position.
    for (int k = 0; k < ParamIDs::numSteps; ++k)
    {
        // Names use the same 0-based index as the IDs, so they run from Step 0 to Step 31.
        const juce::String s (k);
        // Per-step filter values are plain 0-to-1 floats in steps of 0.05 starting at 0.5, with no
        // label or text functions, so hosts show JUCE's default text for them.
        const auto stepFloat = [] (const juce::String& id, const juce::String& name)
        {
            return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 }, name,
                                                                juce::NormalisableRange<float> (0.0f, 1.0f, 0.05f), 0.5f);
        };

        // These seven adds fix each family's position in the formula above: mode 0, division 1,
        // length 2, F1 cutoff 3, F1 res 4, F2 cutoff 5, F2 res 6. Step 2's F1 Step Res is
        // therefore host index 44 + 14 + 4 = 62, and moving any line here shifts every later
        // index.
        layout.add (makeChoice (ParamIDs::stepMode (k), "Step " + s + " Mode", stepModes, 0),
                    makeChoice (ParamIDs::stutterDiv (k), "Step " + s + " Div", stutterDivs, 0),
                    makeChoice (ParamIDs::stepLength (k), "Step " + s + " Len", stepLengths, 1),
                    stepFloat (ParamIDs::filter1StepCutoff (k), "F1 Step " + s + " Freq"),
                    stepFloat (ParamIDs::filter1StepRes (k), "F1 Step " + s + " Res"),
                    stepFloat (ParamIDs::filter2StepCutoff (k), "F2 Step " + s + " Freq"),
                    stepFloat (ParamIDs::filter2StepRes (k), "F2 Step " + s + " Res"));
    }

    // Returned by value, carrying ownership of every parameter created above.
    return layout;
}
