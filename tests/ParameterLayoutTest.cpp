// The parameter layout as the host and the rest of the plug-in see it: order, IDs, kinds,
// ranges, defaults, labels and the text functions. Expected values come from the design
// tables, not from the code.
#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
enum class Kind { Float, Int, Bool, Choice };

struct Expected
{
    const char* id;
    const char* name;
    Kind kind;
    // Floats give start, end, interval and skew as written (skew 1 is linear). Ints read only
    // start and end. Choices read only end, as the entry count. Bools read only defaultValue, so
    // their other numbers are placeholders.
    float start, end, interval, skew; // floats: range; ints: min and max; choices: number of entries in `end`
    float defaultValue;               // floats and ints: the value; bools: 0/1; choices: the index
    // Compared against getLabel(). It is empty for every choice, bool and per-step parameter.
    const char* label;
};

// clang-format off
const Expected fixedParameters[] = {
    { "GridSize",          "Grid Size",        Kind::Choice, 0, 16, 0, 0, 4, "" },
    { "PatternLength",     "Pattern Length",   Kind::Int,    1, 32, 1, 1, 32, "" },
    { "DryWet",            "Dry/Wet",          Kind::Float,  0, 1, 0.05f, 1, 1, "%" },
    { "DeClick",           "De-Click",         Kind::Float,  0, 10, 0.5f, 1, 0, "ms" },
    { "StutterDeClick",    "Stutter De-Click", Kind::Float,  0, 20, 0.1f, 1, 2.5f, "ms" },
    { "BackspinSpeed",     "Backspin Speed",   Kind::Float,  1, 32, 0.5f, 1, 4, "x" },
    { "GlideTime",         "Glide Time",       Kind::Float,  0, 500, 5, 1, 0, "ms" },
    { "TapeCurve",         "Tape Curve",       Kind::Float,  0, 1, 0.01f, 1, 0.5f, "%" },
    { "RampCurve",         "Ramp Curve",       Kind::Float,  0, 1, 0.01f, 1, 0.5f, "%" },
    { "DelaySync",         "Delay Sync",       Kind::Bool,   0, 1, 0, 0, 1, "" },
    { "DelayTimeMs",       "Delay Time Ms",    Kind::Float,  0, 2000, 5, 1, 500, "ms" },
    { "DelayNote",         "Delay Note",       Kind::Choice, 0, 17, 0, 0, 5, "" },
    { "DelayFeedback",     "Feedback",         Kind::Float,  0, 1, 0.05f, 1, 0.5f, "%" },
    { "DelayLowCut",       "Low Cut",          Kind::Float,  20, 20000, 0, 0.3f, 20, "Hz" },
    { "DelayHighCut",      "High Cut",         Kind::Float,  20, 20000, 0, 0.3f, 20000, "Hz" },
    { "DelaySlope",        "Slope",            Kind::Choice, 0, 8, 0, 0, 3, "" },
    { "DelayFilterLoc",    "Filter Location",  Kind::Choice, 0, 2, 0, 0, 0, "" },
    { "DelayPingPongMode", "Ping Pong Mode",   Kind::Choice, 0, 3, 0, 0, 0, "" },
    { "DelayMix",          "Mix",              Kind::Float,  0, 1, 0.05f, 1, 1, "%" },
    { "DelayEffected",     "Effect Delay",     Kind::Bool,   0, 1, 0, 0, 1, "" },
    { "ReverbMix",         "Reverb Mix",       Kind::Float,  0, 1, 0.05f, 0.5f, 0.5f, "%" },
    { "ReverbLength",      "Length",           Kind::Float,  0.1f, 1, 0.05f, 1, 1, "" },
    { "ReverbDecay",       "Decay",            Kind::Float,  0.1f, 1, 0.05f, 1, 1, "" },
    { "ReverbStretch",     "Stretch",          Kind::Float,  0.5f, 2, 0.05f, 1, 1, "" },
    { "ReverbWidth",       "Width",            Kind::Float,  0, 2, 0.05f, 1, 1, "" },
    { "ReverbLowCut",      "Low Cut",          Kind::Float,  20, 20000, 0, 0.3f, 20, "Hz" },
    { "ReverbHighCut",     "High Cut",         Kind::Float,  20, 20000, 0, 0.3f, 20000, "Hz" },
    { "ReverbSlope",       "Slope",            Kind::Choice, 0, 8, 0, 0, 3, "" },
    { "ReverbReverse",     "Reverse",          Kind::Bool,   0, 1, 0, 0, 0, "" },
    { "ReverbEffected",    "Effect Reverb",    Kind::Bool,   0, 1, 0, 0, 1, "" },
    { "ReverbIRGain",      "IR Gain",          Kind::Float,  -20, 12, 0.1f, 1, 0, "dB" },
    { "Filter1Enabled",    "F1 Enable",        Kind::Bool,   0, 1, 0, 0, 1, "" },
    { "Filter1Type",       "F1 Type",          Kind::Choice, 0, 3, 0, 0, 0, "" },
    { "Filter1Cutoff",     "F1 Cutoff",        Kind::Float,  20, 20000, 0, 0.3f, 20000, "Hz" },
    { "Filter1Res",        "F1 Res",           Kind::Float,  0.1f, 10, 0.1f, 1, 0.707f, "" },
    { "Filter1SeqEnabled", "F1 Seq Enable",    Kind::Bool,   0, 1, 0, 0, 0, "" },
    { "Filter2Enabled",    "F2 Enable",        Kind::Bool,   0, 1, 0, 0, 1, "" },
    { "Filter2Type",       "F2 Type",          Kind::Choice, 0, 3, 0, 0, 1, "" },
    { "Filter2Cutoff",     "F2 Cutoff",        Kind::Float,  20, 20000, 0, 0.3f, 20, "Hz" },
    { "Filter2Res",        "F2 Res",           Kind::Float,  0.1f, 10, 0.1f, 1, 0.707f, "" },
    { "Filter2SeqEnabled", "F2 Seq Enable",    Kind::Bool,   0, 1, 0, 0, 0, "" },
    { "FilterRouting",     "Routing",          Kind::Choice, 0, 2, 0, 0, 0, "" },
    { "FilterPosition",    "Position",         Kind::Choice, 0, 3, 0, 0, 2, "" },
    { "FilterSmooth",      "Filter Smooth",    Kind::Float,  0, 500, 5, 1, 50, "ms" },
};
// clang-format on

std::vector<Expected> expectedLayout()
{
    // The fixed table holds 44 rows. Seven per-step parameters for each of 32 steps follow, giving
    // 44 + 224 = 268 in host order.
    std::vector<Expected> all (std::begin (fixedParameters), std::end (fixedParameters));
    // Expected stores raw const char* pointers, so the generated ID and name strings must live
    // past this call. A static vector keeps them.
    static std::vector<std::string> texts; // keeps the per-step strings alive
    // Each call rebuilds the strings, so only pointers from the latest call refer to live text.
    texts.clear();
    // The total is 32 steps × 7 parameters × 2 strings = 448. Reserving it up front means
    // push_back never reallocates, which would move the strings and leave earlier c_str() pointers
    // dangling.
    texts.reserve (32 * 14);

    // Order is step-major: all seven parameters of step 0, then all of step 1, and so on.
    for (int k = 0; k < 32; ++k)
    {
        const auto s = std::to_string (k);
        // Float per-step parameters are normalised 0 to 1, in 0.05 steps, linear, and ignore
        // `end`. The other kinds get the range 0 to `end`, with `end` as the choice count.
        const auto add = [&] (const std::string& id, const std::string& name, Kind kind, float end, float def)
        {
            texts.push_back (id);
            // Taken straight after push_back, while the reservation keeps that string in place.
            const char* idText = texts.back().c_str();
            texts.push_back (name);
            const char* nameText = texts.back().c_str();
            if (kind == Kind::Float)
                all.push_back ({ idText, nameText, kind, 0, 1, 0.05f, 1, def, "" });
            else
                all.push_back ({ idText, nameText, kind, 0, end, 0, 0, def, "" });
        };

        add ("StepMode_" + s, "Step " + s + " Mode", Kind::Choice, 13, 0);
        add ("StutterDiv_" + s, "Step " + s + " Div", Kind::Choice, 15, 0);
        // Index 1 is the "1x" entry, per the choice list test below.
        add ("StepLength_" + s, "Step " + s + " Len", Kind::Choice, 5, 1);
        add ("Filter1StepCutoff_" + s, "F1 Step " + s + " Freq", Kind::Float, 1, 0.5f);
        add ("Filter1StepRes_" + s, "F1 Step " + s + " Res", Kind::Float, 1, 0.5f);
        add ("Filter2StepCutoff_" + s, "F2 Step " + s + " Freq", Kind::Float, 1, 0.5f);
        add ("Filter2StepRes_" + s, "F2 Step " + s + " Res", Kind::Float, 1, 0.5f);
    }

    return all;
}

// Each test gets a freshly built processor, so every parameter still holds its default.
class ParameterLayoutTest : public ::testing::Test
{
protected:
    CorvanelAudioProcessor processor;

    // Looks up by ID through the value tree state. The failure message names the ID if the lookup
    // fails.
    juce::RangedAudioParameter& param (const char* id)
    {
        auto* p = processor.apvts.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }
};
} // namespace

// Comparison is by index, so inserting or moving a parameter shifts every later one and fails
// here. The layout order is checked as strictly as the values.
TEST_F (ParameterLayoutTest, EveryParameterInHostOrderWithItsKindRangeDefaultAndLabel)
{
    const auto expected = expectedLayout();
    const auto& params = processor.getParameters();
    // 268 is 44 fixed parameters plus 32 steps × 7.
    ASSERT_EQ (params.size(), 268);
    ASSERT_EQ ((int) expected.size(), 268);

    for (int i = 0; i < 268; ++i)
    {
        const auto& e = expected[(size_t) i];
        SCOPED_TRACE (juce::String (i) + " " + e.id);

        // This is an ASSERT inside the loop, so the first parameter that isn't ranged ends the
        // whole test.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), juce::String (e.id));
        // 100 is a length limit large enough that no name is shortened.
        EXPECT_EQ (ranged->getName (100), juce::String (e.name));
        EXPECT_EQ (ranged->getLabel(), juce::String (e.label));
        EXPECT_EQ (ranged->getVersionHint(), 0);
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        EXPECT_EQ (ranged->getCategory(), juce::AudioProcessorParameter::genericParameter);

        // The dynamic_cast checks the concrete JUCE class, and each case reads only the Expected
        // fields meaningful for its kind.
        switch (e.kind)
        {
            case Kind::Float:
            {
                auto* f = dynamic_cast<juce::AudioParameterFloat*> (ranged);
                ASSERT_NE (f, nullptr);
                EXPECT_EQ (f->range.start, e.start);
                EXPECT_EQ (f->range.end, e.end);
                EXPECT_EQ (f->range.interval, e.interval);
                EXPECT_EQ (f->range.skew, e.skew);
                EXPECT_FALSE (f->range.symmetricSkew);
                // get() returns the plain value, which on a fresh processor is the default, e.g.
                // 0.707 for Filter1Res.
                EXPECT_EQ (f->get(), e.defaultValue);
                break;
            }
            case Kind::Int:
            {
                auto* p = dynamic_cast<juce::AudioParameterInt*> (ranged);
                ASSERT_NE (p, nullptr);
                EXPECT_EQ (p->getRange().getStart(), (int) e.start);
                EXPECT_EQ (p->getRange().getEnd(), (int) e.end);
                EXPECT_EQ (p->get(), (int) e.defaultValue);
                break;
            }
            case Kind::Bool:
            {
                auto* p = dynamic_cast<juce::AudioParameterBool*> (ranged);
                ASSERT_NE (p, nullptr);
                // Bool defaults are stored as 0 or 1 in a float, so they are compared as value >
                // 0.5.
                EXPECT_EQ (p->get(), e.defaultValue > 0.5f);
                break;
            }
            case Kind::Choice:
            {
                auto* p = dynamic_cast<juce::AudioParameterChoice*> (ranged);
                ASSERT_NE (p, nullptr);
                // For example, GridSize must offer exactly 16 entries and start at index 4.
                EXPECT_EQ (p->choices.size(), (int) e.end);
                EXPECT_EQ (p->getIndex(), (int) e.defaultValue);
                break;
            }
        }
    }
}

// Checks each list entry by entry, and that the host text at every index's normalised position is
// that entry.
TEST_F (ParameterLayoutTest, ChoiceListsKeepTheirIndexOrder)
{
    struct Case { const char* id; juce::StringArray choices; };
    const Case cases[] = {
        { "GridSize", { "1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/2T", "1/4T", "1/8T", "1/16T", "1/32T",
                        "1/2D", "1/4D", "1/8D", "1/16D", "1/32D" } },
        { "DelayNote", { "1/1", "1/2D", "1/2", "1/2T", "1/4D", "1/4", "1/4T", "1/8D", "1/8", "1/8T", "1/16D",
                         "1/16", "1/16T", "1/32D", "1/32", "1/32T", "1/64" } },
        { "DelaySlope", { "6dB/oct", "12dB/oct", "18dB/oct", "24dB/oct", "30dB/oct", "36dB/oct", "42dB/oct", "48dB/oct" } },
        { "ReverbSlope", { "6dB/oct", "12dB/oct", "18dB/oct", "24dB/oct", "30dB/oct", "36dB/oct", "42dB/oct", "48dB/oct" } },
        { "DelayFilterLoc", { "Feedback Loop", "Output Only" } },
        { "DelayPingPongMode", { "Stereo", "Ping Pong L->R", "Ping Pong R->L" } },
        { "Filter1Type", { "High Cut", "Low Cut", "Bandpass" } },
        { "Filter2Type", { "High Cut", "Low Cut", "Bandpass" } },
        { "FilterRouting", { "Series", "Parallel" } },
        { "FilterPosition", { "Input", "Wet Path", "Output" } },
        { "StepMode_0", { "Normal", "Tape Stop", "Tape Start", "Mute", "Ramp Down", "Ramp Up", "Reverse", "Stutter",
                          "Backspin", "Double Speed", "Half Time", "Delay", "Reverb" } },
        { "StutterDiv_31", { "1/2D", "1/2", "1/4D", "1/2T", "1/4", "1/8D", "1/4T", "1/8", "1/16D", "1/8T", "1/16",
                             "1/32D", "1/16T", "1/32", "1/32T" } },
        { "StepLength_17", { "0.5x", "1x", "2x", "4x", "8x" } },
    };

    for (const auto& c : cases)
    {
        // If the lookup failed, param() has already reported it. The cast then yields null, and
        // the ASSERT skips to the next case.
        auto* p = dynamic_cast<juce::AudioParameterChoice*> (&param (c.id));
        ASSERT_NE (p, nullptr) << c.id;
        EXPECT_EQ (p->choices, c.choices) << c.id;
        // The host sees each entry as the parameter's text.
        for (int i = 0; i < c.choices.size(); ++i)
            EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (p)->getText (p->convertTo0to1 ((float) i), 100), c.choices[i]) << c.id << " " << i;
    }
}

TEST_F (ParameterLayoutTest, ValueToTextAtNormalisedPositions)
{
    struct Case { const char* id; float normalised; const char* text; };
    const Case cases[] = {
        { "Filter1Cutoff", 0.5f, "2002.27 Hz" },
        { "Filter2Cutoff", 1.0f, "20000 Hz" },
        { "DelayLowCut", 0.0f, "20 Hz" },
        { "DryWet", 0.5f, "50%" },
        { "DryWet", 1.0f, "100%" },
        { "ReverbMix", 0.5f, "25%" },
        { "TapeCurve", 0.0f, "0%" },
        { "ReverbIRGain", 0.5f, "-4.0 dB" },
        { "ReverbIRGain", 0.0f, "-20.0 dB" },
        { "DelayTimeMs", 0.25f, "500 ms" },
        { "GlideTime", 1.0f, "500 ms" },
        { "FilterSmooth", 0.1f, "50 ms" },
        { "DeClick", 0.5f, "5.00" },
        { "BackspinSpeed", 1.0f, "32.00" },
        { "ReverbStretch", 0.0f, "0.50" },
        { "PatternLength", 1.0f, "32" },
        { "DelaySync", 1.0f, "On" },
        { "ReverbReverse", 0.0f, "Off" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (param (c.id).getText (c.normalised, 100), juce::String (c.text)) << c.id << " at " << c.normalised;
}

// Plain values are converted to normalised ones and back to text at the parameter's own precision,
// e.g. two decimals for Filter1Cutoff.
TEST_F (ParameterLayoutTest, TextFunctionsOnPlainValues)
{
    // The host asks by normalised value; these plain values sit on each parameter's grid.
    struct Case { const char* id; float plain; const char* text; };
    const Case cases[] = {
        { "Filter1Cutoff", 1234.5678f, "1234.57 Hz" },
        { "Filter1Res", 4.0f, "4.00" },
        { "ReverbIRGain", 0.0f, "0.0 dB" },
        { "ReverbLength", 0.1f, "0.10" },
        { "DelayTimeMs", 500.0f, "500 ms" },
        { "StutterDeClick", 2.5f, "2.50" },
    };

    for (const auto& c : cases)
    {
        // Called through the base class, the way a host asks for text.
        juce::AudioProcessorParameter& p = param (c.id);
        // A length limit of 2 must never shorten the text.
        EXPECT_EQ (p.getText (param (c.id).convertTo0to1 (c.plain), 2), juce::String (c.text)) << c.id;
    }
}

// Text is parsed to a normalised value and converted back to plain. Trailing units are ignored.
// Text with no number lands on the range start (20 Hz for Filter1Cutoff). Out-of-range numbers
// clamp, e.g. 250% becomes 1.0 and 40 dB becomes 12.
TEST_F (ParameterLayoutTest, TextToValueParsesTheLeadingNumberAndIsLimitedToTheRange)
{
    struct Case { const char* id; const char* text; float value; };
    const Case cases[] = {
        { "DryWet", "50%", 0.5f },
        { "DryWet", "50", 0.5f },
        { "DelayMix", "250%", 1.0f },
        { "Filter1Cutoff", "1000 Hz", 1000.0f },
        { "Filter1Cutoff", "no number", 20.0f },
        { "ReverbIRGain", "-6.5 dB", -6.5f },
        { "ReverbIRGain", "40", 12.0f },
        { "DelayTimeMs", "250 ms", 250.0f },
        { "ReverbStretch", "1.5", 1.5f },
    };

    for (const auto& c : cases)
    {
        auto& p = param (c.id);
        // The 1e-3 tolerance absorbs the round trip through the normalised value and the skew.
        EXPECT_NEAR (p.convertFrom0to1 (p.getValueForText (c.text)), c.value, 1.0e-3f) << c.id << " '" << c.text << "'";
    }
}

// A std::set collapses duplicate IDs, so 268 entries means all 268 IDs differ. Meanwhile "Low Cut"
// is shared by DelayLowCut and ReverbLowCut, hence exactly 2.
TEST_F (ParameterLayoutTest, DisplayNamesRepeatButIdsAreUnique)
{
    std::set<juce::String> ids;
    int lowCuts = 0;

    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        ids.insert (ranged->getParameterID());
        lowCuts += ranged->getName (100) == "Low Cut" ? 1 : 0;
    }

    EXPECT_EQ (ids.size(), 268u);
    EXPECT_EQ (lowCuts, 2);
}
