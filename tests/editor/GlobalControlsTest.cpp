// The global panel in a real window: its bindings in both directions, its four buttons as a user
// clicks them, its texts and descriptions, its layout and its paint.
#include "core/state/PluginSettings.h"
#include "core/state/ParameterIDs.h"
#include "editor/GlobalControls.h"
#include "editor/support/EditorHarness.h"
#include "editor/support/PanelBindings.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
using juce::KeyPress;
using test::Binding;

// Later tests index this table by position: 0 is grid size, 1 is length, 3 is de-click and 6 is
// glide. Worked values: Down moves length from 32 to 31, Left moves mix from 1.0 to 0.95, and Up
// moves glide from 0 to 5 ms. The undo tests confirm the mix and glide defaults.
const Binding bindings[] = {
    // parameter, description, gesture, after the gesture (from the default), set from outside
    { ParamIDs::gridSize, "Select step grid subdivision for the sequencer pattern", test::key (KeyPress::downKey), 5, 15 },
    { ParamIDs::patternLength, "Set the number of active steps in the pattern, from 1 to 32", test::key (KeyPress::downKey), 31, 7 },
    { ParamIDs::dryWet, "Adjust dry/wet mix between the original and effected signal, 0 to 100 percent",
      test::key (KeyPress::leftKey), 0.95f, 0.25f },
    { ParamIDs::deClick, "Set crossfade time at step boundaries to reduce clicks, 0 to 10 milliseconds",
      test::key (KeyPress::upKey), 0.5f, 7.5f },
    { ParamIDs::stutterDeClick, "Set crossfade time for stutter effect boundaries, 0 to 20 milliseconds",
      test::key (KeyPress::upKey), 2.6f, 12.0f },
    { ParamIDs::backspinSpeed, "Set backspin playback speed multiplier, 1x to 32x", test::key (KeyPress::rightKey), 4.5f, 16.0f },
    { ParamIDs::glideTime, "Set speed transition glide time between steps, 0 to 500 milliseconds",
      test::key (KeyPress::upKey), 5.0f, 250.0f },
    { ParamIDs::tapeCurve, "Adjust curve shape for tape stop and tape start effects, 0 to 100 percent, 50 percent is linear",
      test::key (KeyPress::upKey), 0.51f, 0.9f },
    { ParamIDs::rampCurve, "Adjust curve shape for ramp up and ramp down effects, 0 to 100 percent, 50 percent is linear",
      test::key (KeyPress::downKey), 0.49f, 0.1f },
};

/** A processor and the panel alone in a window of the size the editor gives it. */
struct PanelWindow
{
    // The defaults match the size the editor gives the panel. Members are built in order:
    // processor, then the panel bound to it, then the window holding the panel.
    explicit PanelWindow (int width = 800, int height = 175)
    {
        panel.setSize (width, height);
    }

    CorvanelAudioProcessor processor;
    GlobalControls panel { processor };
    test::DesktopWindow window { panel };
};

// Returns the first direct TextButton child with that text, or null.
juce::Button* button (GlobalControls& panel, const juce::String& text)
{
    for (auto* child : panel.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == text)
            return b;

    return nullptr;
}

/** The status line: the one label that is attached to nothing. */
juce::Label* statusLine (GlobalControls& panel)
{
    for (auto* child : panel.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getAttachedComponent() == nullptr)
            return label;

    return nullptr;
}

/** Clicks the button and waits for its handler (JUCE delivers button clicks synchronously). */
void clickButton (GlobalControls& panel, const juce::String& text)
{
    // Asserting inside a void helper returns from it only, so a missing button skips the click
    // while the calling test goes on and fails at its own checks.
    auto* b = button (panel, text);
    ASSERT_NE (b, nullptr) << text;
    test::click (*b);
    test::pump (10);
}

// PluginSettings is one shared instance. SetUp points the default preset at a file that is never
// written, and TearDown clears it so no test leaks a default preset into the next.
class GlobalControlsTest : public ::testing::Test
{
protected:
    // none.cvn sits in a fresh temporary folder and is never created, so Reset finds no default
    // preset to load.
    void SetUp() override
    {
        // No default preset unless a test makes one: Reset then writes its own values.
        PluginSettings::getInstance().setDefaultPresetFile (library.getChildFile ("none.cvn"));
    }

    void TearDown() override
    {
        PluginSettings::getInstance().clearDefaultPresetFile();
    }

    // Declared before the library reference, which reads the folder in its initialiser.
    TemporaryFolder folder;
    const juce::File& library = folder.getFile();
};

//==============================================================================
TEST_F (GlobalControlsTest, UserGesturesMoveTheirParameters)
{
    PanelWindow w;
    test::expectUserGesturesMoveParameters (w.panel, w.processor.apvts, bindings);
}

TEST_F (GlobalControlsTest, ConcurrencyHostChangesOnAnotherThreadShowOnTheMessageThread)
{
    PanelWindow w;
    test::expectOutsideChangesShowOnTheMessageThread (w.panel, w.processor.apvts, bindings);
}

TEST_F (GlobalControlsTest, APresetUndoAndTheRandomizerShowInTheControls)
{
    PanelWindow w;
    Randomizer::Config config;
    // Enables only the global and grid groups of the randomizer, the ones this panel's controls
    // belong to.
    config.global = config.grid = true;
    test::expectPresetUndoAndRandomizerShow (w.processor, w.panel, bindings, config);
}

//==============================================================================
TEST_F (GlobalControlsTest, UndoAndRedoWithoutHistoryOnlyReport)
{
    PanelWindow w;
    auto& p = w.processor;
    // Captures the whole state as XML so the check at the end can show nothing changed at all.
    const auto before = p.apvts.copyState().toXmlString();

    clickButton (w.panel, "Undo");
    // With no history, the status still shows its prefix, followed by an empty name.
    EXPECT_EQ (statusLine (w.panel)->getText(), "Undid: ");
    clickButton (w.panel, "Redo");
    EXPECT_EQ (statusLine (w.panel)->getText(), "Redid: ");

    EXPECT_EQ (p.apvts.copyState().toXmlString(), before);
}

TEST_F (GlobalControlsTest, UndoAndRedoNameTheTransactionTheyRevert)
{
    PanelWindow w;
    auto& p = w.processor;

    p.undoManager.beginNewTransaction ("Half Mix");
    test::setFromOutside (p.apvts, ParamIDs::dryWet, 0.5f);
    p.apvts.copyState(); // the change reaches the undo history when the state is flushed
    // Closes the "Half Mix" transaction so that Undo reverts exactly that change.
    p.undoManager.beginNewTransaction();

    clickButton (w.panel, "Undo");
    EXPECT_EQ (statusLine (w.panel)->getText(), "Undid: Half Mix");
    // Undo brings mix back to 1.0, its default, which is also the start value in the bindings
    // table.
    EXPECT_EQ (test::plainValue (p.apvts, ParamIDs::dryWet), 1.0f);

    clickButton (w.panel, "Redo");
    EXPECT_EQ (statusLine (w.panel)->getText(), "Redid: Half Mix");
    EXPECT_EQ (test::plainValue (p.apvts, ParamIDs::dryWet), 0.5f);
    test::expectControlsShowParameters (w.panel, p.apvts, bindings);
}

TEST_F (GlobalControlsTest, UndoAfterASliderMoveRestoresItUnderAnUnnamedTransaction)
{
    PanelWindow w;
    auto& p = w.processor;
    auto* glide = test::findByDescription (w.panel, bindings[6].description);
    // Keyboard focus on the glide slider makes the Up press below act on it.
    ASSERT_TRUE (test::focus (*glide));
    test::press (w.panel, test::key (KeyPress::upKey));
    ASSERT_EQ (test::plainValue (p.apvts, ParamIDs::glideTime), 5.0f);
    p.apvts.copyState();

    clickButton (w.panel, "Undo");
    // A slider move opens no named transaction, so the status shows only the prefix.
    EXPECT_EQ (statusLine (w.panel)->getText(), "Undid: ");
    EXPECT_EQ (test::plainValue (p.apvts, ParamIDs::glideTime), 0.0f);
    // The slider is refreshed from an update posted to the message thread, so the test waits for
    // it.
    EXPECT_TRUE (test::pumpUntil ([&] { return test::shownValue (*glide) == 0.0f; }));
}

TEST_F (GlobalControlsTest, ResetWithoutADefaultPresetWritesItsValuesAsOneUndoStep)
{
    PanelWindow w;
    auto& p = w.processor;
    // Moves every bound parameter to its outside value. The flush and the new transaction that
    // follow make them one closed undo step before Reset.
    test::setAllFromOutside (p.apvts, bindings);
    p.apvts.copyState();
    p.undoManager.beginNewTransaction();

    clickButton (w.panel, "Reset");
    EXPECT_EQ (statusLine (w.panel)->getText(), "Reset to defaults");
    test::expectControlsShowParameters (w.panel, p.apvts, bindings);
    auto* gridBox = dynamic_cast<juce::ComboBox*> (test::findByDescription (w.panel, bindings[0].description));
    // "1/4" is choice index 2 of the grid list. The de-click slider shows 0.5 after Reset.
    EXPECT_EQ (gridBox->getText(), "1/4");
    EXPECT_EQ (test::shownValue (*test::findByDescription (w.panel, bindings[3].description)), 0.5f);

    p.apvts.copyState();
    clickButton (w.panel, "Undo");
    // Reset's undo step is named "Reset to Default", while its status line reads "Reset to
    // defaults".
    EXPECT_EQ (statusLine (w.panel)->getText(), "Undid: Reset to Default");
    // Undo restores the outside values, among them grid choice 15, the last item "1/32D".
    EXPECT_EQ (gridBox->getText(), "1/32D");
    test::expectControlsShowParameters (w.panel, p.apvts, bindings);
}

TEST_F (GlobalControlsTest, ResetWithADefaultPresetLoadsIt)
{
    // A second processor writes the outside values to Default.cvn as its state stream. This is the
    // file Reset will load.
    CorvanelAudioProcessor author;
    test::setAllFromOutside (author.apvts, bindings);
    const auto preset = library.getChildFile ("Default.cvn");
    {
        juce::FileOutputStream out (preset);
        author.apvts.copyState().writeToStream (out);
    }

    PanelWindow w; // built before the default is named, so it starts at the layout's defaults
    PluginSettings::getInstance().setDefaultPresetFile (preset);
    // Grid index 4 is the layout's default, so any later 15 can only come from the preset.
    ASSERT_EQ (test::plainValue (w.processor.apvts, ParamIDs::gridSize), 4.0f);

    clickButton (w.panel, "Reset");
    EXPECT_EQ (statusLine (w.panel)->getText(), "Reset to defaults");
    EXPECT_EQ (test::plainValue (w.processor.apvts, ParamIDs::gridSize), 15.0f);
    test::expectControlsShowParameters (w.panel, w.processor.apvts, bindings);
    // Loading the default preset leaves nothing to undo.
    EXPECT_FALSE (w.processor.undoManager.canUndo());
}

TEST_F (GlobalControlsTest, SettingsCallsItsCallbackOnlyOnceTheOwnerSetsIt)
{
    PanelWindow w;
    // Writes "Undid: " to the status, so the checks below show that Settings never writes the
    // status line.
    clickButton (w.panel, "Undo");

    clickButton (w.panel, "Settings"); // nothing set: nothing happens
    EXPECT_EQ (statusLine (w.panel)->getText(), "Undid: ");

    int calls = 0;
    w.panel.onOpenSettings = [&calls] { ++calls; };
    clickButton (w.panel, "Settings");
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (statusLine (w.panel)->getText(), "Undid: ");

    // Return on the focused button is the keyboard's click.
    ASSERT_TRUE (test::focus (*button (w.panel, "Settings")));
    // Return on a focused button acts as a click. The callback may run later on the message
    // thread, so the test waits for the second call.
    test::press (w.panel, test::key (KeyPress::returnKey));
    EXPECT_TRUE (test::pumpUntil ([&calls] { return calls == 2; }));
}

//==============================================================================
TEST_F (GlobalControlsTest, ControlsCarryTheirLabelsDescriptionsAndNoTitles)
{
    PanelWindow w;
    // Each label is paired with its row in the bindings table, so the control is found by that
    // row's description.
    const std::pair<const char*, const Binding*> labels[] = {
        { "Grid Size", &bindings[0] }, { "Length", &bindings[1] }, { "Mix", &bindings[2] },
        { "De-Click", &bindings[3] }, { "Stut DC", &bindings[4] }, { "Backspin", &bindings[5] },
        { "Glide", &bindings[6] }, { "Tape Crv", &bindings[7] }, { "Ramp Crv", &bindings[8] },
    };

    for (const auto& [text, binding] : labels)
    {
        SCOPED_TRACE (text);
        auto* control = test::findByDescription (w.panel, binding->description);
        auto* label = test::findLabel (w.panel, text);
        ASSERT_NE (control, nullptr);
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->getAttachedComponent(), control);
        EXPECT_TRUE (label->isAttachedOnLeft());
        // The label ends exactly where its control begins, with no gap between them.
        EXPECT_EQ (label->getRight(), control->getX());
        EXPECT_TRUE (control->getTitle().isEmpty());
        if (auto* tooltipped = dynamic_cast<juce::TooltipClient*> (control))
        {
            EXPECT_TRUE (tooltipped->getTooltip().isEmpty());
        }

        if (auto* slider = dynamic_cast<juce::Slider*> (control))
            test::expectPanelLinearSlider (*slider);
    }

    const std::pair<const char*, const char*> buttons[] = {
        { "Undo", "Undo the last parameter change" },
        { "Redo", "Redo the last undone parameter change" },
        { "Reset", "Reset all parameters to default values" },
        { "Settings", "Open plugin settings for preset and IR folder paths" },
    };

    for (const auto& [text, description] : buttons)
    {
        auto* b = button (w.panel, text);
        ASSERT_NE (b, nullptr) << text;
        EXPECT_EQ (b->getDescription(), description);
        EXPECT_TRUE (b->getTitle().isEmpty());
        EXPECT_TRUE (b->isEnabled());
    }

    auto* status = statusLine (w.panel);
    ASSERT_NE (status, nullptr);
    EXPECT_TRUE (status->getText().isEmpty());
    EXPECT_TRUE (status->getDescription().isEmpty());
    EXPECT_EQ (status->getJustificationType(), juce::Justification::centredLeft);

    auto* handler = w.panel.getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::group);
    EXPECT_EQ (handler->getTitle(), "Global Controls");
    EXPECT_TRUE (w.panel.isKeyboardFocusContainer());
}

TEST_F (GlobalControlsTest, GridSizeItemsMatchTheChoicesByIndex)
{
    PanelWindow w;
    auto* box = dynamic_cast<juce::ComboBox*> (test::findByDescription (w.panel, bindings[0].description));
    ASSERT_NE (box, nullptr);

    const juce::StringArray items { "1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/2T", "1/4T",
                                    "1/8T", "1/16T", "1/32T", "1/2D", "1/4D", "1/8D", "1/16D", "1/32D" };
    ASSERT_EQ (box->getNumItems(), items.size());
    for (int i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ (box->getItemText (i), items[i]);
        EXPECT_EQ (box->getItemId (i), i + 1);
    }

    // Choosing "1/16" (as the pop-up does) gives choice index 4; from the host, the last choice.
    test::setFromOutside (w.processor.apvts, ParamIDs::gridSize, 0);
    // ID 5 is item index 4, "1/16", so the parameter must become choice 4.
    box->setSelectedId (5);
    EXPECT_TRUE (test::pumpUntil ([&] { return test::plainValue (w.processor.apvts, ParamIDs::gridSize) == 4.0f; }));

    test::setFromOutside (w.processor.apvts, ParamIDs::gridSize, 15);
    EXPECT_EQ (box->getText(), "1/32D");
}

TEST_F (GlobalControlsTest, TheLengthSliderShowsOnlyWholeStepsFromOneTo32)
{
    PanelWindow w;
    auto* slider = dynamic_cast<juce::Slider*> (test::findByDescription (w.panel, bindings[1].description));
    ASSERT_NE (slider, nullptr);
    EXPECT_EQ (slider->getMinimum(), 1.0);
    EXPECT_EQ (slider->getMaximum(), 32.0);

    // The slider rounds to whole steps and clamps to 1 to 32: 7.4 becomes 7, 7.6 becomes 8, 40
    // becomes 32, and -3 becomes 1. The parameter receives the same rounded value.
    const std::pair<double, float> cases[] = { { 7.4, 7.0f }, { 7.6, 8.0f }, { 40.0, 32.0f }, { -3.0, 1.0f } };
    for (const auto& [asked, shown] : cases)
    {
        slider->setValue (asked, juce::sendNotificationSync);
        EXPECT_EQ (slider->getValue(), shown) << asked;
        EXPECT_EQ (test::plainValue (w.processor.apvts, ParamIDs::patternLength), shown) << asked;
    }
}

//==============================================================================
struct LayoutCase
{
    const char* what;
    int width, height;
    juce::Rectangle<int> gridSize, length, mix;
    juce::Rectangle<int> deClick, stutterDeClick, backspin, glide;
    juce::Rectangle<int> tapeCurve, rampCurve;
    juce::Rectangle<int> undo, settings, status;
};

// Lets gtest print a case by its what text instead of as raw bytes.
void PrintTo (const LayoutCase& c, std::ostream* os) { *os << c.what; }

class GlobalControlsLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P (GlobalControlsLayout, PlacesEveryControl)
{
    const auto& c = GetParam();
    CorvanelAudioProcessor processor;
    GlobalControls panel (processor);
    // No window is needed here. Setting the size alone runs the layout that the bounds below come
    // from.
    panel.setSize (c.width, c.height);

    const std::pair<const Binding*, juce::Rectangle<int>> expected[] = {
        { &bindings[0], c.gridSize }, { &bindings[1], c.length }, { &bindings[2], c.mix },
        { &bindings[3], c.deClick }, { &bindings[4], c.stutterDeClick }, { &bindings[5], c.backspin },
        { &bindings[6], c.glide }, { &bindings[7], c.tapeCurve }, { &bindings[8], c.rampCurve },
    };

    for (const auto& [binding, bounds] : expected)
    {
        auto* control = test::findByDescription (panel, binding->description);
        ASSERT_NE (control, nullptr);
        EXPECT_EQ (control->getBounds(), bounds) << c.what << ": " << binding->parameterID;
    }

    EXPECT_EQ (button (panel, "Undo")->getBounds(), c.undo) << c.what;
    // The three buttons share a size and are spaced 90 apart, so Redo is at 100 and Reset at 190
    // in the editor-size case.
    EXPECT_EQ (button (panel, "Redo")->getBounds(), c.undo.translated (90, 0)) << c.what;
    EXPECT_EQ (button (panel, "Reset")->getBounds(), c.undo.translated (180, 0)) << c.what;
    EXPECT_EQ (button (panel, "Settings")->getBounds(), c.settings) << c.what;
    EXPECT_EQ (statusLine (panel)->getBounds(), c.status) << c.what;
}

using R = juce::Rectangle<int>;

// At 175 high, rows sit 38 apart from y 10 with controls 33 high, leaving a 5 px gap. At 100 high,
// the pitch is 20 and the height 15. At 22 and at 8, every row stays at 10 with height 0. At 300
// wide, the top-row controls get 13 px, starting at 80, 173 and 266. The buttons keep their size
// and place in every case, while the status line after 370 falls to 0 wide.
INSTANTIATE_TEST_SUITE_P (
    Sizes, GlobalControlsLayout,
    ::testing::Values (
        LayoutCase { "the editor's size", 800, 175,
                     R (80, 10, 180, 33), R (340, 10, 180, 33), R (600, 10, 180, 33),
                     R (80, 48, 120, 33), R (275, 48, 120, 33), R (470, 48, 120, 33), R (665, 48, 120, 33),
                     R (80, 86, 180, 33), R (340, 86, 180, 33),
                     R (10, 124, 80, 33), R (280, 124, 80, 33), R (370, 124, 420, 33) },
        LayoutCase { "100 high: rows 20 apart, controls 15 high", 800, 100,
                     R (80, 10, 180, 15), R (340, 10, 180, 15), R (600, 10, 180, 15),
                     R (80, 30, 120, 15), R (275, 30, 120, 15), R (470, 30, 120, 15), R (665, 30, 120, 15),
                     R (80, 50, 180, 15), R (340, 50, 180, 15),
                     R (10, 70, 80, 15), R (280, 70, 80, 15), R (370, 70, 420, 15) },
        LayoutCase { "22 high: rows closer than the controls' gap give zero heights", 800, 22,
                     R (80, 10, 180, 0), R (340, 10, 180, 0), R (600, 10, 180, 0),
                     R (80, 10, 120, 0), R (275, 10, 120, 0), R (470, 10, 120, 0), R (665, 10, 120, 0),
                     R (80, 10, 180, 0), R (340, 10, 180, 0),
                     R (10, 10, 80, 0), R (280, 10, 80, 0), R (370, 10, 420, 0) },
        LayoutCase { "lower than its margins: no negative row pitch", 800, 8,
                     R (80, 10, 180, 0), R (340, 10, 180, 0), R (600, 10, 180, 0),
                     R (80, 10, 120, 0), R (275, 10, 120, 0), R (470, 10, 120, 0), R (665, 10, 120, 0),
                     R (80, 10, 180, 0), R (340, 10, 180, 0),
                     R (10, 10, 80, 0), R (280, 10, 80, 0), R (370, 10, 420, 0) },
        LayoutCase { "300 wide: columns narrower than their labels' room give zero widths", 300, 175,
                     R (80, 10, 13, 33), R (173, 10, 13, 33), R (266, 10, 13, 33),
                     R (80, 48, 0, 33), R (150, 48, 0, 33), R (220, 48, 0, 33), R (290, 48, 0, 33),
                     R (80, 86, 13, 33), R (173, 86, 13, 33),
                     R (10, 124, 80, 33), R (280, 124, 80, 33), R (370, 124, 0, 33) },
        LayoutCase { "narrower than its margins", 10, 175,
                     R (80, 10, 0, 33), R (80, 10, 0, 33), R (80, 10, 0, 33),
                     R (80, 48, 0, 33), R (80, 48, 0, 33), R (80, 48, 0, 33), R (80, 48, 0, 33),
                     R (80, 86, 0, 33), R (80, 86, 0, 33),
                     R (10, 124, 80, 33), R (280, 124, 80, 33), R (370, 124, 0, 33) }));

TEST_F (GlobalControlsTest, PaintsAnOpaqueGreyBackground)
{
    PanelWindow w;
    // Corners and the empty gap right of the last button must show exactly the grey fill, which
    // shows the panel paints an opaque background.
    const auto image = test::snapshot (w.panel);
    // Corners and the gap right of the last button hold nothing but the background.
    for (const auto& point : { juce::Point<int> (2, 2), juce::Point<int> (797, 172), juce::Point<int> (365, 140) })
        EXPECT_EQ (image.getPixelAt (point.x, point.y), juce::Colour (60, 60, 60)) << point.toString();
}

//==============================================================================
TEST_F (GlobalControlsTest, InTheWindowThePanelKeysReachItsControls)
{
    test::EditorWindow window;
    auto& editor = window.editor();
    auto* panel = test::findChild<GlobalControls> (editor);
    ASSERT_NE (panel, nullptr);
    auto& apvts = window.processor().apvts;

    // "." from nothing focused takes the first panel (the preset bar), a second "." this one,
    // whose first control is the grid-size box.
    juce::Component::unfocusAllComponents();
    // The "." key moves through the panels in order. With nothing focused, the first press lands
    // on the preset bar and the second on this panel.
    ASSERT_TRUE (window.press (test::typed ('.')));
    ASSERT_TRUE (window.press (test::typed ('.')));
    auto* gridBox = test::findByDescription (*panel, bindings[0].description);
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), gridBox);

    EXPECT_TRUE (window.press (test::key (KeyPress::downKey)));
    // The grid value is checked by waiting, because the box may pass the new choice on after the
    // key press returns.
    EXPECT_TRUE (test::pumpUntil ([&] { return test::plainValue (apvts, ParamIDs::gridSize) == 5.0f; }));

    // Tab stays inside the panel and moves on to the length slider.
    EXPECT_TRUE (window.press (test::key (KeyPress::tabKey)));
    // Tab stays inside the panel because the panel is a keyboard focus container. Left then moves
    // length from 32 to 31.
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), test::findByDescription (*panel, bindings[1].description));
    EXPECT_TRUE (window.press (test::key (KeyPress::leftKey)));
    EXPECT_EQ (test::plainValue (apvts, ParamIDs::patternLength), 31.0f);
}
} // namespace
