// The window: its fixed layout, the "," and "." panel keys and the library-folder warning.
#include "core/state/PluginSettings.h"
#include "editor/DelayControls.h"
#include "editor/FilterControls.h"
#include "editor/FooterPanel.h"
#include "editor/GlobalControls.h"
#include "editor/PluginEditor.h"
#include "editor/PresetBar.h"
#include "editor/RandomizerControls.h"
#include "editor/ReverbControls.h"
#include "editor/SequencerGrid.h"
#include "editor/support/EditorHarness.h"
#include "support/JucePrinters.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
using test::EditorWindow;

// The panels in the order the "." key visits them.
std::vector<juce::Component*> panelsInFocusOrder (juce::Component& editor)
{
    // The same list drives panelHoldingFocus and the wrap-around arithmetic in the tests, so its
    // order defines the expected "." and "," sequence.
    return {
        test::findChild<PresetBar> (editor),
        test::findChild<GlobalControls> (editor),
        test::findChild<DelayControls> (editor),
        test::findChild<ReverbControls> (editor),
        test::findChild<FilterControls> (editor),
        test::findChild<RandomizerControls> (editor),
        test::findChild<SequencerGrid> (editor),
        test::findChild<FooterPanel> (editor),
    };
}

// Returns the panel that is focused or contains the focused component. Returns nullptr when
// nothing has focus or focus lies outside every listed panel.
juce::Component* panelHoldingFocus (juce::Component& editor)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    for (auto* panel : panelsInFocusOrder (editor))
        if (focused != nullptr && (panel == focused || panel->isParentOf (focused)))
            return panel;

    return nullptr;
}

// The expected title and text are built here. A box naming another folder path or wording fails
// expectWarning.
const juce::String warningTitle = "Corvanel Library Not Found";

juce::String expectedWarningText()
{
    return "The Corvanel library folder was not found at:\n\n" + test::defaultLibraryFolder().getFullPathName()
         + "\n\nPlease install the Corvanel library to this location for presets and IRs to work correctly.";
}
} // namespace

TEST (EditorWindow, IsTheProcessorsEditorAtAFixedSize)
{
    CorvanelAudioProcessor processor;
    EXPECT_TRUE (processor.hasEditor());

    EditorWindow window;
    auto& editor = window.editor();
    EXPECT_NE (dynamic_cast<CorvanelAudioProcessorEditor*> (&editor), nullptr);
    EXPECT_EQ (editor.getWidth(), 800);
    // 1040 is the sum of the stacked panel heights: 40 + 175 + 160 + 200 + 200 + 40 + 185 + 40.
    EXPECT_EQ (editor.getHeight(), 1040);
    EXPECT_FALSE (editor.isResizable());
    // The editor itself does not take keyboard focus; focus is expected to rest on the panels and
    // their controls.
    EXPECT_FALSE (editor.getWantsKeyboardFocus());
}

TEST (EditorWindow, StacksThePanelsAtTheFixedSize)
{
    EditorWindow window;
    auto& editor = window.editor();

    struct Row
    {
        const char* panel;
        juce::Component* component;
        juce::Rectangle<int> bounds;
    };

    // Thirty-two steps sit in eight columns and four rows. Step 8 at x 691 is 5 + 7 × 98, a 96
    // wide step plus a 2 gap. Step 25 at y 134 is 5 + 3 × 43, a 41 high step plus 2.
    auto* grid = test::findChild<SequencerGrid> (editor);
    ASSERT_NE (grid, nullptr);

    // Bounds within each component's parent: the panels in the window, the steps in the grid.
    const Row rows[] = {
        { "preset bar", test::findChild<PresetBar> (editor), { 0, 0, 800, 40 } },
        { "global", test::findChild<GlobalControls> (editor), { 0, 40, 800, 175 } },
        { "delay", test::findChild<DelayControls> (editor), { 0, 215, 800, 160 } },
        { "reverb", test::findChild<ReverbControls> (editor), { 0, 375, 800, 200 } },
        { "filter", test::findChild<FilterControls> (editor), { 0, 575, 800, 200 } },
        { "randomizer", test::findChild<RandomizerControls> (editor), { 0, 775, 800, 40 } },
        { "sequencer grid", grid, { 0, 815, 800, 185 } },
        { "footer", test::findChild<FooterPanel> (editor), { 0, 1000, 800, 40 } },
        { "step 1", grid->getStepWidget (0), { 5, 5, 96, 41 } },
        { "step 8", grid->getStepWidget (7), { 691, 5, 96, 41 } },
        { "step 25", grid->getStepWidget (24), { 5, 134, 96, 41 } },
        { "step 32", grid->getStepWidget (31), { 691, 134, 96, 41 } },
    };

    for (const auto& row : rows)
    {
        ASSERT_NE (row.component, nullptr) << row.panel;
        EXPECT_EQ (row.component->getBounds(), row.bounds) << row.panel;
        // isShowing also requires every parent to be visible and on the desktop, so a panel left
        // hidden would fail here.
        EXPECT_TRUE (row.component->isShowing()) << row.panel;
    }
}

TEST (EditorWindow, PanelsKeepTheirOrderWhenTheWindowIsShorter)
{
    EditorWindow window;
    auto& editor = window.editor();
    editor.setSize (800, 100);

    // Each height is cut to what is left, so the footer gets nothing and no panel goes negative.
    auto* footer = test::findChild<FooterPanel> (editor);
    ASSERT_NE (footer, nullptr);
    // At height 100 the footer starts at the bottom edge with no room left.
    EXPECT_EQ (footer->getHeight(), 0);
    EXPECT_EQ (footer->getY(), 100);

    for (auto* child : editor.getChildren())
        EXPECT_GE (child->getHeight(), 0);
}

TEST (EditorWindow, PeriodAndCommaWalkThePanelsInOrderAndWrapAround)
{
    EditorWindow window;
    auto& editor = window.editor();
    const auto panels = panelsInFocusOrder (editor);
    // Eight panels, so index arithmetic below is modulo 8.
    const auto count = (int) panels.size();

    juce::Component::unfocusAllComponents();
    ASSERT_TRUE (window.press (test::typed ('.')));
    EXPECT_EQ (panelHoldingFocus (editor), panels.front());

    // After the first press, count more presses cycle once round. At i = 8, 8 % 8 selects the
    // first panel again.
    for (int i = 1; i <= count; ++i)
    {
        ASSERT_TRUE (window.press (test::typed ('.')));
        EXPECT_EQ (panelHoldingFocus (editor), panels[(size_t) (i % count)]) << "after " << i + 1 << " presses";
    }

    // The first comma from the first panel goes to the last (i = 7). Walking down to i = 0 returns
    // to the first, and i = -1 wraps to the last again. The count is added before the modulo
    // because -1 % 8 is -1 in C++.
    for (int i = count - 1; i >= -1; --i)
    {
        ASSERT_TRUE (window.press (test::typed (',')));
        EXPECT_EQ (panelHoldingFocus (editor), panels[(size_t) ((i + count) % count)]) << "comma towards " << i;
    }
}

TEST (EditorWindow, WithNothingFocusedPeriodTakesTheFirstPanelAndCommaTheLast)
{
    EditorWindow window;
    auto& editor = window.editor();
    const auto panels = panelsInFocusOrder (editor);

    juce::Component::unfocusAllComponents();
    ASSERT_TRUE (window.press (test::typed ('.')));
    EXPECT_EQ (panelHoldingFocus (editor), panels.front());

    // Focus is cleared again, so comma starts from nothing rather than from the first panel.
    juce::Component::unfocusAllComponents();
    ASSERT_TRUE (window.press (test::typed (',')));
    EXPECT_EQ (panelHoldingFocus (editor), panels.back());
}

TEST (EditorWindow, PanelKeysMatchByKeyCodeOrTextAndIgnoreModifiers)
{
    EditorWindow window;
    auto& editor = window.editor();
    const auto panels = panelsInFocusOrder (editor);

    // Every modifier combination plus the empty set, so modifiers must never change the outcome.
    auto modifierSets = test::modifierCombinations();
    modifierSets.add ({});

    for (const auto& mods : modifierSets)
    {
        // Each key comes in three forms: as typed, as key code only with no text, and as an
        // unrelated key code carrying only the text character.
        const juce::KeyPress forms[] = {
            test::typed ('.', mods),
            juce::KeyPress ('.', mods, 0),
            juce::KeyPress (0x1234, mods, '.'),
            test::typed (',', mods),
            juce::KeyPress (',', mods, 0),
            juce::KeyPress (0x1234, mods, ','),
        };

        for (const auto& k : forms)
        {
            juce::Component::unfocusAllComponents();
            EXPECT_TRUE (window.press (k)) << k.getTextDescription();
            // With focus cleared before each press, a period-like key must reach the first panel
            // and a comma-like key the last.
            const auto* expected = k.getKeyCode() == '.' || k.getTextCharacter() == '.' ? panels.front() : panels.back();
            EXPECT_EQ (panelHoldingFocus (editor), expected) << k.getTextDescription();
        }
    }
}

TEST (EditorWindow, OtherKeysAreLeftUnhandled)
{
    EditorWindow window;

    // '<' with shift is not treated as ',' even though modifiers are otherwise ignored.
    for (const auto& k : { test::typed ('q'), test::typed ('/'), test::typed (';'), test::key (juce::KeyPress::escapeKey),
                           test::key (juce::KeyPress::F1Key), test::typed ('<', juce::ModifierKeys::shiftModifier) })
    {
        juce::Component::unfocusAllComponents();
        EXPECT_FALSE (window.press (k)) << k.getTextDescription();
        // An unhandled key must also leave focus untouched.
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr) << k.getTextDescription();
    }
}

//==============================================================================
class LibraryWarning : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Removing the library folder's parent ensures the warning condition holds at the start of
        // each test.
        test::defaultLibraryFolder().getParentDirectory().deleteRecursively();
        // A box left from an earlier test would make the modal counts below meaningless.
        ASSERT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    }

    void TearDown() override
    {
        test::dismissModals();
        // The settings object persists across tests, so the roots changed in a test are put back
        // to their defaults.
        auto& settings = PluginSettings::getInstance();
        settings.setPresetRootFolder (PluginSettings::getDefaultPresetFolder());
        settings.setIRRootFolder (PluginSettings::getDefaultIRFolder());
        test::defaultLibraryFolder().getParentDirectory().deleteRecursively();
    }

    /** The warning comes once the window is built, never while: a host builds the window on
        its own thread while JUCE's message thread waits, so showing a box from the constructor
        would hang the host. */
    static void expectWarning()
    {
        // The warning is shown asynchronously, so the loop is pumped until an alert window exists.
        ASSERT_TRUE (test::pumpUntil ([] { return test::findAlertWindow() != nullptr; }, 2000));
        auto* alert = test::findAlertWindow();
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (alert->getName(), warningTitle);
        // JUCE's alert window describes itself to accessibility clients as "title. message".
        EXPECT_EQ (alert->getDescription(), warningTitle + ". " + expectedWarningText());
        EXPECT_TRUE (alert->isCurrentlyModal());
    }
};

TEST_F (LibraryWarning, ShownAtEveryOpeningWhileTheFolderIsMissing)
{
    CorvanelAudioProcessor processor;

    // Three openings from one processor must each warn; showing the warning once does not suppress
    // it later.
    for (int opening = 0; opening < 3; ++opening)
    {
        SCOPED_TRACE (opening);
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0)
            << "a box was shown while the window was being built";
        {
            // The window is scoped so it leaves the desktop before the editor is destroyed.
            test::DesktopWindow shown (*editor);
            expectWarning();
            test::dismissModals();
        }
        editor.reset();
        // After dismissal and with the editor gone, no alert window may remain.
        EXPECT_EQ (test::findAlertWindow(), nullptr);
    }
}

// Until a Linux host has attached the window, JUCE's message thread is the wrapper's own, and a
// box made then is never painted: the box waits for the window to be on screen.
TEST_F (LibraryWarning, WaitsUntilTheWindowIsOnScreen)
{
    CorvanelAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    // The editor exists but is not on screen, so even after pumping no box may appear.
    test::pump (300);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

    test::DesktopWindow shown (*editor);
    expectWarning();
}

TEST_F (LibraryWarning, ShownWhenAFileStandsInPlaceOfTheFolder)
{
    test::defaultLibraryFolder().getParentDirectory().createDirectory();
    // A plain file now occupies the folder's path. The check must treat it as missing, not as
    // present.
    ASSERT_TRUE (test::defaultLibraryFolder().replaceWithText ("not a folder"));

    // Library::leftAsItIs is passed so the file set up above stays in place.
    EditorWindow window (EditorWindow::Library::leftAsItIs);
    expectWarning();
}

TEST_F (LibraryWarning, FollowsTheDefaultFolderNotTheConfiguredRoots)
{
    TemporaryFolder elsewhere;
    auto& settings = PluginSettings::getInstance();

    // Roots that exist elsewhere do not stand in for the missing default folder.
    (elsewhere / "Presets").createDirectory();
    (elsewhere / "IRs").createDirectory();
    settings.setPresetRootFolder (elsewhere / "Presets");
    settings.setIRRootFolder (elsewhere / "IRs");
    {
        EditorWindow window (EditorWindow::Library::leftAsItIs);
        expectWarning();
    }
    // The warning from the first window is dismissed before the second part begins.
    test::dismissModals();

    // Missing configured roots raise no warning while the default folder exists.
    settings.setPresetRootFolder (elsewhere / "missing/Presets");
    settings.setIRRootFolder (elsewhere / "missing/IRs");
    // The default folder now exists while the configured roots point nowhere.
    test::defaultLibraryFolder().createDirectory();
    {
        EditorWindow window (EditorWindow::Library::leftAsItIs);
        test::pump (50);
        // After pumping, still no modal: only the default folder decides.
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    }
}

TEST_F (LibraryWarning, NotShownWhenTheWindowClosesBeforeItComes)
{
    CorvanelAudioProcessor processor;

    for (int opening = 0; opening < 3; ++opening)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        // Each editor is destroyed before it ever reaches the screen, so no pending warning may
        // appear afterwards.
        editor.reset();
        test::pump (100);
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    }

    // The next window that stays open still warns.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    test::DesktopWindow shown (*editor);
    expectWarning();
}

TEST_F (LibraryWarning, ClosingTheWindowUnderTheOpenWarningLeavesTheBoxUsable)
{
    CorvanelAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    // The window is held in a unique_ptr so it can be destroyed while the alert is still open.
    auto shown = std::make_unique<test::DesktopWindow> (*editor);
    ASSERT_TRUE (test::pumpUntil ([] { return test::findAlertWindow() != nullptr; }, 2000));

    // The window is removed from the desktop before the editor it shows is destroyed.
    shown.reset();
    editor.reset();
    test::pump (50);

    auto* alert = test::findAlertWindow();
    ASSERT_NE (alert, nullptr);
    // Repainting and pumping after the editor is gone checks that the box still paints and
    // dismisses without its window.
    alert->repaint();
    test::pump (50);
    test::dismissModals();
    EXPECT_EQ (test::findAlertWindow(), nullptr);
}
