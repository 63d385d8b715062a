// The randomizer panel in the plug-in's window as a user drives it: toggles clicked,
// percentages typed into the sliders' text boxes, "Randomize" clicked; then which parameters the pass set (every
// parameter listener hears each set, even when the value stays) and which of them moved.
#include "core/PluginProcessor.h"
#include "core/state/ParameterIDs.h"
#include "editor/RandomizerControls.h"
#include "editor/support/EditorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace
{
using IdSet = std::set<juce::String>;

enum class Kind { Choice, OnOff, Integer, Continuous };

Kind kindOf (juce::AudioProcessorParameter& p)
{
    if (dynamic_cast<juce::AudioParameterChoice*> (&p) != nullptr) return Kind::Choice;
    if (dynamic_cast<juce::AudioParameterBool*> (&p) != nullptr)   return Kind::OnOff;
    if (dynamic_cast<juce::AudioParameterInt*> (&p) != nullptr)    return Kind::Integer;
    return Kind::Continuous;
}

juce::String idOf (juce::AudioProcessorParameter& p)
{
    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (&p))
        return ranged->paramID;

    return {};
}

// Each section's parameters, as the randomizer panel's toggles name them.
IdSet perStep (bool withLengths)
{
    IdSet ids;

    for (int i = 0; i < 32; ++i)
    {
        for (const char* prefix : { ParamIDs::stepModePrefix, ParamIDs::stutterDivPrefix, ParamIDs::filter1StepCutoffPrefix, ParamIDs::filter1StepResPrefix,
                                    ParamIDs::filter2StepCutoffPrefix, ParamIDs::filter2StepResPrefix })
            ids.insert (prefix + juce::String (i));

        if (withLengths)
            ids.insert (ParamIDs::stepLength (i));
    }

    return ids;
}

const IdSet globalSection { ParamIDs::dryWet };
const IdSet delaySection { ParamIDs::delaySync, ParamIDs::delayTimeMs, ParamIDs::delayNote, ParamIDs::delayFeedback, ParamIDs::delayLowCut,
                           ParamIDs::delayHighCut, ParamIDs::delaySlope, ParamIDs::delayPingPongMode, ParamIDs::delayMix };
const IdSet reverbSection { ParamIDs::reverbMix, ParamIDs::reverbLength, ParamIDs::reverbDecay, ParamIDs::reverbStretch, ParamIDs::reverbWidth,
                            ParamIDs::reverbLowCut, ParamIDs::reverbHighCut, ParamIDs::reverbSlope, ParamIDs::reverbReverse };
const IdSet filterSection { ParamIDs::filter1Enabled, ParamIDs::filter1Type, ParamIDs::filter1Cutoff, ParamIDs::filter1Res, ParamIDs::filter1SeqEnabled,
                            ParamIDs::filter2Enabled, ParamIDs::filter2Type, ParamIDs::filter2Cutoff, ParamIDs::filter2Res, ParamIDs::filter2SeqEnabled,
                            ParamIDs::filterRouting, ParamIDs::filterSmooth };
const IdSet gridSection { ParamIDs::gridSize, ParamIDs::patternLength };

IdSet unite (std::initializer_list<IdSet> sets)
{
    IdSet all;
    for (const auto& s : sets)
        all.insert (s.begin(), s.end());
    return all;
}

//==============================================================================
/** Hears every parameter of the processor: which were set, and their values before. */
class ParameterWatch : private juce::AudioProcessorParameter::Listener
{
public:
    explicit ParameterWatch (CorvanelAudioProcessor& p) : processor (p)
    {
        for (auto* param : processor.getParameters())
            param->addListener (this);
    }

    ~ParameterWatch() override
    {
        for (auto* param : processor.getParameters())
            param->removeListener (this);
    }

    /** Forgets what was heard and notes the values as they are now. */
    void start()
    {
        setCount.clear();
        before.clear();

        for (auto* param : processor.getParameters())
            before[idOf (*param)] = param->getValue();
    }

    IdSet set() const
    {
        IdSet ids;
        for (const auto& [id, count] : setCount)
            ids.insert (id);
        return ids;
    }

    int totalSets() const
    {
        int total = 0;
        for (const auto& entry : setCount)
            total += entry.second;
        return total;
    }

    /** Those whose normalised value changed by more than a float round trip through a skewed
        range can account for (setting a value to itself may move it by a few ulps). */
    IdSet moved() const
    {
        IdSet ids;
        for (auto* param : processor.getParameters())
            if (std::abs (param->getValue() - before.at (idOf (*param))) > 1.0e-5f)
                ids.insert (idOf (*param));
        return ids;
    }

    juce::AudioProcessorParameter& parameter (const juce::String& id) const
    {
        auto* p = processor.getParameters()[findIndex (id)];
        return *p;
    }

private:
    int findIndex (const juce::String& id) const
    {
        const auto& params = processor.getParameters();
        for (int i = 0; i < params.size(); ++i)
            if (idOf (*params[i]) == id)
                return i;
        return -1;
    }

    void parameterValueChanged (int index, float) override
    {
        ++setCount[idOf (*processor.getParameters()[index])];
    }

    void parameterGestureChanged (int, bool) override {}

    CorvanelAudioProcessor& processor;
    std::map<juce::String, int> setCount;
    std::map<juce::String, float> before;
};

//==============================================================================
juce::ToggleButton& toggle (RandomizerControls& panel, const juce::String& text)
{
    for (auto* child : panel.getChildren())
        if (auto* button = dynamic_cast<juce::ToggleButton*> (child); button != nullptr && button->getButtonText() == text)
            return *button;

    ADD_FAILURE() << "no toggle " << text;
    static juce::ToggleButton none;
    return none;
}

juce::Button& randomizeButton (RandomizerControls& panel)
{
    auto* button = test::findChild<juce::TextButton> (panel);
    EXPECT_NE (button, nullptr);
    EXPECT_EQ (button->getButtonText(), "Randomize");
    return *button;
}

// The amount slider comes first, then the probability slider.
juce::Slider& slider (RandomizerControls& panel, int index)
{
    int found = 0;
    for (auto* child : panel.getChildren())
        if (auto* s = dynamic_cast<juce::Slider*> (child))
            if (found++ == index)
                return *s;

    ADD_FAILURE() << "no slider " << index;
    static juce::Slider none;
    return none;
}

juce::Slider& amountSlider (RandomizerControls& panel) { return slider (panel, 0); }
juce::Slider& probabilitySlider (RandomizerControls& panel) { return slider (panel, 1); }

juce::Label& textBoxOf (juce::Slider& s)
{
    auto* box = test::findChild<juce::Label> (s);
    EXPECT_NE (box, nullptr);
    return *box;
}

/** Clicks the slider's text box, types the number over the selected text and presses Return. */
void typeIntoTextBox (juce::Slider& s, const juce::String& number)
{
    auto& box = textBoxOf (s);
    test::click (box);
    ASSERT_TRUE (test::pumpUntil ([&box] { return box.getCurrentTextEditor() != nullptr; }));

    for (auto c : number)
        test::press (box, test::typed (c));

    test::press (box, test::key (juce::KeyPress::returnKey));
    test::pump (20);
}

void clickAndSettle (juce::Component& c)
{
    test::click (c);
    test::pump (20);
}

//==============================================================================
class RandomizerPanel : public ::testing::Test
{
protected:
    /** The panel in a newly opened window onto the same processor, as when a host reopens
        the plug-in's view. */
    RandomizerControls& openWindow()
    {
        if (opened++ > 0)
            window.reopenEditor();

        auto* panel = test::findChild<RandomizerControls> (window.editor());
        EXPECT_NE (panel, nullptr);
        return *panel;
    }

    /** Clicks "Randomize" and returns which parameters the pass set. */
    IdSet randomize (RandomizerControls& p)
    {
        watch.start();
        clickAndSettle (randomizeButton (p));
        return watch.set();
    }

    test::EditorWindow window;
    ParameterWatch watch { window.processor() };
    int opened = 0;
};

const char* const toggleTexts[] = { "Steps", "Lengths", "Global", "Delay", "Reverb", "Filters", "Grid" };

TEST_F (RandomizerPanel, AFreshPanelRandomizesEveryStepValueButTheLengths)
{
    auto& p = openWindow();

    for (const char* text : toggleTexts)
        EXPECT_EQ (toggle (p, text).getToggleState(), juce::String (text) == "Steps") << text;

    EXPECT_EQ (textBoxOf (amountSlider (p)).getText(), "100%");
    EXPECT_EQ (textBoxOf (probabilitySlider (p)).getText(), "100%");

    const auto set = randomize (p);
    EXPECT_EQ (set, perStep (false));
    EXPECT_EQ (set.size(), 192u);

    // Amount 1 puts every value at a fresh draw. A value may land where it was (a choice, or a
    // filter-step value on its grid of 0.05), so most, not all, move; but only those the pass set.
    const auto moved = watch.moved();
    for (const auto& id : moved)
        EXPECT_TRUE (set.count (id)) << id << " moved outside the chosen sections";

    EXPECT_GT (moved.size(), 150u);
}

// Each row clicks toggles on a fresh panel (Steps starts on) and names the sections a pass
// must set: exactly those parameters, nothing else.
TEST_F (RandomizerPanel, EachToggleChoosesItsOwnSection)
{
    struct Case
    {
        std::vector<const char*> clicks;
        IdSet expected;
    };

    const Case cases[] = {
        { { "Steps", "Lengths" }, {} }, // Lengths alone changes nothing
        { { "Lengths" }, perStep (true) },
        { { "Steps", "Global" }, globalSection },
        { { "Steps", "Delay" }, delaySection },
        { { "Steps", "Reverb" }, reverbSection },
        { { "Steps", "Filters" }, filterSection },
        { { "Steps", "Grid" }, gridSection },
        { { "Lengths", "Global", "Delay", "Reverb", "Filters", "Grid" },
          unite ({ perStep (true), globalSection, delaySection, reverbSection, filterSection, gridSection }) },
    };

    for (const auto& c : cases)
    {
        auto& p = openWindow();
        juce::String clicked;

        for (const char* text : c.clicks)
        {
            clickAndSettle (toggle (p, text));
            clicked << text << " ";
        }

        const auto set = randomize (p);
        EXPECT_EQ (set, c.expected) << "after clicking " << clicked;

        for (const auto& id : watch.moved())
            EXPECT_TRUE (c.expected.count (id)) << id << " moved after clicking " << clicked;
    }

    EXPECT_EQ (unite ({ perStep (true), globalSection, delaySection, reverbSection, filterSection, gridSection }).size(), 257u);
}

TEST_F (RandomizerPanel, AmountZeroKeepsEveryContinuousValueWhileChoicesStillChange)
{
    auto& p = openWindow();

    for (const char* text : { "Lengths", "Global", "Delay", "Reverb", "Filters", "Grid" })
        clickAndSettle (toggle (p, text));

    // Move the values away from their defaults first, so that "kept" means something.
    const auto first = randomize (p);
    ASSERT_EQ (first.size(), 257u);

    typeIntoTextBox (amountSlider (p), "0");
    EXPECT_EQ (amountSlider (p).getValue(), 0.0);
    EXPECT_EQ (textBoxOf (amountSlider (p)).getText(), "0%");

    const auto set = randomize (p);
    EXPECT_EQ (set.size(), 257u) << "amount 0 still sets every parameter of the chosen sections";

    const auto moved = watch.moved();
    int choicesMoved = 0;

    for (const auto& id : set)
    {
        const auto kind = kindOf (watch.parameter (id));

        if (kind == Kind::Continuous || kind == Kind::Integer)
            EXPECT_FALSE (moved.count (id)) << id << " moved with amount 0";
        else if (moved.count (id))
            ++choicesMoved;
    }

    // 96 step choices and 14 others, each keeping its value with a chance of at most 1/2.
    EXPECT_GT (choicesMoved, 40);
}

TEST_F (RandomizerPanel, ProbabilityFiftySetsAboutHalfOfTheParameters)
{
    auto& p = openWindow();

    for (const char* text : { "Lengths", "Global", "Delay", "Reverb", "Filters", "Grid" })
        clickAndSettle (toggle (p, text));

    typeIntoTextBox (probabilitySlider (p), "50");
    EXPECT_EQ (probabilitySlider (p).getValue(), 50.0);
    EXPECT_EQ (textBoxOf (probabilitySlider (p)).getText(), "50%");

    // 8 passes of 257 gates at 0.5: the share set lies within 0.5 +- 0.08 (over 7 standard
    // deviations), far from what any other probability near it would give.
    constexpr int passes = 8;
    int sets = 0;

    for (int i = 0; i < passes; ++i)
    {
        const auto set = randomize (p);
        sets += watch.totalSets();

        for (const auto& id : set)
            EXPECT_TRUE (unite ({ perStep (true), globalSection, delaySection, reverbSection, filterSection, gridSection }).count (id)) << id;
    }

    const double share = sets / double (passes * 257);
    EXPECT_NEAR (share, 0.5, 0.08);
}

TEST_F (RandomizerPanel, ANewWindowStartsWithTheDefaultsAgain)
{
    {
        auto& p = openWindow();

        for (const char* text : toggleTexts)
            clickAndSettle (toggle (p, text));

        typeIntoTextBox (amountSlider (p), "0");
        typeIntoTextBox (probabilitySlider (p), "50");
        ASSERT_FALSE (toggle (p, "Steps").getToggleState());
        ASSERT_EQ (amountSlider (p).getValue(), 0.0);
    }

    auto& p = openWindow();

    for (const char* text : toggleTexts)
        EXPECT_EQ (toggle (p, text).getToggleState(), juce::String (text) == "Steps") << text;

    EXPECT_EQ (amountSlider (p).getValue(), 100.0);
    EXPECT_EQ (probabilitySlider (p).getValue(), 100.0);

    // Amount back at 100: the step values move again, not only the choices.
    const auto set = randomize (p);
    EXPECT_EQ (set, perStep (false));

    int continuousMoved = 0;
    for (const auto& id : watch.moved())
        if (kindOf (watch.parameter (id)) == Kind::Continuous)
            ++continuousMoved;

    EXPECT_GT (continuousMoved, 100);
}

TEST_F (RandomizerPanel, EveryControlTakesTheFocusAndDescribesItself)
{
    auto& p = openWindow();

    const auto handler = p.getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::group);
    EXPECT_EQ (handler->getTitle(), "Randomizer Controls");

    int focusable = 0;

    for (auto* child : p.getChildren())
    {
        if (dynamic_cast<juce::Label*> (child) != nullptr)
            continue;

        ++focusable;
        EXPECT_TRUE (child->getWantsKeyboardFocus()) << child->getName();
        EXPECT_TRUE (child->getDescription().isNotEmpty()) << child->getName();
        EXPECT_TRUE (child->getTitle().isEmpty()) << child->getName();
        EXPECT_TRUE (test::focus (*child)) << child->getName();
    }

    EXPECT_EQ (focusable, 10);
}

TEST_F (RandomizerPanel, LayoutAndPaint)
{
    auto& p = openWindow();

    const std::pair<juce::Component*, juce::Rectangle<int>> expected[] = {
        { &randomizeButton (p), { 705, 5, 90, 30 } },
        { &probabilitySlider (p), { 615, 5, 80, 30 } },
        { &amountSlider (p), { 485, 5, 80, 30 } },
        // The toggles share 410 px by the widths of their names (here in DejaVu Sans).
        { &toggle (p, "Steps"), { 5, 5, 56, 30 } },
        { &toggle (p, "Lengths"), { 61, 5, 68, 30 } },
        { &toggle (p, "Global"), { 129, 5, 59, 30 } },
        { &toggle (p, "Delay"), { 188, 5, 57, 30 } },
        { &toggle (p, "Reverb"), { 245, 5, 63, 30 } },
        { &toggle (p, "Filters"), { 308, 5, 58, 30 } },
        { &toggle (p, "Grid"), { 366, 5, 49, 30 } },
    };

    for (const auto& [component, bounds] : expected)
        EXPECT_EQ (component->getBounds(), bounds) << component->getName();

    // The labels sit in the room left of their sliders.
    std::map<juce::String, int> labelRight;
    for (auto* child : p.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            labelRight[label->getText()] = label->getRight();

    EXPECT_EQ (labelRight, (std::map<juce::String, int> { { "Amount", 485 }, { "Prob", 615 } }));

    const auto image = test::snapshot (p);
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colours::grey);
    EXPECT_EQ (image.getPixelAt (799, 39), juce::Colours::grey);
    EXPECT_EQ (image.getPixelAt (2, 2), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (400, 2), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (700, 20), juce::Colours::black); // between the sliders and the button
}
} // namespace
