// The step grid as a user plays it from the keyboard and the mouse in a real window: mode,
// length and division keys, arrows at every edge, clicks, and the titles read aloud.
#include "editor/FooterPanel.h"
#include "core/state/ParameterIDs.h"
#include "editor/SequencerGrid.h"
#include "editor/support/EditorHarness.h"

#include <gtest/gtest.h>

namespace
{
enum Family { mode, length, division };

// Chooses the parameter ID prefix for a family, so that a prefix plus a step index from 0 to 31
// names one parameter.
const char* prefixOf (Family f)
{
    return f == mode ? ParamIDs::stepModePrefix : f == length ? ParamIDs::stepLengthPrefix : ParamIDs::stutterDivPrefix;
}

// Gives the highest integer value of each family: mode 0..12, length 0..4 and division 0..14. The
// helpers below convert between that integer and the parameter's normalised 0..1 value.
int lastIndexOf (Family f)
{
    return f == mode ? 12 : f == length ? 4 : 14;
}

class StepGrid : public ::testing::Test
{
protected:
    void SetUp() override
    {
        grid = test::findChild<SequencerGrid> (window.editor());
        ASSERT_NE (grid, nullptr);
    }

    StepWidget& step (int index) { return *grid->getStepWidget (index); }

    juce::RangedAudioParameter& parameter (Family f, int index)
    {
        return *window.processor().apvts.getParameter (prefixOf (f) + juce::String (index));
    }

    // Converts the normalised value back to an integer and rounds it to absorb float error. For
    // example, division 10 is stored as 10/14 ≈ 0.714, and 0.714 × 14 rounds back to 10.
    int get (Family f, int index) { return juce::roundToInt (parameter (f, index).getValue() * (float) lastIndexOf (f)); }

    void set (Family f, int index, int value)
    {
        // Divides by the family's last index (length 2 becomes 2/4 = 0.5) and notifies listeners,
        // so the editor sees the change as it would see host automation.
        parameter (f, index).setValueNotifyingHost ((float) value / (float) lastIndexOf (f));
    }

    // Focus given as Tab or the panel keys give it: the step is not marked visited.
    void focusStep (int index) { ASSERT_TRUE (test::focus (step (index))) << "step " << index + 1; }

    // Returns whether the window reported the key as used. Because focus comes from focusStep, the
    // step is not marked visited beforehand.
    bool pressOn (int index, const juce::KeyPress& k)
    {
        focusStep (index);
        return window.press (k);
    }

    // Scans all 32 steps and returns -1 when none of them holds the focus itself;
    // hasKeyboardFocus(false) ignores focus held by a child.
    int focusedStep()
    {
        for (int i = 0; i < 32; ++i)
            if (step (i).hasKeyboardFocus (false))
                return i;
        return -1;
    }

    test::EditorWindow window;
    SequencerGrid* grid = nullptr;
};

struct ModeKey
{
    juce::juce_wchar letter;
    int mode;
};

// Maps each of the 13 modes to one letter. The upper-case form is derived in the test rather than
// listed.
const ModeKey modeKeys[] = {
    { 'n', 0 }, { 't', 1 }, { 'y', 2 }, { 'm', 3 }, { 'o', 4 }, { 'u', 5 }, { 'r', 6 },
    { 's', 7 }, { 'b', 8 }, { 'd', 9 }, { 'h', 10 }, { 'e', 11 }, { 'v', 12 },
};
} // namespace

TEST_F (StepGrid, ModeLettersInEitherCaseSetTheirMode)
{
    for (const auto& k : modeKeys)
    {
        for (const auto letter : { k.letter, juce::CharacterFunctions::toUpperCase (k.letter) })
        {
            // Picks a starting mode that differs from the target so the key makes a real change:
            // mode 0 starts from 5, every other mode starts from 0.
            const auto other = k.mode == 0 ? 5 : 0;
            set (mode, 3, other);
            // Length and division get values other than their defaults, so the check below proves
            // that a mode letter leaves them untouched.
            set (length, 3, 2);
            set (division, 3, 6);

            EXPECT_TRUE (pressOn (3, test::typed (letter))) << (char) letter;
            EXPECT_EQ (get (mode, 3), k.mode) << (char) letter;
            EXPECT_EQ (get (length, 3), 2) << (char) letter;
            EXPECT_EQ (get (division, 3), 6) << (char) letter;

            // The same letter again names the mode the step has: the key is not used at all.
            EXPECT_FALSE (window.press (test::typed (letter))) << (char) letter;
            EXPECT_EQ (get (mode, 3), k.mode) << (char) letter;
            // The ignored key still leaves the focus on the step.
            EXPECT_EQ (focusedStep(), 3);
        }
    }

    // Only the step with the focus changes.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (get (mode, i), i == 3 ? 12 : 0) << "step " << i + 1;
}

TEST_F (StepGrid, ReturnCyclesThroughEveryModeBackToNormal)
{
    focusStep (20);

    // Starting from Normal (0), thirteen presses go 1, 2 … 12, and the thirteenth gives 13 % 13 =
    // 0, back to Normal.
    for (int expected = 1; expected <= 13; ++expected)
    {
        EXPECT_TRUE (window.press (test::key (juce::KeyPress::returnKey)));
        EXPECT_EQ (get (mode, 20), expected % 13);
    }

    // Sets mode 12 directly, so the wrap to 0 is checked without cycling through the modes first.
    set (mode, 20, 12);
    EXPECT_TRUE (window.press (test::key (juce::KeyPress::returnKey)));
    EXPECT_EQ (get (mode, 20), 0);
}

TEST_F (StepGrid, LengthKeysSetTheirLengthAndOtherDigitsDoNothing)
{
    struct Case { juce::juce_wchar character; int length; };
    // The characters '2', '4' and '8' select lengths 2, 3 and 4, which the titles show as 2x, 4x
    // and 8x. Both '1' and '\\' select 1.
    const Case cases[] = { { '0', 0 }, { '1', 1 }, { '\\', 1 }, { '2', 2 }, { '4', 3 }, { '8', 4 } };

    for (const auto& c : cases)
    {
        // Starts from 4, or from 0 when the target is 4, so each key has to change the value.
        set (length, 9, c.length == 4 ? 0 : 4);
        EXPECT_TRUE (pressOn (9, test::typed (c.character))) << (char) c.character;
        EXPECT_EQ (get (length, 9), c.length) << (char) c.character;
        // A length key leaves the mode at its default of Normal.
        EXPECT_EQ (get (mode, 9), 0);
    }

    for (const auto character : { '3', '5', '6', '7', '9' })
    {
        // Resets to 2 each time, so an unused digit shows up as an unchanged 2 and a false return.
        set (length, 9, 2);
        EXPECT_FALSE (pressOn (9, test::typed ((juce::juce_wchar) character))) << character;
        EXPECT_EQ (get (length, 9), 2) << character;
    }
}

TEST_F (StepGrid, ALengthKeyTellsTheHostEvenWhenTheLengthStays)
{
    // Counts every parameter change the processor reports to its listeners, which is the path a
    // host would observe.
    struct Counter : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        int changes = 0;
    } host;

    // The length is already 0, so both presses of '0' leave the value unchanged. The count of 2
    // below shows that each press notifies anyway.
    set (length, 0, 0);
    // The listener is attached after the setup value is written, so only the two key presses are
    // counted. It is removed before the local listener goes out of scope.
    window.processor().addListener (&host);
    EXPECT_TRUE (pressOn (0, test::typed ('0')));
    EXPECT_TRUE (window.press (test::typed ('0')));
    window.processor().removeListener (&host);

    EXPECT_EQ (host.changes, 2);
    EXPECT_EQ (get (length, 0), 0);
}

TEST_F (StepGrid, XAndZStepTheDivisionAndStopAtBothEnds)
{
    struct Case { int from; juce::juce_wchar character; bool used; int to; };
    // Each case gives the start division, the key, whether the key is reported used, and the
    // result. At 14 'x' and at 0 'z' report unused and leave the division as it is.
    const Case cases[] = {
        { 0, 'x', true, 1 },   { 0, 'X', true, 1 },   { 13, 'x', true, 14 }, { 14, 'x', false, 14 }, { 14, 'X', false, 14 },
        { 14, 'z', true, 13 }, { 14, 'Z', true, 13 }, { 1, 'z', true, 0 },   { 0, 'z', false, 0 },   { 0, 'Z', false, 0 },
    };

    // In any mode, though only a Stutter step says its division.
    for (const int stepMode : { 0, 7, 12 })
    {
        for (const auto& c : cases)
        {
            // The mode is restored on every case, so the later check shows that division keys
            // never touch it.
            set (mode, 31, stepMode);
            set (division, 31, c.from);
            EXPECT_EQ (pressOn (31, test::typed (c.character)), c.used) << c.from << " " << (char) c.character;
            EXPECT_EQ (get (division, 31), c.to) << c.from << " " << (char) c.character;
            EXPECT_EQ (get (mode, 31), stepMode);
        }
    }
}

TEST_F (StepGrid, ArrowsMoveBetweenStepsInIndexOrderWithoutWrapping)
{
    struct Case { int from; int keyCode; int to; };
    // Up and down move by 8 (12 → 4, 12 → 20), and right on 15 goes to 16, so moves follow plain
    // index order across rows. A target of -1 means the key is unused and the focus stays.
    std::vector<Case> cases = {
        { 8, juce::KeyPress::leftKey, 7 },   { 7, juce::KeyPress::rightKey, 8 },   { 15, juce::KeyPress::rightKey, 16 },
        { 12, juce::KeyPress::upKey, 4 },    { 12, juce::KeyPress::downKey, 20 },  { 23, juce::KeyPress::downKey, 31 },
        { 31, juce::KeyPress::leftKey, 30 }, { 0, juce::KeyPress::rightKey, 1 },   { 24, juce::KeyPress::upKey, 16 },
        { 0, juce::KeyPress::leftKey, -1 },  { 31, juce::KeyPress::rightKey, -1 },
    };

    // Up from any of steps 0..7 and down from any of steps 24..31 add sixteen more unused cases.
    for (int i = 0; i < 8; ++i)
    {
        cases.push_back ({ i, juce::KeyPress::upKey, -1 });
        cases.push_back ({ 24 + i, juce::KeyPress::downKey, -1 });
    }

    for (const auto& c : cases)
    {
        const auto description = juce::KeyPress (c.keyCode).getTextDescription() + " on step " + juce::String (c.from + 1);
        EXPECT_EQ (pressOn (c.from, test::key (c.keyCode)), c.to >= 0) << description;
        // When the key is unused, the focus must still be on the starting step.
        EXPECT_EQ (focusedStep(), c.to >= 0 ? c.to : c.from) << description;

        if (c.to >= 0)
        {
            EXPECT_TRUE (step (c.to).isVisited()) << description;
        }
    }

    // Arrows edit nothing.
    for (int i = 0; i < 32; ++i)
    {
        // After all the moves every step still has the defaults: mode 0, length 1, division 0.
        EXPECT_EQ (get (mode, i), 0);
        EXPECT_EQ (get (length, i), 1);
        EXPECT_EQ (get (division, i), 0);
    }
}

TEST_F (StepGrid, ArrivingByArrowOrClickMarksAStepVisitedButOtherFocusDoesNot)
{
    // focusStep gives focus the way Tab does, so step 4 starts out unvisited.
    focusStep (4);
    EXPECT_FALSE (step (4).isVisited());

    EXPECT_TRUE (window.press (test::key (juce::KeyPress::rightKey)));
    EXPECT_TRUE (step (5).isVisited());
    // Leaving a step does not mark it visited; only the step that is arrived at gets the mark.
    EXPECT_FALSE (step (4).isVisited());

    // The panel keys bring the focus back into the grid without a visit.
    ASSERT_TRUE (window.press (test::typed ('.')));
    // '.' moves the focus into the footer and ',' moves it back into the grid.
    ASSERT_TRUE (window.press (test::typed (',')));
    EXPECT_TRUE (grid->isParentOf (juce::Component::getCurrentlyFocusedComponent()));

    // Clicking step 17 marks it visited, as an arrow arrival does.
    test::click (step (17));
    EXPECT_EQ (focusedStep(), 17);
    EXPECT_TRUE (step (17).isVisited());

    // Moving on keeps the mark.
    EXPECT_TRUE (window.press (test::key (juce::KeyPress::upKey)));
    EXPECT_EQ (focusedStep(), 9);
    EXPECT_TRUE (step (17).isVisited());
    EXPECT_TRUE (step (5).isVisited());

    int visitedCount = 0;
    for (int i = 0; i < 32; ++i)
        visitedCount += step (i).isVisited() ? 1 : 0;
    // The visited steps are exactly 5, 17 and 9. The focus that came back from the footer and the
    // initial focusStep added none.
    EXPECT_EQ (visitedCount, 3);
}

TEST_F (StepGrid, AClickOnlyFocusesAndNeverEdits)
{
    // The values differ from the defaults, so any edit made by the three clicks would show up.
    set (mode, 6, 3);
    set (length, 6, 0);

    for (int i = 0; i < 3; ++i)
        test::click (step (6));

    EXPECT_EQ (focusedStep(), 6);
    EXPECT_EQ (get (mode, 6), 3);
    EXPECT_EQ (get (length, 6), 0);
    EXPECT_EQ (get (division, 6), 0);
}

TEST_F (StepGrid, ModifiersChangeNothing)
{
    // Each modifier set starts from the same values. The presses then give mode 1, mode 2 on
    // Return, length 4, division 1, a '3' that goes unused, and downward moves 10 → 18 → 26. The
    // third Down is unused because step 26 is in the bottom row.
    for (const auto& mods : test::modifierCombinations())
    {
        set (mode, 10, 0);
        set (length, 10, 1);
        set (division, 10, 0);

        EXPECT_TRUE (pressOn (10, test::typed ('t', mods)));
        EXPECT_EQ (get (mode, 10), 1);
        EXPECT_TRUE (window.press (test::key (juce::KeyPress::returnKey, mods)));
        EXPECT_EQ (get (mode, 10), 2);
        EXPECT_TRUE (window.press (test::typed ('8', mods)));
        EXPECT_EQ (get (length, 10), 4);
        EXPECT_TRUE (window.press (test::typed ('x', mods)));
        EXPECT_EQ (get (division, 10), 1);
        EXPECT_FALSE (window.press (test::typed ('3', mods)));
        EXPECT_TRUE (window.press (test::key (juce::KeyPress::downKey, mods)));
        EXPECT_EQ (focusedStep(), 18);
        EXPECT_TRUE (window.press (test::key (juce::KeyPress::downKey, mods)));
        EXPECT_FALSE (window.press (test::key (juce::KeyPress::downKey, mods)));
        EXPECT_EQ (focusedStep(), 26);
    }
}

TEST_F (StepGrid, KeysOutsideTheTablesAreLeftToTheWindow)
{
    // None of these is a mode letter, a length key, x/z or an arrow.
    for (const auto& k : { test::typed ('q'), test::typed ('a'), test::typed ('3'), test::typed (' '), test::typed ('-'),
                           test::key (juce::KeyPress::escapeKey), test::key (juce::KeyPress::homeKey) })
    {
        EXPECT_FALSE (pressOn (2, k)) << k.getTextDescription();
        EXPECT_EQ (focusedStep(), 2);
    }

    // Step 2 keeps its defaults after the unused keys: length 1, and mode and division 0.
    for (int f : { mode, length, division })
        EXPECT_EQ (get ((Family) f, 2), f == length ? 1 : 0);
}

TEST_F (StepGrid, PanelKeysLeaveTheGridFromAnyStep)
{
    focusStep (13);
    ASSERT_TRUE (window.press (test::typed ('.')));
    // After '.', the footer's hyperlink holds the keyboard focus.
    auto* link = test::findChild<juce::HyperlinkButton> (*test::findChild<FooterPanel> (window.editor()));
    ASSERT_NE (link, nullptr);
    EXPECT_TRUE (link->hasKeyboardFocus (false));

    ASSERT_TRUE (window.press (test::typed (',')));
    EXPECT_TRUE (grid->isParentOf (juce::Component::getCurrentlyFocusedComponent()));
}

//==============================================================================
TEST_F (StepGrid, TitlesSayStepModeLengthAndTheStutterDivision)
{
    // Each title reads "Step N: mode name, length", and only a Stutter step (mode 7) adds its
    // division. N is the index plus one. Length 0..4 is read as 0.5x..8x.
    struct Case { int step, mode, length, division; const char* title; };
    const Case cases[] = {
        { 7, 7, 2, 10, "Step 8: Stutter, 2x, 1/16" },
        { 7, 1, 2, 10, "Step 8: Tape Stop, 2x" },
        { 0, 0, 1, 0, "Step 1: Normal, 1x" },
        { 31, 7, 0, 0, "Step 32: Stutter, 0.5x, 1/2D" },
        { 31, 7, 4, 14, "Step 32: Stutter, 8x, 1/32T" },
        { 15, 12, 4, 14, "Step 16: Reverb, 8x" },
        { 16, 9, 3, 3, "Step 17: Double Speed, 4x" },
        { 2, 3, 0, 5, "Step 3: Mute, 0.5x" },
        { 24, 11, 1, 7, "Step 25: Delay, 1x" },
        { 5, 10, 2, 12, "Step 6: Half Time, 2x" },
    };

    for (const auto& c : cases)
    {
        set (mode, c.step, c.mode);
        set (length, c.step, c.length);
        set (division, c.step, c.division);

        auto* handler = step (c.step).getAccessibilityHandler();
        ASSERT_NE (handler, nullptr);
        EXPECT_EQ (handler->getTitle(), juce::String (c.title));
        EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::button);
        // The step presents itself as a button but offers no press or toggle action and no value
        // interface.
        EXPECT_FALSE (handler->getActions().contains (juce::AccessibilityActionType::press));
        EXPECT_FALSE (handler->getActions().contains (juce::AccessibilityActionType::toggle));
        EXPECT_EQ (handler->getValueInterface(), nullptr);
        // The text is carried only by the accessibility handler's title; the component's own title
        // and description stay empty.
        EXPECT_TRUE (step (c.step).getTitle().isEmpty());
        EXPECT_TRUE (step (c.step).getDescription().isEmpty());
    }

    auto* gridHandler = grid->getAccessibilityHandler();
    ASSERT_NE (gridHandler, nullptr);
    EXPECT_EQ (gridHandler->getTitle(), "Sequencer Grid");
    EXPECT_EQ (gridHandler->getRole(), juce::AccessibilityRole::group);
}

TEST_F (StepGrid, TitleFollowsTheKeys)
{
    auto* handler = step (7).getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);

    focusStep (7);
    // 's' selects Stutter, '2' selects length 2, and ten presses of 'x' from 0 give division 10,
    // read as "1/16". One 'z' then gives division 9, read as "1/8T".
    window.press (test::typed ('s'));
    window.press (test::typed ('2'));
    for (int i = 0; i < 10; ++i)
        window.press (test::typed ('x'));

    EXPECT_EQ (handler->getTitle(), "Step 8: Stutter, 2x, 1/16");
    window.press (test::typed ('z'));
    EXPECT_EQ (handler->getTitle(), "Step 8: Stutter, 2x, 1/8T");
}
