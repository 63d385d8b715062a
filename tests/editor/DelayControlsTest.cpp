// The delay panel in a real window: its eleven bindings in both directions, its item lists,
// texts and descriptions, its layout (with rows and columns too small for their controls) and
// its paint.
#include "editor/DelayControls.h"
#include "core/state/ParameterIDs.h"
#include "editor/GlobalControls.h"
#include "editor/support/EditorHarness.h"
#include "editor/support/PanelBindings.h"

#include <gtest/gtest.h>

namespace
{
using juce::KeyPress;
using test::Binding;

// The cut descriptions are kept as named strings because each control is found by its exact
// description text, and a wording change there must be made here too.
const juce::String lowCutDescription = "Set delay low cut filter frequency, 20 to 20000 Hz. Use arrow keys to adjust by "
                                       "100 Hz, shift plus arrows for 10 Hz";
const juce::String highCutDescription = "Set delay high cut filter frequency, 20 to 20000 Hz. Use arrow keys to adjust by "
                                        "100 Hz, shift plus arrows for 10 Hz";

// One entry per bound parameter, with fields as the column comment names them. Index below and
// LayoutCase::controls both address this array by position, so the three must keep one order. The
// low cut's 120 is one 100 Hz arrow step up. The high cut's 19990 is one 10 Hz shift step down
// from 20000, the top of its range.
const Binding bindings[] = {
    // parameter, description, gesture, after the gesture (from the default), set from outside
    { ParamIDs::delaySync, "Toggle delay time sync to host tempo", test::clickIt(), 0, 0 },
    { ParamIDs::delayTimeMs, "Set delay time in milliseconds when not synced, 0 to 2000 ms", test::key (KeyPress::upKey), 505, 1250 },
    { ParamIDs::delayNote, "Select note division for tempo synced delay time", test::key (KeyPress::downKey), 6, 16 },
    { ParamIDs::delayFeedback, "Adjust delay feedback amount, 0 to 100 percent", test::key (KeyPress::rightKey), 0.55f, 0.8f },
    { ParamIDs::delayLowCut, lowCutDescription, test::key (KeyPress::upKey), 120, 450 },
    { ParamIDs::delayHighCut, highCutDescription, test::key (KeyPress::downKey, juce::ModifierKeys::shiftModifier), 19990, 8000 },
    { ParamIDs::delaySlope, "Select delay filter slope steepness from 6 to 48 dB per octave", test::key (KeyPress::upKey), 2, 7 },
    { ParamIDs::delayFilterLoc, "Choose whether delay filters are in the feedback loop or at the output only",
      test::key (KeyPress::downKey), 1, 1 },
    { ParamIDs::delayPingPongMode, "Select delay stereo mode: stereo, ping pong left to right, or ping pong right to left",
      test::key (KeyPress::downKey), 1, 2 },
    { ParamIDs::delayMix, "Adjust delay wet/dry mix, 0 to 100 percent", test::key (KeyPress::leftKey), 0.95f, 0.4f },
    { ParamIDs::delayEffected, "When enabled, step effects are also applied to delay tails", test::clickIt(), 0, 0 },
};

// Positions into bindings. If an entry is reordered or inserted there, this enum must follow, or
// control() finds the wrong control.
enum Index { sync, time, note, feedback, lowCut, highCut, slope, filterLoc, pingPong, mix, tails };

/** A processor and the panel alone in a window of the size the editor gives it. */
struct PanelWindow
{
    // 800 by 160 is the bounds the editor gives the delay panel, and it is also the first layout
    // case below.
    PanelWindow() { panel.setSize (800, 160); }

    // Members are built in declaration order. The processor must exist before the panel binds to
    // its apvts, and the panel before the window that shows it. Destruction runs in reverse, so
    // the window goes first.
    CorvanelAudioProcessor processor;
    DelayControls panel { processor.apvts };
    test::DesktopWindow window { panel };

    // The description lookup result is dereferenced directly, so every binding's control must be
    // present in the panel.
    juce::Component& control (Index i) { return *test::findByDescription (panel, bindings[i].description); }
    // A reference dynamic_cast throws std::bad_cast if the control found is not a ComboBox.
    juce::ComboBox& box (Index i) { return dynamic_cast<juce::ComboBox&> (control (i)); }
};

//==============================================================================
TEST (DelayControls, UserGesturesMoveTheirParameters)
{
    PanelWindow w;
    // The shared helper receives the whole table and works from each entry's gesture and its
    // "after the gesture" column.
    test::expectUserGesturesMoveParameters (w.panel, w.processor.apvts, bindings);
}

TEST (DelayControls, ConcurrencyHostChangesOnAnotherThreadShowOnTheMessageThread)
{
    PanelWindow w;
    // The same table is used, and its "set from outside" column supplies the values pushed in from
    // outside.
    test::expectOutsideChangesShowOnTheMessageThread (w.panel, w.processor.apvts, bindings);
}

TEST (DelayControls, APresetUndoAndTheRandomizerShowInTheControls)
{
    PanelWindow w;
    Randomizer::Config config;
    // Only the delay group is enabled in the config, which is the part of the randomizer this
    // panel displays.
    config.delay = true;
    test::expectPresetUndoAndRandomizerShow (w.processor, w.panel, bindings, config);
}

TEST (DelayControls, TheCutSlidersStepByTheirOwnAmountsFromTheKeyboard)
{
    PanelWindow w;
    auto& apvts = w.processor.apvts;
    // Focus must be on the low cut slider, or the peer's key presses would go elsewhere.
    ASSERT_TRUE (test::focus (w.control (lowCut)));

    // Trace from 20 Hz: up adds 100 (120), shift-right adds 10 (130), ctrl-up counts as a plain
    // step (230), left takes 100 (130), down takes 100 (30). The next down clamps at the 20 Hz
    // floor instead of reaching -70, and shift-down then stays at 20.
    const std::pair<juce::KeyPress, float> presses[] = {
        { test::key (KeyPress::upKey), 120.0f },
        { test::key (KeyPress::rightKey, juce::ModifierKeys::shiftModifier), 130.0f },
        { test::key (KeyPress::upKey, juce::ModifierKeys::ctrlModifier), 230.0f },
        { test::key (KeyPress::leftKey), 130.0f },
        { test::key (KeyPress::downKey), 30.0f },
        { test::key (KeyPress::downKey), 20.0f },
        { test::key (KeyPress::downKey, juce::ModifierKeys::shiftModifier), 20.0f },
    };

    for (const auto& [key, expected] : presses)
    {
        // Keys enter through the window's peer, as a real key press would, and each must be
        // reported as handled.
        EXPECT_TRUE (w.panel.getPeer()->handleKeyPress (key)) << key.getTextDescription();
        // The tolerance absorbs float rounding in the plain value read back from the parameter.
        EXPECT_NEAR (test::plainValue (apvts, ParamIDs::delayLowCut), expected, 1.0e-3f) << key.getTextDescription();
    }
}

//==============================================================================
TEST (DelayControls, ItemListsMatchTheChoicesByIndex)
{
    PanelWindow w;
    const std::pair<Index, juce::StringArray> lists[] = {
        { note, { "1/1", "1/2D", "1/2", "1/2T", "1/4D", "1/4", "1/4T", "1/8D", "1/8", "1/8T", "1/16D", "1/16",
                  "1/16T", "1/32D", "1/32", "1/32T", "1/64" } },
        { slope, { "6dB", "12dB", "18dB", "24dB", "30dB", "36dB", "42dB", "48dB" } },
        { filterLoc, { "Feedback Loop", "Output Only" } },
        { pingPong, { "Stereo", "Ping Pong L->R", "Ping Pong R->L" } },
    };

    for (const auto& [index, items] : lists)
    {
        auto& box = w.box (index);
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (w.processor.apvts.getParameter (bindings[index].parameterID));
        ASSERT_NE (choice, nullptr);
        // The box and the AudioParameterChoice must hold the same number of items, or
        // index-to-choice mapping would drift.
        ASSERT_EQ (box.getNumItems(), items.size());
        EXPECT_EQ (choice->choices.size(), items.size());

        for (int i = 0; i < items.size(); ++i)
        {
            EXPECT_EQ (box.getItemText (i), items[i]);
            // Item ids are the index plus one, because a JUCE ComboBox uses id 0 to mean no
            // selection.
            EXPECT_EQ (box.getItemId (i), i + 1);
        }
    }

    // The host's last slope shows "48dB"; choosing "6dB" (as the pop-up does) gives the first.
    test::setFromOutside (w.processor.apvts, ParamIDs::delaySlope, 7);
    EXPECT_EQ (w.box (slope).getText(), "48dB");
    // Id 1 is index 0, so the slope parameter should return to its first choice.
    w.box (slope).setSelectedId (1);
    // pumpUntil keeps the message loop running until the parameter shows the new value or the
    // helper gives up.
    EXPECT_TRUE (test::pumpUntil ([&] { return test::plainValue (w.processor.apvts, ParamIDs::delaySlope) == 0.0f; }));

    // Id 17 is the last note item, "1/64", which is choice index 16.
    w.box (note).setSelectedId (17);
    EXPECT_TRUE (test::pumpUntil ([&] { return test::plainValue (w.processor.apvts, ParamIDs::delayNote) == 16.0f; }));
}

TEST (DelayControls, SyncLeavesTimeAndNoteEditable)
{
    PanelWindow w;
    // Going off, on, off checks both directions of the change. Time and note must stay enabled
    // throughout.
    for (const float on : { 0.0f, 1.0f, 0.0f })
    {
        test::setFromOutside (w.processor.apvts, ParamIDs::delaySync, on);
        // Pumping lets the outside change reach the controls before they are inspected.
        test::pump (20);
        EXPECT_TRUE (w.control (time).isEnabled()) << on;
        EXPECT_TRUE (w.control (note).isEnabled()) << on;
    }
}

TEST (DelayControls, ControlsCarryTheirTextsDescriptionsAndNoTitles)
{
    PanelWindow w;
    const std::pair<Index, const char*> labels[] = {
        { time, "Time (ms)" }, { note, "Note" }, { feedback, "Fdbk" }, { lowCut, "Lo Cut" }, { highCut, "Hi Cut" },
        { slope, "Slope" }, { filterLoc, "Filter Loc" }, { pingPong, "PP Mode" }, { mix, "Mix" },
    };

    for (const auto& [index, text] : labels)
    {
        SCOPED_TRACE (text);
        auto& control = w.control (index);
        auto* label = test::findLabel (w.panel, text);
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->getAttachedComponent(), &control);
        EXPECT_TRUE (label->isAttachedOnLeft());
        // The attached label's right edge must meet the control's left edge exactly.
        EXPECT_EQ (label->getRight(), control.getX());
        // Each control is found by its description, and no title is expected beside it.
        EXPECT_TRUE (control.getTitle().isEmpty());

        if (auto* slider = dynamic_cast<juce::Slider*> (&control))
        {
            const bool frequency = index == lowCut || index == highCut;
            // The expected value passed on is 72 for the two cut sliders, 60 for time and 50 for
            // the others. Only the cut sliders are expected to be LinearKeySlider.
            test::expectPanelLinearSlider (*slider, frequency ? 72 : index == time ? 60 : 50);
            EXPECT_EQ (dynamic_cast<LinearKeySlider*> (slider) != nullptr, frequency);
        }
    }

    // The two toggles carry their own button text instead of a separate label.
    for (const auto& [index, text] : { std::pair<Index, const char*> { sync, "Sync" }, { tails, "Step FX on Tails" } })
    {
        auto* toggle = dynamic_cast<juce::ToggleButton*> (&w.control (index));
        ASSERT_NE (toggle, nullptr);
        EXPECT_EQ (toggle->getButtonText(), text);
        EXPECT_TRUE (toggle->getTitle().isEmpty());
    }

    // The heading is a free label, attached to no control.
    auto* title = test::findLabel (w.panel, "Delay Settings");
    ASSERT_NE (title, nullptr);
    EXPECT_EQ (title->getAttachedComponent(), nullptr);
    EXPECT_EQ (title->getFont().getHeight(), 18.0f);
    EXPECT_TRUE (title->getFont().isBold());
    EXPECT_EQ (title->getJustificationType(), juce::Justification::centredLeft);

    // The panel is an accessibility group titled like its heading. It is also a keyboard focus
    // container, so focus traversal is scoped to its children.
    auto* handler = w.panel.getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::group);
    EXPECT_EQ (handler->getTitle(), "Delay Settings");
    EXPECT_TRUE (w.panel.isKeyboardFocusContainer());
}

//==============================================================================
using R = juce::Rectangle<int>;

// Expected bounds of the heading and of every bound control for one panel size.
struct LayoutCase
{
    const char* what;
    int width, height;
    R title;
    // Eleven entries, one per entry in bindings.
    R controls[11]; // in the order of the bindings
};

// gtest prints a parameter through a PrintTo overload, so a failing case shows its label instead
// of raw bytes.
void PrintTo (const LayoutCase& c, std::ostream* os) { *os << c.what; }

class DelayControlsLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P (DelayControlsLayout, PlacesEveryControl)
{
    const auto& c = GetParam();
    CorvanelAudioProcessor processor;
    DelayControls panel (processor.apvts);
    // The panel is not in a window here. setSize alone runs its layout.
    panel.setSize (c.width, c.height);

    EXPECT_EQ (test::findLabel (panel, "Delay Settings")->getBounds(), c.title) << c.what;

    // Iterates in bindings order, which is the order of LayoutCase::controls.
    for (size_t i = 0; i < std::size (bindings); ++i)
    {
        auto* control = test::findByDescription (panel, bindings[i].description);
        ASSERT_NE (control, nullptr);
        EXPECT_EQ (control->getBounds(), c.controls[i]) << c.what << ": " << bindings[i].parameterID;
    }
}

// The small cases show layout clamping rather than scaling. At 100 high, each control keeps its x
// and width, but heights become 0 and the third row moves up from 125 to 95. At 210 wide, most
// widths become 0. At 12 by 15, every control is 0 by 0 at y 15, and the heading is 0 by 0 at its
// 10, 10 margin.
INSTANTIATE_TEST_SUITE_P (
    Sizes, DelayControlsLayout,
    ::testing::Values (
        // sync, time, note, feedback, low cut, high cut, slope, filter place, stereo mode, mix, tails
        LayoutCase { "the editor's size", 800, 160, R (10, 10, 780, 30),
                     { R (15, 45, 185, 30), R (480, 45, 115, 30), R (255, 45, 145, 30), R (645, 45, 145, 30),
                       R (60, 85, 145, 30), R (255, 85, 145, 30), R (450, 85, 145, 30), R (665, 85, 125, 30),
                       R (80, 125, 125, 20), R (255, 125, 145, 20), R (405, 125, 380, 20) } },
        LayoutCase { "100 high: the second row gets 10, the third none", 800, 100, R (10, 10, 780, 30),
                     { R (15, 45, 185, 30), R (480, 45, 115, 30), R (255, 45, 145, 30), R (645, 45, 145, 30),
                       R (60, 85, 145, 0), R (255, 85, 145, 0), R (450, 85, 145, 0), R (665, 85, 125, 0),
                       R (80, 95, 125, 0), R (255, 95, 145, 0), R (405, 95, 380, 0) } },
        LayoutCase { "210 wide: columns narrower than the labels' room", 210, 160, R (10, 10, 190, 30),
                     { R (15, 45, 37, 30), R (184, 45, 0, 30), R (107, 45, 0, 30), R (201, 45, 0, 30),
                       R (60, 85, 0, 30), R (107, 85, 0, 30), R (154, 85, 0, 30), R (221, 85, 0, 30),
                       R (80, 125, 0, 20), R (107, 125, 0, 20), R (109, 125, 84, 20) } },
        LayoutCase { "smaller than its margins", 12, 15, R (10, 10, 0, 0),
                     { R (15, 15, 0, 0), R (90, 15, 0, 0), R (60, 15, 0, 0), R (60, 15, 0, 0),
                       R (60, 15, 0, 0), R (60, 15, 0, 0), R (60, 15, 0, 0), R (80, 15, 0, 0),
                       R (80, 15, 0, 0), R (60, 15, 0, 0), R (15, 15, 0, 0) } }));

TEST (DelayControls, PaintsGreyUnderABlackTopLine)
{
    PanelWindow w;
    const auto image = test::snapshot (w.panel);
    // The background fill colour expected under the top line.
    const juce::Colour grey (60, 60, 60);

    // Rows 0 and 1 are black at the left edge, the middle and the right edge, and row 2 is already
    // grey.
    for (const int x : { 0, 400, 799 })
    {
        EXPECT_EQ (image.getPixelAt (x, 0), juce::Colours::black) << x;
        EXPECT_EQ (image.getPixelAt (x, 1), juce::Colours::black) << x;
        EXPECT_EQ (image.getPixelAt (x, 2), grey) << x;
    }

    // Points near the lower corners and the bottom edge confirm that the grey covers the whole
    // panel.
    for (const auto& point : { juce::Point<int> (4, 80), juce::Point<int> (795, 155), juce::Point<int> (400, 154) })
        EXPECT_EQ (image.getPixelAt (point.x, point.y), grey) << point.toString();
}

TEST (DelayControls, InTheWindowThePanelKeysReachItsControls)
{
    test::EditorWindow window;
    auto* panel = test::findChild<DelayControls> (window.editor());
    ASSERT_NE (panel, nullptr);
    auto& apvts = window.processor().apvts;

    // From the global panel "." comes here, to the sync toggle, the panel's first control.
    auto* globalPanel = test::findChild<GlobalControls> (window.editor());
    ASSERT_NE (globalPanel, nullptr);
    ASSERT_TRUE (test::focus (*globalPanel));
    ASSERT_TRUE (window.press (test::typed ('.')));
    auto* syncToggle = test::findByDescription (*panel, bindings[sync].description);
    // Focus lands on the sync toggle itself, not merely somewhere inside the panel.
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), syncToggle);

    EXPECT_TRUE (window.press (test::key (KeyPress::returnKey)));
    // As in the bindings table, one toggle from the default leaves sync at 0.
    EXPECT_TRUE (test::pumpUntil ([&] { return test::plainValue (apvts, ParamIDs::delaySync) == 0.0f; }));
}
} // namespace
