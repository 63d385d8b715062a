// The randomizer: which parameters a pass touches, in which order it draws, the rule each
// kind of parameter follows, and that every change reaches the host. A randomizer started
// from a seed is checked against an independent model of the pass that replays the same
// draws from a twin generator; expected orders and rules come from the design tables.
#include "core/PluginProcessor.h"
#include "core/state/ParameterIDs.h"
#include "core/state/Randomizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace
{
enum class Rule { Choice, Continuous, OnOff, Integer };

struct Entry
{
    juce::String id;
    Rule rule;
};

// Switches on all seven section flags; with the default arguments every gate passes and every
// Continuous value takes its draw outright.
Randomizer::Config allSections (float probability = 1.0f, float amount = 1.0f)
{
    Randomizer::Config c;
    c.steps = c.lengths = c.global = c.delay = c.reverb = c.filters = c.grid = true;
    c.probability = probability;
    c.amount = amount;
    return c;
}

// Builds a config with one section switched on through a pointer to member, as in only
// (&Randomizer::Config::grid); the other flags keep whatever Config sets by default.
Randomizer::Config only (bool Randomizer::Config::*flag, float probability = 1.0f, float amount = 1.0f)
{
    Randomizer::Config c;
    c.*flag = true;
    c.probability = probability;
    c.amount = amount;
    return c;
}

// The parameters a pass visits, in order, written out from the design's order table.
std::vector<Entry> passOrder (const Randomizer::Config& c)
{
    // Each step adds six entries, or seven with lengths on, so a full pass lists 32 * 7 + 1 + 9 +
    // 9 + 12 + 2 = 257 IDs, and steps without lengths lists 32 * 6 = 192.
    std::vector<Entry> order;
    const auto add = [&order] (std::initializer_list<Entry> entries) { order.insert (order.end(), entries); };

    if (c.steps)
    {
        for (int i = 0; i < 32; ++i)
        {
            const juce::String s (i);
            add ({ { ParamIDs::stepModePrefix + s, Rule::Choice }, { ParamIDs::stutterDivPrefix + s, Rule::Choice } });
            // The lengths flag is only read inside the steps loop, so lengths without steps adds
            // nothing to the order.
            if (c.lengths)
                add ({ { ParamIDs::stepLengthPrefix + s, Rule::Choice } });
            add ({ { ParamIDs::filter1StepCutoffPrefix + s, Rule::Continuous }, { ParamIDs::filter1StepResPrefix + s, Rule::Continuous },
                   { ParamIDs::filter2StepCutoffPrefix + s, Rule::Continuous }, { ParamIDs::filter2StepResPrefix + s, Rule::Continuous } });
        }
    }

    if (c.global)
        add ({ { ParamIDs::dryWet, Rule::Continuous } });

    if (c.delay)
        add ({ { ParamIDs::delaySync, Rule::OnOff }, { ParamIDs::delayTimeMs, Rule::Continuous }, { ParamIDs::delayNote, Rule::Choice },
               { ParamIDs::delayFeedback, Rule::Continuous }, { ParamIDs::delayLowCut, Rule::Continuous },
               { ParamIDs::delayHighCut, Rule::Continuous }, { ParamIDs::delaySlope, Rule::Choice },
               { ParamIDs::delayPingPongMode, Rule::Choice }, { ParamIDs::delayMix, Rule::Continuous } });

    if (c.reverb)
        add ({ { ParamIDs::reverbMix, Rule::Continuous }, { ParamIDs::reverbLength, Rule::Continuous },
               { ParamIDs::reverbDecay, Rule::Continuous }, { ParamIDs::reverbStretch, Rule::Continuous },
               { ParamIDs::reverbWidth, Rule::Continuous }, { ParamIDs::reverbLowCut, Rule::Continuous },
               { ParamIDs::reverbHighCut, Rule::Continuous }, { ParamIDs::reverbSlope, Rule::Choice },
               { ParamIDs::reverbReverse, Rule::OnOff } });

    if (c.filters)
        add ({ { ParamIDs::filter1Enabled, Rule::OnOff }, { ParamIDs::filter1Type, Rule::Choice }, { ParamIDs::filter1Cutoff, Rule::Continuous },
               { ParamIDs::filter1Res, Rule::Continuous }, { ParamIDs::filter1SeqEnabled, Rule::OnOff },
               { ParamIDs::filter2Enabled, Rule::OnOff }, { ParamIDs::filter2Type, Rule::Choice }, { ParamIDs::filter2Cutoff, Rule::Continuous },
               { ParamIDs::filter2Res, Rule::Continuous }, { ParamIDs::filter2SeqEnabled, Rule::OnOff },
               { ParamIDs::filterRouting, Rule::Choice }, { ParamIDs::filterSmooth, Rule::Continuous } });

    if (c.grid)
        add ({ { ParamIDs::gridSize, Rule::Choice }, { ParamIDs::patternLength, Rule::Integer } });

    return order;
}

// Parameters that no section lists; FullPassSetsExactlyTheListedParametersAndLeavesTheRest checks
// that a full pass neither lists nor moves any of them.
const char* const neverTouched[] = { ParamIDs::deClick,        ParamIDs::stutterDeClick, ParamIDs::backspinSpeed, ParamIDs::glideTime,
                                     ParamIDs::tapeCurve,      ParamIDs::rampCurve,      ParamIDs::delayFilterLoc, ParamIDs::delayEffected,
                                     ParamIDs::reverbEffected, ParamIDs::reverbIRGain,   ParamIDs::filterPosition };

// Records what the host hears: every value change and every gesture.
struct HostSpy : juce::AudioProcessorListener
{
    // The ID and the normalised value of each change, in arrival order. This includes changes made
    // by scramble or by direct assignment, so tests clear it just before the pass they judge.
    std::vector<std::pair<juce::String, float>> changes;
    // Begin and end each count, so one begin and end pair adds 2; tests expect 0.
    int gestures = 0;

    void audioProcessorParameterChanged (juce::AudioProcessor* p, int index, float newValue) override
    {
        // The index is a position in getParameters(); a parameter without an ID is logged as "?"
        // so it still shows up among the changes.
        auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (p->getParameters()[index]);
        changes.emplace_back (withID != nullptr ? withID->paramID : juce::String ("?"), newValue);
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }

    // Keeps only the distinct IDs, losing order and repeats, which is why callers also check
    // changes.size().
    std::set<juce::String> changedIDs() const
    {
        std::set<juce::String> ids;
        for (const auto& c : changes)
            ids.insert (c.first);
        return ids;
    }
};

// What a pass should leave behind: per touched parameter, the normalised value it is handed.
struct Prediction
{
    // An ID that is absent means the pass must leave that parameter alone; an ID that is present
    // means this exact value must reach the host once.
    std::map<juce::String, float> handed;
};

// Replays a pass with the rules as designed, drawing from `draws` in the same order.
Prediction predictPass (CorvanelAudioProcessor& p, juce::Random& draws, const Randomizer::Config& c)
{
    Prediction result;

    // The gate draw is taken for every entry, touched or not, so a skipped parameter costs one
    // draw and a touched one costs two. Dropping the gate draw for a miss would put the model out
    // of step with the randomizer from that entry on.
    for (const auto& e : passOrder (c))
    {
        auto* param = p.apvts.getParameter (e.id);
        const auto gate = draws.nextFloat();

        // nextFloat stays below 1, so with probability 1 no gate exceeds it and every entry is
        // touched.
        if (gate > c.probability)
            continue;

        float handed = 0.0f;

        switch (e.rule)
        {
            case Rule::Choice:
                handed = draws.nextFloat();
                break;
            case Rule::OnOff:
                handed = draws.nextFloat() > 0.5f ? 1.0f : 0.0f;
                break;
            case Rule::Continuous:
            {
                // This reads the value before the randomizer runs. Each parameter is set once per
                // pass and its rule uses only its own value, so this is what the randomizer sees
                // when it reaches that parameter.
                const auto v = param->getValue();
                const auto r = draws.nextFloat();
                // For example, v 0.2, r 0.8 and amount 0.25 give 0.2 + 0.6 * 0.25 = 0.35; amount 1
                // gives r, and amount 0 keeps v.
                handed = juce::jlimit (0.0f, 1.0f, v + (r - v) * c.amount);
                break;
            }
            case Rule::Integer:
            {
                // The pattern length is the only Integer entry, and it must be an
                // AudioParameterInt for this cast to succeed.
                const auto length = dynamic_cast<juce::AudioParameterInt*> (param)->get();
                // Maps lengths 1 to 32 onto 0 to 1: length 7 gives 6 / 31, about 0.194, and amount
                // 0 hands that back, which expectMatches rounds to 1 + 6 = 7.
                const auto cur = (float) (length - 1) / 31.0f;
                const auto r = draws.nextFloat();
                // Unlike Continuous there is no clamp here; with an amount in 0 to 1, both cur and
                // r lie in 0 to 1, and so does the result.
                handed = cur + (r - cur) * c.amount;
                break;
            }
        }

        result.handed[e.id] = handed;
    }

    return result;
}

// A snapshot of every parameter's value, to tell what a pass left alone.
std::map<juce::String, float> snapshot (CorvanelAudioProcessor& p)
{
    std::map<juce::String, float> values;
    // Only parameters with an ID are recorded, so comparing two snapshots compares every
    // ID-bearing parameter by value.
    for (auto* param : p.getParameters())
        if (auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (param))
            values[withID->paramID] = param->getValue();
    return values;
}

// Moves every parameter away from its default so that "left alone" and "moved by amount"
// can be told apart.
void scramble (CorvanelAudioProcessor& p, juce::int64 seed)
{
    // A given seed always yields the same scramble, and each set notifies the host, so HostSpy
    // logs every one of them.
    juce::Random r (seed);
    for (auto* param : p.getParameters())
        param->setValueNotifyingHost (r.nextFloat());
}

class RandomizerTest : public ::testing::Test
{
protected:
    // Members are built before this body runs, so the processor exists when the spy is attached;
    // the destructor detaches the spy before either member is destroyed.
    RandomizerTest() { processor.addListener (&spy); }
    ~RandomizerTest() override { processor.removeListener (&spy); }

    template <typename T>
    T& param (const juce::String& id)
    {
        auto* p = dynamic_cast<T*> (processor.apvts.getParameter (id));
        // A failed EXPECT reports and lets the test carry on.
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    // Checks every parameter against a prediction: touched ones hold what the rule gives,
    // the rest are where they were.
    void expectMatches (const Prediction& prediction, const std::map<juce::String, float>& before)
    {
        // Walks the pre-pass snapshot, so every ID-bearing parameter is checked, listed or not.
        for (const auto& [id, previous] : before)
        {
            auto* p = processor.apvts.getParameter (id);
            const auto it = prediction.handed.find (id);

            if (it == prediction.handed.end())
            {
                EXPECT_FLOAT_EQ (p->getValue(), previous) << id << " should be left alone";
                continue;
            }

            const auto x = it->second;

            if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p))
                EXPECT_EQ (choice->getIndex(), juce::roundToInt (x * (float) (choice->choices.size() - 1))) << id;
            else if (auto* toggle = dynamic_cast<juce::AudioParameterBool*> (p))
                EXPECT_EQ (toggle->get(), x > 0.5f) << id;
            else if (auto* integer = dynamic_cast<juce::AudioParameterInt*> (p))
                EXPECT_EQ (integer->get(), juce::roundToInt (1.0f + x * 31.0f)) << id;
            else if (auto* f = dynamic_cast<juce::AudioParameterFloat*> (p))
            {
                const auto& range = f->range;
                // x goes through the range's skew to a real value, then snaps to its interval; the
                // tolerance scales with the width of the range.
                const auto expected = range.snapToLegalValue (range.convertFrom0to1 (x));
                EXPECT_NEAR (f->get(), expected, 1.0e-5f * range.getRange().getLength()) << id;
            }
            else
                ADD_FAILURE() << id << " has an unexpected kind";
        }

        // Each touched parameter is handed exactly the predicted value, once.
        std::map<juce::String, float> heard;
        // Checks what reached the host, separately from where the parameters ended up.
        for (const auto& [id, value] : spy.changes)
        {
            EXPECT_EQ (heard.count (id), 0u) << id << " set twice in one pass";
            heard[id] = value;
        }
        // Equal counts, together with the per-ID comparisons below, mean the IDs heard are exactly
        // the predicted ones.
        ASSERT_EQ (heard.size(), prediction.handed.size());
        for (const auto& [id, value] : prediction.handed)
            EXPECT_FLOAT_EQ (heard[id], value) << id;
    }

    CorvanelAudioProcessor processor;
    HostSpy spy;
};

//==============================================================================
TEST_F (RandomizerTest, FullPassSetsExactlyTheListedParametersAndLeavesTheRest)
{
    // Keep the untouchables and the impulse response away from their defaults, so that a
    // pass resetting them would show.
    scramble (processor, 11);
    // The impulse response is a state property, not a parameter, so snapshot misses it; it is
    // checked on its own at the end.
    processor.apvts.state.setProperty (CorvanelAudioProcessor::IR_FILE_PROPERTY, "Hall.wav", nullptr);
    const auto before = snapshot (processor);
    // Drops the scramble's notifications so that only the pass is counted.
    spy.changes.clear();

    Randomizer randomizer (processor, 1234);
    randomizer.randomize (allSections());

    std::set<juce::String> listed;
    for (const auto& e : passOrder (allSections()))
        listed.insert (e.id);
    // 257 distinct IDs also shows that passOrder lists no ID twice.
    ASSERT_EQ (listed.size(), 257u);

    EXPECT_EQ (spy.changes.size(), 257u);
    EXPECT_EQ (spy.changedIDs(), listed);
    EXPECT_EQ (spy.gestures, 0) << "the randomizer makes no change gestures";

    for (const auto* id : neverTouched)
    {
        EXPECT_EQ (listed.count (id), 0u);
        // before.at throws if the ID is not among the snapshotted parameters.
        EXPECT_FLOAT_EQ (processor.apvts.getParameter (id)->getValue(), before.at (id)) << id;
    }

    EXPECT_EQ (processor.apvts.state.getProperty (CorvanelAudioProcessor::IR_FILE_PROPERTY).toString(), "Hall.wav");
}

// Gate and value draws in the designed order, each parameter by its rule, over passes that
// follow one another on the same generator.
TEST_F (RandomizerTest, PassesFollowTheDrawOrderAndTheRuleOfEachKind)
{
    struct Case
    {
        const char* name;
        Randomizer::Config config;
    };

    auto stepsAndLengths = only (&Randomizer::Config::steps, 0.7f, 0.25f);
    stepsAndLengths.lengths = true;
    auto fixedSections = allSections (0.3f, 0.8f);
    // Steps are off, so the lengths flag that allSections set has nothing to act on here.
    fixedSections.steps = false;

    const Case cases[] = {
        { "everything, probability 1, amount 1", allSections() },
        { "everything, probability 0.5, amount 0.4", allSections (0.5f, 0.4f) },
        { "steps and lengths, probability 0.7, amount 0.25", stepsAndLengths },
        { "fixed sections, probability 0.3, amount 0.8", fixedSections },
        { "grid only, amount 0.5", only (&Randomizer::Config::grid, 1.0f, 0.5f) },
        { "global only, amount 0.5", only (&Randomizer::Config::global, 1.0f, 0.5f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Rescrambles so that every case starts from the same values, whatever earlier cases did.
        scramble (processor, 99);

        constexpr juce::int64 seed = 20240607;
        Randomizer randomizer (processor, seed);
        juce::Random twin (seed);

        // The passes share both generators, so one extra or missing draw in any pass shifts every
        // prediction after it.
        for (int pass = 0; pass < 3; ++pass)
        {
            SCOPED_TRACE (pass);
            const auto before = snapshot (processor);
            // Must come before randomize, because predictPass reads the current values.
            const auto prediction = predictPass (processor, twin, c.config);
            spy.changes.clear();

            randomizer.randomize (c.config);

            expectMatches (prediction, before);
        }
    }
}

TEST_F (RandomizerTest, AmountOneTakesTheDrawAndAmountHalfMovesHalfWay)
{
    // A cutoff without interval starting at normalised 0.2: amount 1 hands over r itself,
    // amount 0.5 the point half way between 0.2 and r, on the skewed scale.
    auto& cutoff = param<juce::AudioParameterFloat> (ParamIDs::filter1Cutoff);

    juce::Random twin (7);
    // Every parameter ahead of the cutoff costs a gate and a value draw, since probability 1 lets
    // every gate pass.
    twin.nextFloat(); twin.nextFloat(); // "Filter1Enabled": gate and value
    twin.nextFloat(); twin.nextFloat(); // "Filter1Type": gate and value
    twin.nextFloat();                   // "Filter1Cutoff": gate
    const auto r = twin.nextFloat();

    // Returns the first value heard for the cutoff; -1 lies outside 0 to 1, so a missing set also
    // fails the check.
    const auto handedToCutoff = [this]
    {
        for (const auto& [id, value] : spy.changes)
            if (id == ParamIDs::filter1Cutoff)
                return value;
        ADD_FAILURE() << "Filter1Cutoff was not set";
        return -1.0f;
    };

    for (const auto amount : { 0.5f, 1.0f })
    {
        SCOPED_TRACE (amount);
        cutoff.setValueNotifyingHost (0.2f);
        const auto start = cutoff.range.convertTo0to1 (cutoff.get());
        ASSERT_NEAR (start, 0.2f, 1.0e-5f);
        spy.changes.clear();

        // A fresh randomizer seeded with 7 for each amount makes both passes meet the same r.
        Randomizer (processor, 7).randomize (only (&Randomizer::Config::filters, 1.0f, amount));

        // With r 0.9, amount 0.5 gives 0.2 + 0.7 * 0.5 = 0.55, and amount 1 gives 0.9.
        const auto expected = start + (r - start) * amount;
        EXPECT_NEAR (handedToCutoff(), expected, 1.0e-6f);
        // The tolerance is relative because the cutoff's real value can be large.
        EXPECT_NEAR (cutoff.get(), cutoff.range.convertFrom0to1 (expected), 1.0e-3f * cutoff.get());
    }
}

TEST_F (RandomizerTest, StepsWithoutLengthsLeavesEveryStepLengthAlone)
{
    for (int i = 0; i < 32; ++i)
        param<juce::AudioParameterChoice> (ParamIDs::stepLength (i)) = i % 5;

    Randomizer randomizer (processor, 5);
    std::set<juce::String> changed;

    for (int pass = 0; pass < 20; ++pass)
    {
        spy.changes.clear();
        randomizer.randomize (only (&Randomizer::Config::steps));
        // Six families across 32 steps: 192 changes every pass, with no step length among them.
        EXPECT_EQ (spy.changes.size(), 32u * 6u);
        for (const auto& id : spy.changedIDs())
            changed.insert (id.upToFirstOccurrenceOf ("_", true, false));
    }

    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (param<juce::AudioParameterChoice> (ParamIDs::stepLength (i)).getIndex(), i % 5) << i;

    const std::set<juce::String> families { ParamIDs::stepModePrefix,      ParamIDs::stutterDivPrefix,        ParamIDs::filter1StepCutoffPrefix,
                                            ParamIDs::filter1StepResPrefix, ParamIDs::filter2StepCutoffPrefix, ParamIDs::filter2StepResPrefix };
    EXPECT_EQ (changed, families);
}

TEST_F (RandomizerTest, LengthsAloneChangesNothingAndDrawsNothing)
{
    // Scrambles so that a stray reset would show up against the snapshot.
    scramble (processor, 3);
    const auto before = snapshot (processor);
    spy.changes.clear();

    Randomizer randomizer (processor, 42);
    randomizer.randomize (only (&Randomizer::Config::lengths));

    EXPECT_TRUE (spy.changes.empty());
    EXPECT_EQ (snapshot (processor), before);

    // The next pass must start on the generator's first draw, as a fresh one would.
    juce::Random twin (42);
    const auto prediction = predictPass (processor, twin, only (&Randomizer::Config::steps));
    randomizer.randomize (only (&Randomizer::Config::steps));
    expectMatches (prediction, before);
}

TEST_F (RandomizerTest, AmountZeroKeepsContinuousValuesAndPatternLengthButStillTellsTheHost)
{
    scramble (processor, 17);
    // Length 7 gives cur = 6 / 31, which amount 0 must keep.
    param<juce::AudioParameterInt> (ParamIDs::patternLength) = 7;
    const auto before = snapshot (processor);
    spy.changes.clear();

    Randomizer randomizer (processor, 8);
    randomizer.randomize (allSections (1.0f, 0.0f));

    // Amount 0 still sends every listed parameter to the host.
    EXPECT_EQ (spy.changes.size(), 257u);

    // Choices and switches take fresh draws whatever the amount, so a good share of them should
    // move.
    int choicesAndSwitchesMoved = 0;
    for (const auto& e : passOrder (allSections()))
    {
        const auto now = processor.apvts.getParameter (e.id)->getValue();

        if (e.rule == Rule::Continuous)
            EXPECT_NEAR (now, before.at (e.id), 1.0e-6f) << e.id;
        else if (e.rule == Rule::Integer)
            EXPECT_EQ (param<juce::AudioParameterInt> (e.id).get(), 7);
        else if (now != before.at (e.id))
            ++choicesAndSwitchesMoved;
    }

    // Amount plays no part for choices and switches: most of the 105 take new values.
    EXPECT_GT (choicesAndSwitchesMoved, 50);
}

TEST_F (RandomizerTest, PatternLengthStaysWithinOneToThirtyTwo)
{
    struct Case
    {
        int start;
        float amount;
    };

    // Amount 2 lies outside the panel's range; the length must still stay in range and the
    // host must never hear a value outside 0 to 1.
    const Case cases[] = { { 1, 1.0f }, { 32, 1.0f }, { 1, 0.5f }, { 32, 0.5f }, { 16, 0.1f }, { 1, 2.0f }, { 32, 2.0f } };

    auto& length = param<juce::AudioParameterInt> (ParamIDs::patternLength);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + " / " + juce::String (c.amount));
        Randomizer randomizer (processor, 77);
        std::set<int> seen;

        for (int pass = 0; pass < 2000; ++pass)
        {
            // Assigning notifies the host, so the log is cleared after it.
            length = c.start;
            spy.changes.clear();
            randomizer.randomize (only (&Randomizer::Config::grid, 1.0f, c.amount));

            EXPECT_GE (length.get(), 1);
            EXPECT_LE (length.get(), 32);
            for (const auto& [id, value] : spy.changes)
            {
                EXPECT_GE (value, 0.0f) << id;
                EXPECT_LE (value, 1.0f) << id;
            }
            seen.insert (length.get());
        }

        // With amount 1 the handed value is r; under the rounding expectMatches expects, length 1
        // needs r below 1/62, so 2000 passes should hit each end about 32 times.
        if (c.amount >= 1.0f)
        {
            // From any start, the whole range is reachable, both ends included.
            EXPECT_EQ (seen.count (1), 1u);
            EXPECT_EQ (seen.count (32), 1u);
        }
    }
}

// A choice takes the nearest index to r * (n - 1), so its first and last entries come up
// half as often as each inner one: 1/(2(n - 1)) against 1/(n - 1).
TEST_F (RandomizerTest, ChoicesComeUpWithTheFrequenciesOfNearestIndexRounding)
{
    struct Case
    {
        const char* prefix; // family prefix, or a fixed ID
        bool perStep;
        int numChoices;
        Randomizer::Config config;
        int passes;
    };

    const Case cases[] = {
        { ParamIDs::stepModePrefix, true, 13, only (&Randomizer::Config::steps), 1000 },
        { ParamIDs::gridSize, false, 16, only (&Randomizer::Config::grid), 6000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.prefix);
        Randomizer randomizer (processor, 2718);
        std::vector<int> counts ((size_t) c.numChoices, 0);
        int samples = 0;

        for (int pass = 0; pass < c.passes; ++pass)
        {
            randomizer.randomize (c.config);

            // A per-step family gives 32 samples per pass; a fixed ID gives one.
            for (int i = 0; i < (c.perStep ? 32 : 1); ++i)
            {
                const auto id = c.perStep ? c.prefix + juce::String (i) : juce::String (c.prefix);
                ++counts[(size_t) param<juce::AudioParameterChoice> (id).getIndex()];
                ++samples;
            }
        }

        for (int k = 0; k < c.numChoices; ++k)
        {
            const bool edge = k == 0 || k == c.numChoices - 1;
            // With 13 choices the edges get 0.5 / 12 = 1/24 and each inner choice 1/12, and 2/24 +
            // 11/12 = 1.
            const double p = (edge ? 0.5 : 1.0) / (c.numChoices - 1);
            const double expected = p * samples;
            // For 32000 samples at p 1/12, sigma is about 49.4, so the allowed deviation is about
            // 247.
            const double sigma = std::sqrt (samples * p * (1.0 - p));
            EXPECT_NEAR (counts[(size_t) k], expected, 5.0 * sigma) << "choice " << k;
        }
    }
}

TEST_F (RandomizerTest, SwitchesComeUpOnAndOffEvenly)
{
    Randomizer randomizer (processor, 31);
    int on = 0;
    constexpr int passes = 4000;

    for (int pass = 0; pass < passes; ++pass)
    {
        randomizer.randomize (only (&Randomizer::Config::reverb));
        on += param<juce::AudioParameterBool> (ParamIDs::reverbReverse).get() ? 1 : 0;
    }

    // sigma is sqrt(1000), about 31.6, so the count may drift about 158 from 2000.
    EXPECT_NEAR (on, passes / 2, 5.0 * std::sqrt (passes * 0.25));
}

TEST_F (RandomizerTest, ProbabilityZeroAndNonFiniteSettingsLeaveEverythingAlone)
{
    struct Case
    {
        const char* name;
        float probability;
        float amount;
    };

    const Case cases[] = {
        { "probability 0", 0.0f, 1.0f },
        { "NaN probability", std::numeric_limits<float>::quiet_NaN(), 1.0f },
        { "negative probability", -1.0f, 1.0f },
    };

    scramble (processor, 23);
    // One snapshot serves all cases, since none of them may change anything.
    const auto before = snapshot (processor);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Randomizer randomizer (processor, 64);
        spy.changes.clear();

        for (int pass = 0; pass < 10; ++pass)
            randomizer.randomize (allSections (c.probability, c.amount));

        EXPECT_TRUE (spy.changes.empty());
        EXPECT_EQ (snapshot (processor), before);
    }
}

TEST_F (RandomizerTest, NonFiniteAmountNeverReachesAParameter)
{
    scramble (processor, 29);
    const auto before = snapshot (processor);

    for (const auto amount : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        spy.changes.clear();
        Randomizer (processor, 5).randomize (allSections (1.0f, amount));

        // With probability 1 every listed parameter must still reach the host.
        ASSERT_EQ (spy.changes.size(), 257u);
        for (const auto& [id, value] : spy.changes)
            EXPECT_TRUE (std::isfinite (value) && value >= 0.0f && value <= 1.0f) << id << " got " << value;

        // Treated as no movement at all.
        for (const auto& e : passOrder (allSections()))
        {
            // Choices and switches ignore the amount and may move, so only Continuous and Integer
            // entries are compared; a single snapshot serves both amounts because those entries
            // stay put.
            if (e.rule == Rule::Continuous || e.rule == Rule::Integer)
            {
                EXPECT_NEAR (processor.apvts.getParameter (e.id)->getValue(), before.at (e.id), 1.0e-6f) << e.id;
            }
        }
    }
}

TEST (RandomizerSeeding, RandomizersWithoutSeedFollowDifferentSequences)
{
    // Both processors are built the same way, so only the unseeded generators can make them
    // differ; with 192 parameters set from each generator, equal snapshots would need matching
    // draws.
    CorvanelAudioProcessor first, second;
    Randomizer (first).randomize (only (&Randomizer::Config::steps));
    Randomizer (second).randomize (only (&Randomizer::Config::steps));

    EXPECT_NE (snapshot (first), snapshot (second));
}
} // namespace
