// The filter panel in the plug-in's window: its bound controls both ways, the two 32-step
// sequencers with their keys and titles, layout (at the editor's size and when space runs out)
// and paint.
#include "editor/FilterControls.h"
#include "core/state/ParameterIDs.h"
#include "editor/support/EditorHarness.h"
#include "editor/support/PanelBindings.h"
#include "support/JucePrinters.h"

#include <gtest/gtest.h>

#include <iterator>
#include <stdexcept>

namespace
{
using juce::KeyPress;
using juce::ModifierKeys;

// A fixture that builds a complete editor window and finds the single FilterControls child inside
// it. The panel and processor references point into that window, so every test sees the same
// processor that the window's controls are bound to.
class FilterPanel : public ::testing::Test
{
protected:
    // Declared first because the two reference members below read it in their initialisers, and
    // members are initialised in declaration order.
    test::EditorWindow window;
    FilterControls& panel = *test::findChild<FilterControls> (window.editor());
    CorvanelAudioProcessor& processor = window.processor();

    // Searches only the panel's direct children for the FilterGroupContainer named "Filter " plus
    // the number, so group (2) matches "Filter 2". If no group matches, it throws instead of
    // returning null, so a missing group ends the test with an exception rather than a null
    // dereference.
    FilterGroupContainer& group (int filter)
    {
        for (auto* child : panel.getChildren())
            if (auto* g = dynamic_cast<FilterGroupContainer*> (child); g != nullptr && g->getGroupName() == "Filter " + juce::String (filter))
                return *g;

        throw std::runtime_error ("no group");
    }

    // Searches only inside the group found above, so sequencer (1) and sequencer (2) are distinct
    // objects even though the layout test gives both the same bounds, each relative to its own
    // group.
    FilterSequencer& sequencer (int filter) { return *test::findChild<FilterSequencer> (group (filter)); }
};

// Builds the full description of a cutoff knob, with the filter number appearing only in the first
// sentence. The binding table and the layout test both look controls up by this exact text, so a
// change to the knob's description must be made here.
juce::String cutoffDescription (int filter)
{
    return "Adjust filter " + juce::String (filter) + " cutoff frequency, 20 to 20000 Hz. Use arrow keys to adjust by 100 Hz, shift plus arrows for 10 Hz";
}
} // namespace

//==============================================================================
namespace
{
using test::Binding;

// One row per control of the panel. The placement test indexes this table by position and asserts
// matching IDs, so rows must stay in that order. The fourth column follows from the defaults and
// the described key steps. Down on filter 1 cutoff gives 19900, one 100 Hz step below the 20000
// top. Shift+Right on filter 2 gives 30, one 10 Hz step above 20. Clicking an enable switch gives
// 0 and clicking a sequencer switch gives 1, so filters start on and sequencers start off.
const Binding bindings[] = {
    // parameter, description, gesture, after the gesture (from the default), set from outside
    { ParamIDs::filterRouting, "Select filter routing: series processes audio through both filters sequentially, parallel splits the signal",
      test::key (KeyPress::downKey), 1, 1 },
    { ParamIDs::filterPosition, "Select where filters are applied in the signal chain: input, wet path, or output",
      test::key (KeyPress::upKey), 1, 0 },
    { ParamIDs::filterSmooth, "Set filter parameter smoothing time, 0 to 500 milliseconds", test::key (KeyPress::rightKey), 55, 480 },
    { ParamIDs::filter1Enabled, "Toggle filter 1 on or off", test::clickIt(), 0, 0 },
    { ParamIDs::filter1Type, "Select filter 1 type: high cut, low cut, or bandpass", test::key (KeyPress::downKey), 1, 2 },
    { ParamIDs::filter1Cutoff, cutoffDescription (1), test::key (KeyPress::downKey), 19900, 440 },
    { ParamIDs::filter1Res, "Adjust filter 1 resonance, 0.1 to 10.0", test::key (KeyPress::upKey), 0.8f, 2.5f },
    { ParamIDs::filter1SeqEnabled, "Toggle filter 1 step sequencer on or off", test::clickIt(), 1, 1 },
    { ParamIDs::filter2Enabled, "Toggle filter 2 on or off", test::clickIt(), 0, 0 },
    { ParamIDs::filter2Type, "Select filter 2 type: high cut, low cut, or bandpass", test::key (KeyPress::upKey), 0, 2 },
    { ParamIDs::filter2Cutoff, cutoffDescription (2), test::key (KeyPress::rightKey, juce::ModifierKeys::shiftModifier), 30, 12000 },
    { ParamIDs::filter2Res, "Adjust filter 2 resonance, 0.1 to 10.0", test::key (KeyPress::downKey), 0.6f, 9.5f },
    { ParamIDs::filter2SeqEnabled, "Toggle filter 2 step sequencer on or off", test::clickIt(), 1, 1 },
};
} // namespace

// The shared helper applies each row's gesture to the control found by its description and
// compares the parameter with the row's fourth column.
TEST_F (FilterPanel, UserGesturesMoveTheirParameters)
{
    test::expectUserGesturesMoveParameters (panel, processor.apvts, bindings);
}

// The helper writes each row's last column from a thread other than the message thread, then
// checks that the control shows it once the message thread has run.
TEST_F (FilterPanel, HostChangesOnAnotherThreadShowOnTheMessageThread)
{
    test::expectOutsideChangesShowOnTheMessageThread (panel, processor.apvts, bindings);
}

TEST_F (FilterPanel, ControlsSitInTheirGroupsWithTheirTextsAndChoices)
{
    // A row of expectations for one control. An empty title or text means the control must have
    // none.
    struct Placement
    {
        const char* parameterID;
        int group; // 0: the panel's top row
        juce::String title, text;
    };

    // Listed in the same order as the bindings. The titles apply only to the knobs, and the texts
    // only to the toggle buttons.
    const Placement placements[] = {
        { ParamIDs::filterRouting, 0, "", "" },        { ParamIDs::filterPosition, 0, "", "" },          { ParamIDs::filterSmooth, 0, "", "" },
        { ParamIDs::filter1Enabled, 1, "", "Enable" }, { ParamIDs::filter1Type, 1, "", "" },             { ParamIDs::filter1Cutoff, 1, "Filter 1 Cutoff", "" },
        { ParamIDs::filter1Res, 1, "Filter 1 Resonance", "" },                                   { ParamIDs::filter1SeqEnabled, 1, "", "Seq" },
        { ParamIDs::filter2Enabled, 2, "", "Enable" }, { ParamIDs::filter2Type, 2, "", "" },             { ParamIDs::filter2Cutoff, 2, "Filter 2 Cutoff", "" },
        { ParamIDs::filter2Res, 2, "Filter 2 Resonance", "" },                                   { ParamIDs::filter2SeqEnabled, 2, "", "Seq" },
    };

    for (size_t i = 0; i < std::size (placements); ++i)
    {
        const auto& p = placements[i];
        SCOPED_TRACE (p.parameterID);
        // Keeps the two tables aligned. If a row is added to one table only, the test stops here
        // instead of checking the wrong control against the wrong row.
        ASSERT_EQ (bindings[i].parameterID, p.parameterID);
        auto* control = test::findByDescription (panel, bindings[i].description);
        ASSERT_NE (control, nullptr);
        // The cast gives both arms of the conditional the common type juce::Component*. Group 0
        // means the control is a direct child of the panel itself.
        EXPECT_EQ (control->getParentComponent(), p.group == 0 ? (juce::Component*) &panel : &group (p.group));
        EXPECT_EQ (control->getTitle(), p.title);

        if (auto* button = dynamic_cast<juce::ToggleButton*> (control))
        {
            EXPECT_EQ (button->getButtonText(), p.text);
        }

        // Sliders in the top row are horizontal with a text box on the left. The knobs inside the
        // groups are rotary with no text box.
        if (auto* slider = dynamic_cast<juce::Slider*> (control))
        {
            EXPECT_TRUE (slider->getWantsKeyboardFocus());
            EXPECT_EQ (slider->getSliderStyle(), p.group == 0 ? juce::Slider::LinearHorizontal : juce::Slider::RotaryHorizontalVerticalDrag);
            EXPECT_EQ (slider->getTextBoxPosition(), p.group == 0 ? juce::Slider::TextBoxLeft : juce::Slider::NoTextBox);
        }

        // A box lists exactly its parameter's choices, in their order, from ID 1.
        if (auto* box = dynamic_cast<juce::ComboBox*> (control))
        {
            // The choices come from the parameter, so this checks the box against the state
            // layout. IDs start at 1 because JUCE's ComboBox uses 0 for no selection, so item 0
            // carries ID 1.
            const auto choices = processor.apvts.getParameter (p.parameterID)->getAllValueStrings();
            ASSERT_EQ (box->getNumItems(), choices.size());
            for (int item = 0; item < choices.size(); ++item)
            {
                EXPECT_EQ (box->getItemText (item), choices[item]);
                EXPECT_EQ (box->getItemId (item), item + 1);
            }
        }
    }

    // Pins the choice strings themselves, not just their agreement with the boxes. A renamed
    // choice would still pass the box loop above but fails here.
    const std::pair<const char*, juce::StringArray> lists[] = {
        { ParamIDs::filterRouting, { "Series", "Parallel" } },
        { ParamIDs::filterPosition, { "Input", "Wet Path", "Output" } },
        { ParamIDs::filter1Type, { "High Cut", "Low Cut", "Bandpass" } },
        { ParamIDs::filter2Type, { "High Cut", "Low Cut", "Bandpass" } },
    };

    for (const auto& [id, items] : lists)
        EXPECT_EQ (processor.apvts.getParameter (id)->getAllValueStrings(), items) << id;
}

// Each step block holds two bars, and each bar is bound to its own per-step parameter.
TEST_F (FilterPanel, StepBarsFollowTheirPerStepParametersBothWays)
{
    for (const int filter : { 1, 2 })
    {
        auto& seq = sequencer (filter);
        ASSERT_EQ (seq.getNumSteps(), 32);

        // The chosen steps cover both ends, a neighbour of the first step and a step in the
        // middle. Step 17 also lets the test check its untouched neighbours.
        for (const int step : { 0, 1, 17, 31 })
        {
            // Builds IDs of the form "Filter1StepCutoff_17". Bar values are compared directly with
            // plain parameter values, so the two share the 0 to 1 scale.
            const auto prefix = "Filter" + juce::String (filter);
            const auto cutoffID = prefix + "StepCutoff_" + juce::String (step);
            const auto resID = prefix + "StepRes_" + juce::String (step);
            SCOPED_TRACE (cutoffID);
            auto& block = seq.getStep (step);

            test::setFromOutside (processor.apvts, cutoffID, 0.15f);
            test::setFromOutside (processor.apvts, resID, 0.85f);
            EXPECT_NEAR (block.getCutoffBar().getValue(), 0.15, 1.0e-6);
            EXPECT_NEAR (block.getResonanceBar().getValue(), 0.85, 1.0e-6);

            // A synchronous notification lets the attachment write the parameter before the next
            // line reads it.
            block.getCutoffBar().setValue (0.7, juce::sendNotificationSync);
            block.getResonanceBar().setValue (0.35, juce::sendNotificationSync);
            EXPECT_NEAR (test::plainValue (processor.apvts, cutoffID), 0.7f, 1.0e-6f);
            EXPECT_NEAR (test::plainValue (processor.apvts, resID), 0.35f, 1.0e-6f);

            // Its neighbours, never touched, keep their default.
            if (step == 17)
            {
                // 0.5 is the default of a cutoff step. Steps 16 and 18 still holding it shows that
                // moving bar 17 wrote only its own ID.
                for (const auto neighbour : { 16, 18 })
                    EXPECT_NEAR (test::plainValue (processor.apvts, prefix + "StepCutoff_" + juce::String (neighbour)), 0.5f, 1.0e-6f);
            }
        }
    }
}

// Sets each switch off, on, then off from outside. After each change the sequencer must stay
// visible, enabled and at the same bounds as in the layout test, so the switch never hides or
// resizes the step view.
TEST_F (FilterPanel, SequenceSwitchesLeaveTheSequencersShowing)
{
    for (const int filter : { 1, 2 })
    {
        for (const float on : { 0.0f, 1.0f, 0.0f })
        {
            test::setFromOutside (processor.apvts, "Filter" + juce::String (filter) + "SeqEnabled", on);
            // Lets any updates posted to the message thread run before the checks.
            test::pump (20);
            EXPECT_TRUE (sequencer (filter).isShowing());
            EXPECT_TRUE (sequencer (filter).isEnabled());
            EXPECT_EQ (sequencer (filter).getBounds(), juce::Rectangle<int> (10, 75, 365, 60));
        }
    }
}

//==============================================================================
namespace
{
// One key case. start and expected are plain values of the step parameter on its 0 to 1 scale.
// handledByTheBar is what the bar's own keyPressed returns, apart from the route through the
// window.
struct StepKeyCase
{
    const char* what;
    int filter, step;
    bool cutoffBar;
    float start;
    int keyCode;
    int modifiers;
    float expected;
    bool handledByTheBar;
};

// Reuses the FilterPanel fixture so each case runs against a fresh editor window.
class StepBlockKeys : public FilterPanel, public ::testing::WithParamInterface<StepKeyCase>
{
};

// Plain ints keep the case table short. They are wrapped into ModifierKeys only when the key press
// is built.
constexpr int none = ModifierKeys::noModifiers;
constexpr int shift = ModifierKeys::shiftModifier;
constexpr int ctrl = ModifierKeys::ctrlModifier;
} // namespace

TEST_P (StepBlockKeys, ArrowKeysStepTheFocusedBar)
{
    const auto& c = GetParam();
    auto& block = sequencer (c.filter).getStep (c.step);
    // The cast gives both arms the common type juce::Slider&.
    juce::Slider& bar = c.cutoffBar ? (juce::Slider&) block.getCutoffBar() : block.getResonanceBar();
    const auto id = "Filter" + juce::String (c.filter) + (c.cutoffBar ? "StepCutoff_" : "StepRes_") + juce::String (c.step);

    test::setFromOutside (processor.apvts, id, c.start);
    // Keys pressed through the window go to the focused component, so the bar must hold focus
    // before either press.
    ASSERT_TRUE (test::focus (bar));
    ASSERT_TRUE (bar.hasKeyboardFocus (false));

    const auto key = KeyPress (c.keyCode, ModifierKeys (c.modifiers), 0);
    // This first press goes straight to the bar and only records whether the bar consumes the key.
    // It may already have moved the value.
    const bool usedByTheBar = bar.keyPressed (key);
    // Restores the start value so the window press begins from the same point. Without it, Up from
    // 0.5 would end at 0.6 instead of 0.55.
    test::setFromOutside (processor.apvts, id, c.start);
    window.press (key); // the real path: the bar first, then its parents

    EXPECT_EQ (usedByTheBar, c.handledByTheBar);
    // For keys the bar refuses, the value must still equal start after the full route through the
    // parents. This shows no parent turns those keys into a change.
    EXPECT_NEAR (test::plainValue (processor.apvts, id), c.expected, 1.0e-5f);
    EXPECT_NEAR (bar.getValue(), c.expected, 1.0e-5);
    EXPECT_TRUE (bar.hasKeyboardFocus (false)) << "the focus stays on the bar";
}

// The rows imply a 0.05 step clamped to the range 0 to 1. Shift+Down from 0.05 reaches 0.0, and Up
// at 1.0 stays at 1.0. Ctrl and Shift do not change the cutoff step. The resonance bar returns
// false for Shift+arrows, and the cutoff bar returns false for Page Up.
INSTANTIATE_TEST_SUITE_P (
    Table, StepBlockKeys,
    ::testing::Values (
        StepKeyCase { "cutoff Up adds 5 percent", 1, 0, true, 0.5f, KeyPress::upKey, none, 0.55f, true },
        StepKeyCase { "cutoff Down takes 5 percent", 1, 0, true, 0.5f, KeyPress::downKey, none, 0.45f, true },
        StepKeyCase { "cutoff Right as Up", 2, 31, true, 0.2f, KeyPress::rightKey, none, 0.25f, true },
        StepKeyCase { "cutoff Left as Down", 2, 31, true, 0.2f, KeyPress::leftKey, none, 0.15f, true },
        StepKeyCase { "cutoff Up at the top stays", 1, 7, true, 1.0f, KeyPress::upKey, none, 1.0f, true },
        StepKeyCase { "cutoff Down at the bottom stays", 2, 0, true, 0.0f, KeyPress::downKey, none, 0.0f, true },
        StepKeyCase { "cutoff Ctrl+Up as Up", 1, 3, true, 0.5f, KeyPress::upKey, ctrl, 0.55f, true },
        // The per-step parameter keeps steps of 0.05: Shift moves by that finest step, never by nothing.
        StepKeyCase { "cutoff Shift+Up takes the finest step", 1, 0, true, 0.5f, KeyPress::upKey, shift, 0.55f, true },
        StepKeyCase { "cutoff Shift+Down takes the finest step", 2, 16, true, 0.05f, KeyPress::downKey, shift, 0.0f, true },
        StepKeyCase { "cutoff Shift+Up at the top stays", 2, 16, true, 1.0f, KeyPress::upKey, shift, 1.0f, true },
        StepKeyCase { "cutoff Shift+Down at the bottom stays", 1, 31, true, 0.0f, KeyPress::downKey, shift, 0.0f, true },
        StepKeyCase { "resonance Up adds its interval", 1, 0, false, 0.5f, KeyPress::upKey, none, 0.55f, true },
        StepKeyCase { "resonance Down takes its interval", 2, 31, false, 0.5f, KeyPress::downKey, none, 0.45f, true },
        StepKeyCase { "resonance Up at the top stays", 1, 9, false, 1.0f, KeyPress::upKey, none, 1.0f, true },
        StepKeyCase { "resonance Down at the bottom stays", 2, 9, false, 0.0f, KeyPress::leftKey, none, 0.0f, true },
        StepKeyCase { "resonance leaves Shift+arrows alone", 1, 4, false, 0.5f, KeyPress::upKey, shift, 0.5f, false },
        StepKeyCase { "cutoff leaves Page Up to the slider", 1, 4, true, 0.5f, KeyPress::pageUpKey, none, 0.5f, false }));

//==============================================================================
TEST_F (FilterPanel, EveryPartCarriesItsTitle)
{
    // Holds a reference, so each row names a live component of this window.
    struct Titled
    {
        juce::Component& component;
        juce::String spoken;
    };

    // Step titles count from 1, so getStep (9) is spoken as "Step 10". Both sequencers reuse the
    // same step titles.
    const Titled rows[] = {
        { panel, "Filter Controls" },
        { group (1), "Filter 1" },
        { group (2), "Filter 2" },
        { sequencer (1), "Filter 1 Sequencer" },
        { sequencer (2), "Filter 2 Sequencer" },
        { sequencer (1).getStep (0), "Step 1" },
        { sequencer (1).getStep (9), "Step 10" },
        { sequencer (2).getStep (0), "Step 1" },
        { sequencer (2).getStep (31), "Step 32" },
        { sequencer (2).getStep (0).getCutoffBar(), "Cutoff" },
        { sequencer (2).getStep (0).getResonanceBar(), "Resonance" },
    };

    // Checks the title as a screen reader would read it, through the shared helper.
    for (const auto& row : rows)
        EXPECT_EQ (test::spokenTitle (row.component), row.spoken) << row.spoken;

    // The panel holds Tab; the groups inside it only group for screen readers, so that Tab
    // runs through every control of the panel.
    EXPECT_TRUE (panel.isKeyboardFocusContainer());
    EXPECT_EQ (panel.getAccessibilityHandler()->getRole(), juce::AccessibilityRole::group);

    // Each nested level is a focus container but not a keyboard focus container. This leaves Tab
    // order to the panel while the levels still form their own group.
    for (auto* container : { (juce::Component*) &group (1), (juce::Component*) &sequencer (2),
                             (juce::Component*) &sequencer (2).getStep (5) })
    {
        EXPECT_TRUE (container->isFocusContainer());
        EXPECT_FALSE (container->isKeyboardFocusContainer());
        EXPECT_EQ (container->getAccessibilityHandler()->getRole(), juce::AccessibilityRole::group);
    }

    // Step 12 is an arbitrary middle step. Only the cutoff description mentions keys, which
    // matches the key table, where the resonance bar ignores Shift+arrows.
    auto& bars = sequencer (1).getStep (12);
    EXPECT_EQ (bars.getCutoffBar().getDescription(),
               "Adjust cutoff frequency for this filter sequencer step. Use arrow keys or shift plus arrows to adjust by 5 percent");
    EXPECT_EQ (bars.getResonanceBar().getDescription(), "Adjust resonance for this filter sequencer step");
    EXPECT_EQ (bars.getCutoffBar().getSliderStyle(), juce::Slider::LinearBarVertical);
    EXPECT_EQ (bars.getResonanceBar().getSliderStyle(), juce::Slider::LinearBarVertical);
    // An alpha of 153 out of 255 draws the bars at 60 percent opacity.
    EXPECT_EQ (bars.getCutoffBar().findColour (juce::Slider::trackColourId), juce::Colours::cyan.withAlpha ((juce::uint8) 153));
    EXPECT_EQ (bars.getResonanceBar().findColour (juce::Slider::trackColourId), juce::Colours::magenta.withAlpha ((juce::uint8) 153));
}

TEST (FilterSequencerTitle, OnlyTheLastCharacterOfThePrefixIsLookedAt)
{
    const std::pair<const char*, const char*> rows[] = {
        { "Filter1", "Filter 1 Sequencer" }, { "Filter2", "Filter 2 Sequencer" }, { "Filter11", "Filter 1 Sequencer" },
        { "Band2", "Filter 2 Sequencer" },   { "Filter3", "Filter3 Sequencer" },  { "", " Sequencer" },
    };

    // The rows show the rule: a prefix ending in 1 or 2 gives "Filter 1" or "Filter 2" whatever
    // comes before it, as with "Filter11" and "Band2". Any other prefix is kept unchanged and
    // followed by " Sequencer", so "" gives " Sequencer".
    for (const auto& [prefix, title] : rows)
        EXPECT_EQ (FilterSequencer::titleFor (prefix), title) << prefix;
}

//==============================================================================
TEST_F (FilterPanel, LaysOutAtTheEditorsSize)
{
    // The panel sits at the bottom of the editor, 575 down and 200 high.
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 575, 800, 200));

    // Searches only the panel's direct Labels by text and throws with that text, so a failure
    // names the missing label.
    const auto labelled = [&] (const char* text) -> juce::Component&
    {
        for (auto* child : panel.getChildren())
            if (auto* l = dynamic_cast<juce::Label*> (child); l != nullptr && l->getText() == text)
                return *l;
        throw std::runtime_error (text);
    };

    // Throws when nothing matches, so the failure carries the description instead of dereferencing
    // null.
    const auto described = [&] (const juce::String& description) -> juce::Component&
    {
        auto* c = test::described<juce::Component> (panel, description);
        if (c == nullptr)
            throw std::runtime_error (description.toStdString());
        return *c;
    };

    struct Row
    {
        const char* what;
        juce::Component& component;
        juce::Rectangle<int> bounds;
    };

    // Worked numbers: the top row packs label 60 plus box 100 from x 5, then gaps of 10, ending
    // with the smoothing slider at 385 + 150 = 535. The groups are 385 wide with a 10 gap, 10 to
    // 395 and 405 to 790. The group's row is contiguous, with 60 + 90 + 50 + 50 + 50 starting at
    // 10. 365 / 32 gives blocks of 11, so the last block starts at 341. Inside a block, 1 px
    // margins leave 9 by 58, split 4 for cutoff and 5 for resonance.
    const Row rows[] = {
        { "routing label", labelled ("Routing"), { 5, 5, 60, 30 } },
        { "routing box", described ("Select filter routing: series processes audio through both filters sequentially, parallel splits the signal"), { 65, 5, 100, 30 } },
        { "position label", labelled ("Pos"), { 175, 5, 40, 30 } },
        { "position box", described ("Select where filters are applied in the signal chain: input, wet path, or output"), { 215, 5, 100, 30 } },
        { "smoothing label", labelled ("Smooth"), { 325, 5, 60, 30 } },
        { "smoothing slider", described ("Set filter parameter smoothing time, 0 to 500 milliseconds"), { 385, 5, 150, 30 } },
        { "group 1", group (1), { 10, 45, 385, 145 } },
        { "group 2", group (2), { 405, 45, 385, 145 } },
        { "enable 2", described ("Toggle filter 2 on or off"), { 10, 30, 60, 40 } },
        { "type 2", described ("Select filter 2 type: high cut, low cut, or bandpass"), { 70, 30, 90, 40 } },
        { "cutoff 2", described (cutoffDescription (2)), { 160, 30, 50, 40 } },
        { "resonance 2", described ("Adjust filter 2 resonance, 0.1 to 10.0"), { 210, 30, 50, 40 } },
        { "sequence 2", described ("Toggle filter 2 step sequencer on or off"), { 260, 30, 50, 40 } },
        { "sequencer 1", sequencer (1), { 10, 75, 365, 60 } },
        { "sequencer 2", sequencer (2), { 10, 75, 365, 60 } },
        { "first block", sequencer (1).getStep (0), { 0, 0, 11, 60 } },
        { "last block", sequencer (2).getStep (31), { 341, 0, 11, 60 } },
        { "cutoff bar", sequencer (2).getStep (31).getCutoffBar(), { 1, 1, 4, 58 } },
        { "resonance bar", sequencer (2).getStep (31).getResonanceBar(), { 5, 1, 5, 58 } },
    };

    for (const auto& row : rows)
        EXPECT_EQ (row.component.getBounds(), row.bounds) << row.what;

    // Blocks follow each other with no gap, so step i starts at 11 times i.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (sequencer (1).getStep (i).getX(), 11 * i);
}

TEST_F (FilterPanel, RunsOutOfRoomFromTheRightAndFromTheBottom)
{
    // Found once by description. After each resize, only their widths are read.
    auto& smoothing = *test::described<juce::Slider> (panel, "Set filter parameter smoothing time, 0 to 500 milliseconds");
    auto& positionBox = *test::described<juce::ComboBox> (panel, "Select where filters are applied in the signal chain: input, wet path, or output");

    struct Case
    {
        int width;
        int smoothingWidth, positionBoxWidth;
    };

    // The widths are consistent with a 5 px right margin taken from the right end of the top row.
    // At 500, 500 - 5 - 385 gives the slider 110. At 395 it gets 5, and at 330 it clamps to 0
    // instead of going negative. At 305 the position box keeps 305 - 5 - 215 = 85.
    for (const auto& c : { Case { 540, 150, 100 }, Case { 500, 110, 100 }, Case { 395, 5, 100 }, Case { 330, 0, 100 }, Case { 305, 0, 85 }, Case { 10, 0, 0 } })
    {
        panel.setSize (c.width, 200);
        EXPECT_EQ (smoothing.getWidth(), c.smoothingWidth) << c.width;
        EXPECT_EQ (positionBox.getWidth(), c.positionBoxWidth) << c.width;
    }

    // 40 high: the top row keeps its 30 px, the groups get none.
    panel.setSize (800, 40);
    // With a total height of 40, the top row still gets its full 30, and the groups below get 0.
    EXPECT_EQ (smoothing.getHeight(), 30);
    EXPECT_EQ (group (1).getHeight(), 0);
    EXPECT_EQ (group (2).getHeight(), 0);

    // Even at 0 by 0 and at 25 by 70, no child at any nested level may end up with a negative
    // width or height.
    for (const auto size : { juce::Point<int> (800, 40), juce::Point<int> (0, 0), juce::Point<int> (25, 70) })
    {
        panel.setSize (size.x, size.y);
        for (auto* root : { (juce::Component*) &group (1), (juce::Component*) &sequencer (2), (juce::Component*) &sequencer (2).getStep (3) })
            for (auto* child : root->getChildren())
                EXPECT_TRUE (child->getWidth() >= 0 && child->getHeight() >= 0) << size.toString();
    }
}

TEST_F (FilterPanel, NarrowSequencersShowOnlyWhatFits)
{
    auto& seq = sequencer (1);
    // An alpha of 76 out of 255 gives a faint black background.
    const auto background = juce::Colours::black.withAlpha ((juce::uint8) 76);

    // 31 wide: blocks of no width; nothing is drawn but the background.
    seq.setSize (31, 60);
    // 31 / 32 truncates to 0, so every block has no width.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (seq.getStep (i).getWidth(), 0);

    auto image = test::snapshot (seq);
    // Sampling every seventh row is enough to catch a drawn bar or outline anywhere across the
    // width.
    for (int y = 0; y < 60; y += 7)
        for (int x = 0; x < 31; ++x)
            ASSERT_EQ (image.getPixelAt (x, y), background) << x << "," << y;

    // 64 wide: blocks of 2, their bars of no width; only the blocks' outlines show.
    seq.setSize (64, 60);
    // 64 / 32 gives blocks of 2. Once the 1 px margins are removed, nothing is left for the bars.
    for (int i = 0; i < 32; ++i)
    {
        EXPECT_EQ (seq.getStep (i).getBounds(), juce::Rectangle<int> (2 * i, 0, 2, 60));
        EXPECT_EQ (seq.getStep (i).getCutoffBar().getWidth(), 0);
        EXPECT_EQ (seq.getStep (i).getResonanceBar().getWidth(), 0);
    }

    image = test::snapshot (seq);
    // Taken at mid height. Each pixel in the row must match it, so the 2 px outlines cover the
    // full 64 px with no background showing between blocks.
    const auto outline = image.getPixelAt (0, 30);
    EXPECT_GT (outline.getBrightness(), background.getBrightness());
    for (int x = 0; x < 64; ++x)
        EXPECT_EQ (image.getPixelAt (x, 30), outline) << x;

    // An odd block width gives the resonance bar the extra pixel.
    auto& block = seq.getStep (0);
    // At width 12, the inner area of 10 splits evenly, 5 and 5. The resonance bar starts right
    // after the cutoff bar, at 1 + 5 = 6.
    block.setSize (12, 60);
    EXPECT_EQ (block.getCutoffBar().getBounds(), juce::Rectangle<int> (1, 1, 5, 58));
    EXPECT_EQ (block.getResonanceBar().getBounds(), juce::Rectangle<int> (6, 1, 5, 58));
    // At 1 by 1, the margins leave less than nothing. Both bars collapse to empty rectangles at
    // the margin corner instead of getting negative sizes.
    block.setSize (1, 1);
    EXPECT_EQ (block.getCutoffBar().getBounds(), juce::Rectangle<int> (1, 1, 0, 0));
    EXPECT_EQ (block.getResonanceBar().getBounds(), juce::Rectangle<int> (1, 1, 0, 0));
}

TEST_F (FilterPanel, PaintsAWhiteOutlineAndHalfWhiteGroupFrames)
{
    const auto image = test::snapshot (panel);
    // The panel's fill colour. Points inside the outline that no child covers must show exactly
    // this.
    const juce::Colour panelColour (60, 60, 60);

    // Both the left edge and the bottom row of the panel are part of the white outline.
    EXPECT_EQ (image.getPixelAt (0, 100), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (400, 199), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (3, 100), panelColour);

    // Group 1's left frame line at x 10: white at half alpha over the panel.
    const auto frame = image.getPixelAt (10, 120);
    // Half-alpha white over grey 60 blends to about 157 in each channel. The tolerance of 2
    // absorbs rounding, and red equal to blue keeps the blend neutral grey.
    EXPECT_NEAR (frame.getRed(), (255 + 60) / 2, 2);
    EXPECT_EQ (frame.getRed(), frame.getBlue());

    // The group's name in white in its top strip.
    bool nameDrawn = false;
    // Any pixel with red above 200 in the strip to the right of the frame counts as part of the
    // drawn group name.
    for (int x = 15; x < 80 && ! nameDrawn; ++x)
        for (int y = 47; y < 63 && ! nameDrawn; ++y)
            nameDrawn = image.getPixelAt (x, y).getRed() > 200;
    EXPECT_TRUE (nameDrawn);
}
