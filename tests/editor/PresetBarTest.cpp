// The preset bar driven as a user drives it, in a real window: key presses and clicks go
// through the window's peer, message boxes are found through JUCE's modal component manager,
// and the library is a small one built in the test's documents folder.
#include "core/PluginProcessor.h"
#include "core/state/ParameterIDs.h"
#include "core/state/PluginSettings.h"
#include "editor/GlobalControls.h"
#include "editor/PluginSettingsPage.h"
#include "editor/PresetBar.h"
#include "editor/support/EditorHarness.h"
#include "support/AudioFiles.h"
#include "support/JucePrinters.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
//==============================================================================
// Window plumbing: every input goes through the window's peer, then the loop runs a little.

using test::pump;

// Passes straight to test::pumpUntil and returns whether the condition came true in time. Some
// callers assert on that result; others ignore it and let a later check decide.
bool waitUntil (const std::function<bool()>& done, int timeoutMs = 3000)
{
    return test::pumpUntil (done, timeoutMs);
}

// The pump after the click lets the work the click started run before the caller looks at the bar.
// Where that turn must not run yet, as in the late-save test, test::click is called directly
// instead.
void click (juce::Component& c)
{
    test::click (c);
    pump (20);
}

// Each key press gets its own short turn of the loop, so typed characters reach the focused editor
// one at a time and in order.
void press (juce::Component& window, const juce::KeyPress& key)
{
    test::press (window, key);
    pump (10);
}

// One press per character, so a 300-character name costs 300 presses, each with its own pump. An
// empty string presses nothing and leaves the field as it was.
void type (juce::Component& window, const juce::String& text)
{
    for (auto c : text)
        press (window, test::typed (c));
}

// Depth-first search in child order: each child is tested before its own descendants and before
// its later siblings, so the first match in that order wins. The root itself is never tested, and
// nullptr comes back when nothing matches.
template <typename Type>
Type* find (juce::Component& root, std::function<bool (Type&)> matches)
{
    for (auto* child : root.getChildren())
    {
        if (auto* typed = dynamic_cast<Type*> (child); typed != nullptr && matches (*typed))
            return typed;

        if (auto* found = find<Type> (*child, matches))
            return found;
    }

    return nullptr;
}

// Matches on the visible button text, not the title or description. When nothing matches, the
// EXPECT records a non-fatal failure that names the text looked for.
juce::Button& button (juce::Component& root, const juce::String& text)
{
    auto* b = find<juce::Button> (root, [&] (juce::Button& x) { return x.getButtonText() == text; });
    EXPECT_NE (b, nullptr) << text;
    return *b;
}

// Matches on the combo box's title, which stays fixed while the shown text changes with the
// selection.
juce::ComboBox& comboBox (juce::Component& root, const juce::String& title)
{
    auto* b = find<juce::ComboBox> (root, [&] (juce::ComboBox& x) { return x.getTitle() == title; });
    EXPECT_NE (b, nullptr) << title;
    return *b;
}

// Collects item texts by index in the order the box lists them. Item ids are not read.
juce::StringArray itemsOf (const juce::ComboBox& box)
{
    juce::StringArray items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (box.getItemText (i));
    return items;
}

// Used where the test must not depend on the order of items; duplicate texts collapse into one.
std::set<juce::String> asSet (const juce::StringArray& items)
{
    return { items.begin(), items.end() };
}

juce::AlertWindow* modalBox()
{
    return test::findAlertWindow();
}

// Counts every component the modal manager knows about, not only alert windows, so a modal dialog
// counts as well as a message box.
int numModalBoxes()
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents();
}

/** Title and message of the message box on top, which is then dismissed ("" when none shows).
    A box that is expected may be late on a loaded machine (saving flushes to disk first); one
    that may not come at all is given a short while. */
std::pair<juce::String, juce::String> takeMessageBox (bool boxExpected = true)
{
    // The wait's result is ignored; the lookup below decides whether a box is there. A box that
    // does not arrive in time yields an empty pair.
    waitUntil ([] { return modalBox() != nullptr; }, boxExpected ? 5000 : 500);

    if (auto* box = modalBox())
    {
        // The box describes itself as its title, ". " and its message.
        const auto title = box->getName();
        // Worked example: a description of "Saved. Preset saved to User/Init" with the title
        // "Saved" gives the message "Preset saved to User/Init". If the prefix is not found, the
        // message comes out empty.
        std::pair<juce::String, juce::String> shown { title, box->getDescription().fromFirstOccurrenceOf (title + ". ", false, false) };
        // The SafePointer turns null once the box is deleted. Waiting for that keeps the next
        // modalBox() call from finding this same box again.
        juce::Component::SafePointer<juce::Component> gone (box);
        box->exitModalState (0);
        waitUntil ([&] { return gone == nullptr; });
        return shown;
    }

    // An empty title and message, which is what the cases compare against when no warning is
    // expected.
    return {};
}

//==============================================================================
// The library

void writePreset (CorvanelAudioProcessor& processor, const juce::File& file, float dryWet)
{
    // The tree is a copy of this processor's current state, so a written preset differs from the
    // default only in dryWet. If no child has the dryWet id, the lookup gives an invalid tree and
    // the property is not set.
    auto tree = processor.apvts.copyState();
    tree.getChildWithProperty ("id", ParamIDs::dryWet).setProperty ("value", dryWet, nullptr);
    // Creates the category folders a preset needs, such as Factory/Bass for Deep.cvn.
    file.getParentDirectory().createDirectory();
    juce::FileOutputStream out (file);
    // JUCE's FileOutputStream opens an existing file at its end. Rewinding and truncating makes a
    // rewrite leave exactly the new tree, which the replace test relies on when it rewrites
    // Lead.cvn before each case.
    out.setPosition (0);
    out.truncate();
    tree.writeToStream (out);
}

float dryWetOf (CorvanelAudioProcessor& processor)
{
    // The raw value in the parameter's own range, read atomically. This is how a load shows up in
    // the checks.
    return processor.apvts.getRawParameterValue (ParamIDs::dryWet)->load();
}

// Each test gets a fresh library and a fresh processor held in `spare`. openWindow hands that
// processor to a window, and `processor` keeps pointing at it either way. Tests that change the
// preset root call newProcessor afterwards, so the window they open uses a processor made after
// the change.
class PresetBarTest : public ::testing::Test
{
protected:
    PresetBarTest()
    {
        // Clearing both custom roots makes the default folders the library, and any library left
        // behind by an earlier run is removed first.
        auto& settings = PluginSettings::getInstance();
        settings.setPresetRootFolder ({});
        settings.setIRRootFolder ({});
        library.deleteRecursively();

        newProcessor();
        // Read before any preset is written, so "opening loads nothing" can be checked against the
        // untouched default.
        defaultDryWet = dryWetOf (*processor);

        // Library built here: Factory has Bass (Deep 0.1, Round 0.2), Empty (no presets) and Keys
        // (Bright 0.3); User has Init (empty) and Mine (Lead 0.4). The IR Factory and User folders
        // exist but are empty.
        writePreset (*processor, presets.getChildFile ("Factory/Bass/Deep.cvn"), 0.1f);
        writePreset (*processor, presets.getChildFile ("Factory/Bass/Round.cvn"), 0.2f);
        writePreset (*processor, presets.getChildFile ("Factory/Keys/Bright.cvn"), 0.3f);
        presets.getChildFile ("Factory/Empty").createDirectory();
        presets.getChildFile ("User/Init").createDirectory();
        writePreset (*processor, presets.getChildFile ("User/Mine/Lead.cvn"), 0.4f);
        irs.getChildFile ("Factory").createDirectory();
        irs.getChildFile ("User").createDirectory();
    }

    // Order matters: closing the window first takes the bar's dialogs with it. Any box still open
    // after that is reported and dismissed, and window and processor are released before the files
    // are deleted. The preset root is reset because several tests point it elsewhere.
    ~PresetBarTest() override
    {
        closeWindow();
        // Each message box still open at teardown is a failure that names its title, and taking it
        // also closes it.
        while (numModalBoxes() > 0)
            ADD_FAILURE() << "left open: " << takeMessageBox().first;
        window.reset();
        spare.reset();
        library.deleteRecursively();
        PluginSettings::getInstance().setPresetRootFolder ({});
    }

    /** Opens the window and waits for the cascade of boxes to settle. */
    void openWindow()
    {
        // The window takes ownership of the spare processor, which leaves `spare` empty.
        window = std::make_unique<test::EditorWindow> (std::move (spare));
        pump (200);
        settle();
    }

    /** Closes the window as the host does; the processor stays. */
    void closeWindow()
    {
        // closeEditor closes the window as a host would but keeps the window object, so tests can
        // still check state afterwards. The object is released later by a test or by the
        // destructor.
        if (window != nullptr)
            window->closeEditor();
        pump (50);
    }

    /** A processor made after the settings changed, for the next window. */
    void newProcessor()
    {
        // Replacing `spare` destroys any processor that no window has taken yet.
        spare = std::make_unique<CorvanelAudioProcessor>();
        processor = spare.get();
    }

    /** Lets the asynchronous box refills run. */
    void settle() { pump (100); }

    // Dereferences the search result directly, so it is only used while a window with a bar is
    // open.
    PresetBar& bar() { return *test::findChild<PresetBar> (window->editor()); }
    juce::ComboBox& banks() { return comboBox (bar(), "Preset Bank"); }
    juce::ComboBox& categories() { return comboBox (bar(), "Preset Category"); }
    juce::ComboBox& presetList() { return comboBox (bar(), "Preset List"); }

    // Keys go through the editor's peer to whichever box holds the focus. From a box with nothing
    // selected, the first press selects its first item; every further press moves one item down.
    void choose (juce::ComboBox& box, int steps = 1)
    {
        box.grabKeyboardFocus();
        for (int i = 0; i < steps; ++i)
            press (window->editor(), test::key (juce::KeyPress::downKey));
        settle();
    }

    /** Opens the save dialog with the "Save..." button. */
    juce::AlertWindow& openSaveDialog()
    {
        click (button (bar(), "Save..."));
        EXPECT_TRUE (waitUntil ([] { return modalBox() != nullptr; }));
        auto* dialog = modalBox();
        // The box found must be the one the bar reports as its save dialog, so a leftover message
        // box is not mistaken for the dialog.
        EXPECT_EQ (dialog, bar().getSaveDialog());
        return *dialog;
    }

    /** Replaces the name in the dialog by typing, as a user does. */
    void typeName (juce::AlertWindow& dialog, const juce::String& name)
    {
        auto* editor = dialog.getTextEditor ("name");
        ASSERT_NE (editor, nullptr);
        click (*editor);
        // Ctrl+A selects the whole default text ("New Preset") and Delete removes it before the
        // new name is typed. An empty name therefore leaves the field empty.
        press (dialog, test::typed ('a', juce::ModifierKeys::ctrlModifier)); // select all
        press (dialog, test::key (juce::KeyPress::deleteKey));
        type (dialog, name);
        EXPECT_EQ (editor->getText(), name);
    }

    void pressDialogButton (juce::AlertWindow& dialog, const juce::String& text)
    {
        click (button (dialog, text));
        // Returns once the bar no longer holds a save dialog. The result is ignored, and a
        // following message box is read with takeMessageBox.
        waitUntil ([this] { return bar().getSaveDialog() == nullptr; });
    }

    // Lists every file below User as a path relative to it, for example "Mine/Lead.cvn". The list
    // is sorted case-sensitively so it can be compared as a whole.
    juce::StringArray userFiles() const
    {
        juce::StringArray paths;
        for (const auto& f : presets.getChildFile ("User").findChildFiles (juce::File::findFiles, true, "*"))
            paths.add (f.getRelativePathFrom (presets.getChildFile ("User")));
        paths.sort (false);
        return paths;
    }

    // The parent of the default preset folder, so deleting it removes the whole test library of
    // presets.
    const juce::File library = PluginSettings::getDefaultPresetFolder().getParentDirectory();
    const juce::File presets = PluginSettings::getDefaultPresetFolder();
    const juce::File irs = PluginSettings::getDefaultIRFolder();
    CorvanelAudioProcessor* processor = nullptr; // in `spare` until the window takes it
    std::unique_ptr<CorvanelAudioProcessor> spare;
    std::unique_ptr<test::EditorWindow> window;
    float defaultDryWet = 0.0f;
};
} // namespace

//==============================================================================
TEST_F (PresetBarTest, OpensOnTheFirstFactoryCategoryAndTheBoxesCascade)
{
    openWindow();

    EXPECT_EQ (banks().getText(), "Factory");
    EXPECT_EQ (itemsOf (banks()), juce::StringArray ("Factory", "User"));
    EXPECT_EQ (itemsOf (categories()), juce::StringArray ("Bass", "Empty", "Keys"));
    EXPECT_EQ (categories().getText(), "Bass");
    EXPECT_EQ (asSet (itemsOf (presetList())), (std::set<juce::String> { "Deep", "Round" }));
    // Id 0 means nothing is selected: the box shows its prompt and no preset has been applied.
    EXPECT_EQ (presetList().getSelectedId(), 0);
    EXPECT_EQ (dryWetOf (*processor), defaultDryWet) << "opening loads nothing";

    // Choosing a preset loads it and remembers the bank it came from.
    choose (presetList());
    const auto chosen = presetList().getText();
    EXPECT_FLOAT_EQ (dryWetOf (*processor), chosen == "Deep" ? 0.1f : 0.2f) << chosen;
    EXPECT_EQ (processor->presetManager.currentBank, "Factory");

    // A category without presets leaves the preset box empty with its prompt.
    choose (categories());
    EXPECT_EQ (categories().getText(), "Empty");
    EXPECT_EQ (presetList().getNumItems(), 0);
    EXPECT_EQ (presetList().getText(), "");

    // Empty to Keys, whose one preset is Bright.
    choose (categories());
    EXPECT_EQ (itemsOf (presetList()), juce::StringArray ("Bright"));
    choose (presetList());
    EXPECT_FLOAT_EQ (dryWetOf (*processor), 0.3f);

    // Another bank lists its own categories, the first one selected.
    choose (banks());
    EXPECT_EQ (banks().getText(), "User");
    EXPECT_EQ (itemsOf (categories()), juce::StringArray ("Init", "Mine"));
    EXPECT_EQ (categories().getText(), "Init");
    EXPECT_EQ (presetList().getNumItems(), 0);
    // Init to Mine, then its one preset, Lead.
    choose (categories());
    choose (presetList());
    EXPECT_EQ (presetList().getText(), "Lead");
    EXPECT_FLOAT_EQ (dryWetOf (*processor), 0.4f);
    EXPECT_EQ (processor->presetManager.currentBank, "User");

    // Saving rescans: the boxes return to the first Factory category.
    auto& dialog = openSaveDialog();
    typeName (dialog, "Fresh");
    pressDialogButton (dialog, "Save");
    EXPECT_EQ (takeMessageBox().first, "Saved");
    settle();
    EXPECT_EQ (banks().getText(), "Factory");
    EXPECT_EQ (categories().getText(), "Bass");
    EXPECT_EQ (presetList().getSelectedId(), 0);
    // Two presets: Deep and Round from Factory/Bass.
    EXPECT_EQ (presetList().getNumItems(), 2);
}

TEST_F (PresetBarTest, LoadFromFileShowsLoadedOnlyWhenAPresetLoaded)
{
    TemporaryFolder elsewhere;
    const auto wrongType = elsewhere / "Wrong Type.cvn";
    // The output stream is a temporary destroyed at the end of this statement, which flushes and
    // closes the file before it is read.
    juce::ValueTree ("Something").writeToStream (*wrongType.createOutputStream());
    const auto garbage = elsewhere / "Garbage.cvn";
    garbage.replaceWithText ("not a preset at all");
    const auto truncated = elsewhere / "Truncated.cvn";
    {
        juce::MemoryBlock whole;
        presets.getChildFile ("Factory/Keys/Bright.cvn").loadFileAsData (whole);
        // Half the bytes of a real preset, so the file starts like a preset but cannot be parsed
        // whole.
        truncated.replaceWithData (whole.getData(), whole.getSize() / 2);
    }

    struct Case
    {
        const char* what;
        juce::File file;
        float dryWet;        // after the load
        juce::String shown;  // in the preset box
        juce::String warning; // title of the message box, "" for none
    };

    const auto good = presets.getChildFile ("User/Mine/Lead.cvn");
    // Order matters: the first case loads Lead, and each case after it is a load that fails or is
    // abandoned, so Lead's 0.4 and "Loaded: Lead" must remain. juce::File() stands for a cancelled
    // chooser.
    const Case cases[] = {
        { "a preset", good, 0.4f, "Loaded: Lead", "" },
        { "a tree of another type", wrongType, 0.4f, "Loaded: Lead", "Not a Corvanel Preset" },
        { "bytes that are no tree", garbage, 0.4f, "Loaded: Lead", "Not a Corvanel Preset" },
        { "a truncated preset", truncated, 0.4f, "Loaded: Lead", "Not a Corvanel Preset" },
        { "a file that is gone", elsewhere / "Gone.cvn", 0.4f, "Loaded: Lead", "" },
        { "a folder", presets, 0.4f, "Loaded: Lead", "" },
        { "nothing (cancelled)", juce::File(), 0.4f, "Loaded: Lead", "" },
    };

    openWindow();
    // Set by hand so the final check can show that loading from a file leaves the bank alone.
    processor->presetManager.currentBank = "Factory";

    int launches = 0, answers = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Replaces the real chooser: each launch is counted, and the case's file (captured by
        // value) is handed back on a later turn of the loop, with the answer counted after the
        // handler returns.
        bar().launchFileChooser = [&] (juce::FileChooser&, std::function<void (const juce::File&)> onResult)
        {
            ++launches;
            juce::MessageManager::callAsync ([onResult, file = c.file, &answers] { onResult (file); ++answers; });
        };

        // The chooser answers asynchronously; a loaded machine may take a while to get there.
        click (button (bar(), "Load..."));
        // Equal counts mean the posted answer for this click has run.
        ASSERT_TRUE (waitUntil ([&] { return answers == launches; }));
        settle();

        EXPECT_FLOAT_EQ (dryWetOf (*processor), c.dryWet);
        EXPECT_EQ (presetList().getText(), c.shown);
        // A box is waited for at length only when a warning is expected. The gone file, the folder
        // and the cancel expect no box at all.
        const auto [title, message] = takeMessageBox (c.warning.isNotEmpty());
        EXPECT_EQ (title, c.warning);
        if (c.warning.isNotEmpty())
        {
            EXPECT_EQ (message, "The file \"" + c.file.getFileName() + "\" is not a Corvanel preset. Nothing was loaded.");
        }
    }

    // Seven cases, one chooser launch per click.
    EXPECT_EQ (launches, (int) std::size (cases));
    EXPECT_EQ (processor->presetManager.currentBank, "Factory") << "loading a file keeps the bank";
}

TEST_F (PresetBarTest, SavedNamesRefusedNamesAndReplacedCharacters)
{
    const juce::String invalidStart = "Preset name cannot start with special characters (/\\.?'\"*<>|:).";

    struct Case
    {
        juce::String typed;
        juce::String file;  // written under User/Init, "" for none
        juce::String title; // of the message box that follows
        juce::String message;
    };

    // '/', ':' and '\\' inside a name become '-', as in "a/b:c" giving "a-b-c.cvn", and a trailing
    // dot is kept ("x." gives "x..cvn"). A name starting with a listed character is refused, all
    // spaces count as empty, and "~x" passes these checks but is reported as not saved.
    const Case cases[] = {
        { "My Preset", "My Preset.cvn", "Saved", "Preset saved to User/Init" },
        { "a/b:c", "a-b-c.cvn", "Saved", "Preset saved to User/Init" },
        { "back\\slash", "back-slash.cvn", "Saved", "Preset saved to User/Init" },
        { "x.", "x..cvn", "Saved", "Preset saved to User/Init" },
        { ".hidden", "", "Invalid Name", invalidStart },
        { "?x", "", "Invalid Name", invalidStart },
        { "..", "", "Invalid Name", invalidStart },
        { "/etc", "", "Invalid Name", invalidStart },
        { ":x", "", "Invalid Name", invalidStart },
        { "\"q", "", "Invalid Name", invalidStart },
        { "", "", "Invalid Name", "Preset name cannot be empty." },
        { "   ", "", "Invalid Name", "Preset name cannot be empty." },
        { "~x", "", "Preset Not Saved", "The preset \"~x\" could not be saved to User/Init." },
    };

    openWindow();

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("name \"" + c.typed + "\"");
        // Files before this save. The expected list adds the new file under Init, the category the
        // dialog starts on and the one named in the "Saved" message.
        const auto before = userFiles();

        auto& dialog = openSaveDialog();
        EXPECT_EQ (dialog.getName(), "Save Preset");
        // The dialog offers "New Preset" each time, even right after a save under another name.
        EXPECT_EQ (dialog.getTextEditorContents ("name"), "New Preset");
        typeName (dialog, c.typed);
        pressDialogButton (dialog, "Save");

        const auto [title, message] = takeMessageBox();
        EXPECT_EQ (title, c.title);
        EXPECT_EQ (message, c.message);

        auto expected = before;
        if (c.file.isNotEmpty())
            expected.addIfNotAlreadyThere ("Init/" + c.file);
        expected.sort (false);
        EXPECT_EQ (userFiles(), expected);
    }
}

TEST_F (PresetBarTest, SaveDialogCategoryIRToggleAndCancel)
{
    // Written beside the library folder, outside the IR folders, so a copy into the User IR folder
    // can be told apart from the original.
    const auto ir = library.getSiblingFile ("Room.wav");
    ASSERT_TRUE (test::writeWav (ir, test::singlePeak (64)));

    openWindow();

    {
        SCOPED_TRACE ("no impulse response: no toggle");
        auto& dialog = openSaveDialog();
        // With no impulse response loaded, the dialog has no custom components, so there is no IR
        // toggle.
        EXPECT_EQ (dialog.getNumCustomComponents(), 0);
        auto* category = dialog.getComboBoxComponent ("category");
        ASSERT_NE (category, nullptr);
        EXPECT_EQ (asSet (itemsOf (*category)), (std::set<juce::String> { "Init", "Mine" }));
        EXPECT_EQ (category->getSelectedItemIndex(), 0);
        pressDialogButton (dialog, "Cancel");
        // Cancelling shows no message box, so only a short wait is spent looking for one.
        EXPECT_EQ (takeMessageBox (false).first, "");
        EXPECT_EQ (userFiles(), juce::StringArray ("Mine/Lead.cvn"));
    }

    // Boxes left where the user put them by a cancelled dialog.
    choose (categories());
    // With an IR file set, the dialog offers the toggle as its one custom component.
    processor->setIRFile (ir);

    {
        SCOPED_TRACE ("cancel with the toggle offered");
        auto& dialog = openSaveDialog();
        ASSERT_EQ (dialog.getNumCustomComponents(), 1);
        pressDialogButton (dialog, "Cancel");
        EXPECT_EQ (categories().getText(), "Empty");
        EXPECT_EQ (userFiles(), juce::StringArray ("Mine/Lead.cvn"));
        EXPECT_FALSE (irs.getChildFile ("User/Room.wav").exists());
    }

    {
        SCOPED_TRACE ("the second category, toggle switched off");
        auto& dialog = openSaveDialog();
        // The toggle starts on; one click switches it off for this save.
        auto* toggle = dynamic_cast<juce::ToggleButton*> (dialog.getCustomComponent (0));
        ASSERT_NE (toggle, nullptr);
        EXPECT_EQ (toggle->getButtonText(), "Save IR to User Library");
        EXPECT_TRUE (toggle->getToggleState());
        click (*toggle);
        EXPECT_FALSE (toggle->getToggleState());

        auto* category = dialog.getComboBoxComponent ("category");
        // The second item is read rather than named, because the earlier check compared the items
        // as a set and does not fix their order.
        const auto second = category->getItemText (1);
        category->grabKeyboardFocus();
        press (dialog, test::key (juce::KeyPress::downKey));
        EXPECT_EQ (category->getText(), second);

        typeName (dialog, "NoIR");
        pressDialogButton (dialog, "Save");
        EXPECT_EQ (takeMessageBox().second, "Preset saved to User/" + second);
        EXPECT_TRUE (presets.getChildFile ("User/" + second + "/NoIR.cvn").existsAsFile());
        // With the toggle off, the IR stays where it was and no copy is made.
        EXPECT_FALSE (irs.getChildFile ("User/Room.wav").exists());
    }

    {
        SCOPED_TRACE ("toggle left on");
        auto& dialog = openSaveDialog();
        typeName (dialog, "WithIR");
        pressDialogButton (dialog, "Save");
        EXPECT_EQ (takeMessageBox().first, "Saved");
        // With the toggle on, the IR is copied under its own file name into the User IR folder.
        // The preset lands in whichever category the dialog starts on, so either one is accepted.
        EXPECT_TRUE (irs.getChildFile ("User/Room.wav").existsAsFile());
        EXPECT_EQ (processor->presetManager.getPresetNames ("User", "Init").contains ("WithIR")
                       || processor->presetManager.getPresetNames ("User", "Mine").contains ("WithIR"),
                   true);
    }
}

TEST_F (PresetBarTest, WithoutUserCategoriesTheDialogOffersGeneral)
{
    // Without the User folder there are no user categories, so the dialog falls back to "General"
    // and saving creates that folder.
    presets.getChildFile ("User").deleteRecursively();
    openWindow();

    auto& dialog = openSaveDialog();
    EXPECT_EQ (itemsOf (*dialog.getComboBoxComponent ("category")), juce::StringArray ("General"));
    typeName (dialog, "First");
    pressDialogButton (dialog, "Save");
    EXPECT_EQ (takeMessageBox().second, "Preset saved to User/General");
    EXPECT_TRUE (presets.getChildFile ("User/General/First.cvn").existsAsFile());
}

TEST_F (PresetBarTest, APresetThatCannotBeWrittenIsReportedAsNotSaved)
{
    openWindow();
    // A folder named like the preset file stands where the file would be written.
    presets.getChildFile ("User/Init/Blocked.cvn").createDirectory();

    {
        SCOPED_TRACE ("a folder in the way");
        auto& dialog = openSaveDialog();
        typeName (dialog, "Blocked");
        pressDialogButton (dialog, "Save");
        EXPECT_EQ (takeMessageBox(), std::make_pair (juce::String ("Preset Not Saved"),
                                                     juce::String ("The preset \"Blocked\" could not be saved to User/Init.")));
        EXPECT_TRUE (presets.getChildFile ("User/Init/Blocked.cvn").isDirectory());
    }

    {
        SCOPED_TRACE ("a full disk");
        auto& dialog = openSaveDialog();
        typeName (dialog, "Big");
        {
            // The limit is active only inside this block, so the save has to run during
            // pressDialogButton. The check below also expects no partial file to be left behind.
            ScopedFileSizeLimit limit (512);
            pressDialogButton (dialog, "Save");
        }
        EXPECT_EQ (takeMessageBox().first, "Preset Not Saved");
        EXPECT_FALSE (presets.getChildFile ("User/Init/Big.cvn").exists());
    }

    {
        SCOPED_TRACE ("a name the file system refuses");
        auto& dialog = openSaveDialog();
        // A 300-character name, which the test expects the file system to refuse.
        typeName (dialog, juce::String::repeatedString ("n", 300));
        pressDialogButton (dialog, "Save");
        EXPECT_EQ (takeMessageBox().first, "Preset Not Saved");
    }

    // None of the three failed saves left a file.
    EXPECT_EQ (userFiles(), juce::StringArray ("Mine/Lead.cvn"));
}

TEST_F (PresetBarTest, FolderMissingStateAndCreatePresetFolder)
{
    TemporaryFolder elsewhere;
    // Two levels below a temporary folder, neither of which exists yet.
    const auto root = elsewhere / "Not Yet/Presets";
    PluginSettings::getInstance().setPresetRootFolder (root);
    newProcessor();
    openWindow();

    auto& create = button (bar(), "Create Preset Folder");
    juce::Label* status = find<juce::Label> (bar(), [] (juce::Label& l) { return l.getText() == "Presets folder missing!"; });
    ASSERT_NE (status, nullptr);
    EXPECT_EQ (status->findColour (juce::Label::textColourId), juce::Colours::red);
    EXPECT_TRUE (create.isShowing());
    // Missing-folder layout: the status label spans x 65 to 215 and the create button 215 to 365.
    EXPECT_EQ (create.getBounds(), juce::Rectangle<int> (215, 5, 150, 30));
    EXPECT_EQ (status->getBounds(), juce::Rectangle<int> (65, 5, 150, 30));
    // The boxes are disabled and hidden, and Save is disabled, while Load stays enabled.
    for (auto* box : { &banks(), &categories(), &presetList() })
    {
        EXPECT_FALSE (box->isEnabled()) << box->getTitle();
        EXPECT_FALSE (box->isShowing()) << box->getTitle();
    }
    EXPECT_FALSE (button (bar(), "Save...").isEnabled());
    EXPECT_TRUE (button (bar(), "Load...").isEnabled());

    click (create);
    settle();

    // Creating the folder makes Factory and User/Init under the root, and a User folder under the
    // IR root.
    for (const auto* path : { "Factory", "User/Init" })
        EXPECT_TRUE (root.getChildFile (path).isDirectory()) << path;
    EXPECT_TRUE (processor->presetManager.getIRRoot().getChildFile ("User").isDirectory());
    // The label's text is emptied but the label stays, so the pointer found earlier is still
    // valid.
    EXPECT_EQ (status->getText(), "");
    EXPECT_FALSE (create.isShowing());
    // Library layout: banks 67 to 261, categories 265 to 459 and presets 463 to 658, widths 194,
    // 194 and 195 with gaps of 4; then Load 670 to 730 and Save 735 to 795.
    EXPECT_EQ (banks().getBounds(), juce::Rectangle<int> (67, 5, 194, 30));
    EXPECT_EQ (categories().getBounds(), juce::Rectangle<int> (265, 5, 194, 30));
    EXPECT_EQ (presetList().getBounds(), juce::Rectangle<int> (463, 5, 195, 30));
    EXPECT_EQ (button (bar(), "Load...").getBounds(), juce::Rectangle<int> (670, 5, 60, 30));
    EXPECT_EQ (button (bar(), "Save...").getBounds(), juce::Rectangle<int> (735, 5, 60, 30));
    for (auto* control : std::initializer_list<juce::Component*> { &banks(), &categories(), &presetList(),
                                                                   &button (bar(), "Save..."), &button (bar(), "Load...") })
        EXPECT_TRUE (control->isShowing() && control->isEnabled()) << control->getTitle();
    EXPECT_EQ (banks().getText(), "Factory");

    // The bar is usable at once: a save lands in the new library.
    choose (banks());
    EXPECT_EQ (categories().getText(), "Init");
    auto& dialog = openSaveDialog();
    typeName (dialog, "Made");
    pressDialogButton (dialog, "Save");
    EXPECT_EQ (takeMessageBox().first, "Saved");
    EXPECT_TRUE (root.getChildFile ("User/Init/Made.cvn").existsAsFile());
}

TEST_F (PresetBarTest, AControlWithoutAnAreaTakesNeitherFocusNorClicks)
{
    TemporaryFolder elsewhere;
    PluginSettings::getInstance().setPresetRootFolder (elsewhere / "Missing");
    newProcessor();
    openWindow();

    // Folder missing: the keyboard reaches the one button there is, never the hidden "Load...".
    auto& load = button (bar(), "Load...");
    // In the missing-folder state Load has empty bounds, so the traverser lists only the create
    // button and a request for focus on Load is refused.
    EXPECT_TRUE (load.getBounds().isEmpty());
    auto traverser = bar().createKeyboardFocusTraverser();
    const auto reachable = traverser->getAllComponents (&bar());
    EXPECT_EQ (reachable, std::vector<juce::Component*> { &button (bar(), "Create Preset Folder") });
    load.grabKeyboardFocus();
    EXPECT_FALSE (load.hasKeyboardFocus (false));

    // "." from outside the bar lands on a control the user can see.
    juce::Component::unfocusAllComponents();
    // Nothing is focused, so the '.' starts from outside the bar and must land on the one control
    // the user can see.
    press (window->editor(), test::typed ('.'));
    EXPECT_TRUE (button (bar(), "Create Preset Folder").hasKeyboardFocus (false));

    // Library state: the emptied status label no longer lies over the bank box.
    click (button (bar(), "Create Preset Folder"));
    settle();
    auto& bankBox = banks();
    // Both points must hit the bank box: its centre, and (70, 10), which lies inside the bank box
    // (x 67 to 261) and also inside the status label's old bounds (x 65 to 215).
    for (auto at : { bankBox.getBounds().getCentre(), juce::Point<int> (70, 10) })
    {
        auto* hit = bar().getComponentAt (at);
        EXPECT_TRUE (hit == &bankBox || bankBox.isParentOf (hit)) << at.toString();
    }

    click (bankBox);
    EXPECT_TRUE (bankBox.isPopupActive()) << "the click reached the bank box";
    pump (100);
    // The popup is closed and the loop run, so no menu is left open at teardown.
    juce::PopupMenu::dismissAllActiveMenus();
    pump (100);
}

TEST_F (PresetBarTest, ClosingTheWindowWithTheDialogOpenCancelsIt)
{
    const auto ir = library.getSiblingFile ("Hall.wav");
    ASSERT_TRUE (test::writeWav (ir, test::singlePeak (64)));
    // Set before the window opens, so the dialog has the toggle, a component the bar must free
    // when it goes.
    processor->setIRFile (ir);
    openWindow();

    auto& dialog = openSaveDialog();
    ASSERT_EQ (dialog.getNumCustomComponents(), 1) << "the toggle, which the bar must free";
    typeName (dialog, "Unsaved");

    closeWindow();
    pump (100);

    // After the close no modal component and no desktop window remain, no preset was written and
    // the IR was not copied.
    EXPECT_EQ (numModalBoxes(), 0) << "the dialog goes with the bar";
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0);
    EXPECT_EQ (userFiles(), juce::StringArray ("Mine/Lead.cvn"));
    EXPECT_FALSE (irs.getChildFile ("User/Hall.wav").exists());

    // A scan after the bar has gone reaches nobody.
    EXPECT_FALSE (processor->presetManager.onPresetsScanned);
    processor->presetManager.scanPresets();
}

TEST_F (PresetBarTest, ASaveAnsweredJustBeforeTheWindowClosesReachesNoBar)
{
    openWindow();
    auto& dialog = openSaveDialog();
    typeName (dialog, "Late");

    // The answer is in, its handler not yet run: the window closes in the same turn.
    test::click (button (dialog, "Save"));
    closeWindow();
    pump (100);

    EXPECT_EQ (numModalBoxes(), 0);
    EXPECT_EQ (userFiles(), juce::StringArray ("Mine/Lead.cvn")) << "nothing is written for a bar that is gone";
}

TEST_F (PresetBarTest, ScanCallbackIsDetachedOnlyByTheBarItLeadsTo)
{
    // Two bars on one processor, with no window. The newer one is constructed last, so its
    // callback is the one installed.
    auto older = std::make_unique<PresetBar> (*processor);
    auto newer = std::make_unique<PresetBar> (*processor);
    pump (100);

    // Destroying the older bar must not clear the callback that the newer bar installed.
    older.reset();
    ASSERT_TRUE (processor->presetManager.onPresetsScanned) << "the newer bar's callback stays";

    // The callback still reaches the newer bar: a rescan refills its boxes.
    auto& newerBanks = comboBox (*newer, "Preset Bank");
    // Clearing the bank box without notification makes a refill visible. The check follows with no
    // pump, so the refill is expected to happen inside scanPresets.
    newerBanks.clear (juce::dontSendNotification);
    processor->presetManager.scanPresets();
    EXPECT_EQ (newerBanks.getText(), "Factory");

    // The bar whose callback is installed clears it when it is destroyed.
    newer.reset();
    EXPECT_FALSE (processor->presetManager.onPresetsScanned);

    // A callback set by someone else survives a bar that was replaced.
    int calls = 0;
    auto bar = std::make_unique<PresetBar> (*processor);
    // A callback installed after the bar was made belongs to other code; the bar's destruction
    // leaves it, and one scan calls it once.
    processor->presetManager.onPresetsScanned = [&calls] { ++calls; };
    bar.reset();
    processor->presetManager.scanPresets();
    EXPECT_EQ (calls, 1);
    pump (50);
}

TEST_F (PresetBarTest, LayoutPaintAndAccessibility)
{
    openWindow();

    // The "Presets" label spans x 5 to 65, just before the bank box at 67.
    EXPECT_EQ (find<juce::Label> (bar(), [] (juce::Label& l) { return l.getText() == "Presets"; })->getBounds(),
               juce::Rectangle<int> (5, 5, 60, 30));
    EXPECT_EQ (banks().getBounds(), juce::Rectangle<int> (67, 5, 194, 30));
    EXPECT_EQ (categories().getBounds(), juce::Rectangle<int> (265, 5, 194, 30));
    EXPECT_EQ (presetList().getBounds(), juce::Rectangle<int> (463, 5, 195, 30));
    EXPECT_EQ (button (bar(), "Load...").getBounds(), juce::Rectangle<int> (670, 5, 60, 30));
    EXPECT_EQ (button (bar(), "Save...").getBounds(), juce::Rectangle<int> (735, 5, 60, 30));
    EXPECT_FALSE (button (bar(), "Create Preset Folder").isVisible());

    // Cut to what is left, never negative.
    for (int width : { 0, 8, 70, 200 })
    {
        bar().setSize (width, 40);
        for (auto* child : bar().getChildren())
        {
            EXPECT_GE (child->getWidth(), 0) << width;
            if (child->getBounds().isEmpty())
            {
                EXPECT_FALSE (child->isVisible() && child->getWantsKeyboardFocus()) << width;
            }
        }
    }
    // Has the editor lay the bar out again, undoing the manual sizes set above before the snapshot
    // is taken.
    window->editor().resized();

    // The far corners (0, 0) and (799, 39) are white, and (2, 20) inside the edge has alpha 128
    // and no red.
    const auto image = bar().createComponentSnapshot (bar().getLocalBounds(), false);
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (799, 39), juce::Colours::white);
    const auto inside = image.getPixelAt (2, 20);
    EXPECT_EQ (inside.getAlpha(), 128);
    EXPECT_EQ (inside.getRed(), 0);

    // The bar has its own handler type, titled "Preset Bar", with the group role.
    auto* handler = bar().getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_NE (dynamic_cast<PresetBarAccessibilityHandler*> (handler), nullptr);
    EXPECT_EQ (handler->getTitle(), "Preset Bar");
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::group);

    const std::pair<juce::Component*, juce::String> descriptions[] = {
        { &banks(), "Select preset bank: Factory or User" },
        { &categories(), "Select preset category within the chosen bank" },
        { &presetList(), "Select a preset to load from the current bank and category" },
        { &button (bar(), "Load..."), "Load a preset file from disk" },
        { &button (bar(), "Save..."), "Save current settings as a new preset" },
        { &button (bar(), "Create Preset Folder"), "Create the missing preset folder structure on disk" },
    };
    // Each control carries a description and no help text, and the Load button has no title.
    for (const auto& [control, description] : descriptions)
    {
        EXPECT_EQ (control->getDescription(), description);
        EXPECT_EQ (control->getHelpText(), "") << "no tooltips";
    }
    EXPECT_EQ (button (bar(), "Load...").getTitle(), "");

    // The texts each box shows while nothing is selected.
    EXPECT_EQ (banks().getTextWhenNothingSelected(), "Bank");
    EXPECT_EQ (categories().getTextWhenNothingSelected(), "Category");
    EXPECT_EQ (presetList().getTextWhenNothingSelected(), "Select Preset...");
}

// From the keyboard alone: "." onto "Create Preset Folder", Return, ".". The button hides once
// the folder is there; the focus stays in the bar, on the bank box, and "." moves on from it.
TEST_F (PresetBarTest, CreatePresetFolderFromTheKeyboardKeepsTheFocusInTheBar)
{
    TemporaryFolder elsewhere;
    PluginSettings::getInstance().setPresetRootFolder (elsewhere / "Not Yet/Presets");
    newProcessor();
    openWindow();

    // Nothing is focused, so the first '.' enters the bar from outside.
    juce::Component::unfocusAllComponents();
    press (window->editor(), test::typed ('.'));
    auto& create = button (bar(), "Create Preset Folder");
    ASSERT_TRUE (create.hasKeyboardFocus (false));

    // Return activates the focused create button. The wait ends when the button hides, that is,
    // once the folder exists.
    press (window->editor(), test::key (juce::KeyPress::returnKey));
    ASSERT_TRUE (waitUntil ([&] { return ! create.isVisible(); }));
    settle();

    // hasKeyboardFocus (true) also accepts a child of the bank box. On failure the message names
    // the focused component, or "nothing".
    EXPECT_TRUE (banks().hasKeyboardFocus (true)) << "focused: "
        << (juce::Component::getCurrentlyFocusedComponent() != nullptr ? juce::Component::getCurrentlyFocusedComponent()->getDescription() : "nothing");

    // From the bank box, '.' leaves the bar for the GlobalControls panel.
    press (window->editor(), test::typed ('.'));
    auto* global = test::findChild<GlobalControls> (window->editor());
    ASSERT_NE (global, nullptr);
    EXPECT_TRUE (global->hasKeyboardFocus (true)) << "\".\" moves on to the next panel";
}

// The settings page points the preset root at a folder that is there: the bar leaves its
// folder-missing state as soon as the presets are scanned, whichever button did it.
TEST_F (PresetBarTest, AValidRootFromTheSettingsPageEndsTheFolderMissingState)
{
    struct Case
    {
        const char* what;
        juce::String buttonDescription;
        bool makeMissingFolderFirst; // as a user might in a file manager, with the window open
    };

    // Settings-page buttons are found by their description. Only the second case creates the
    // missing folder before pressing its button.
    const Case cases[] = {
        { "Browse to a library", "Browse for a custom preset folder location", false },
        { "Use Factory Default after the folder appeared", "Revert to the factory default preset", true },
        { "Reset to Defaults", "Reset preset and IR folder paths to their default locations", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case gets its own temporary folder, processor and window, so no case sees state
        // left by another.
        TemporaryFolder elsewhere;
        const auto missing = elsewhere / "Not Yet/Presets";
        PluginSettings::getInstance().setPresetRootFolder (missing);
        newProcessor();
        openWindow();
        ASSERT_TRUE (button (bar(), "Create Preset Folder").isShowing());

        auto* page = test::findChild<PluginSettingsPage> (window->editor());
        ASSERT_NE (page, nullptr);
        // The page's chooser answers at once with the fixture's default preset folder.
        page->chooserLauncher = [&] (const PluginSettingsPage::ChooserRequest&, PluginSettingsPage::ChooserResultHandler answer)
        { answer (presets); };

        // Shows the settings page, whose buttons are searched below.
        click (*test::findButton (window->editor(), "Settings"));
        ASSERT_TRUE (page->isVisible());

        if (c.makeMissingFolderFirst)
        {
            ASSERT_TRUE (missing.createDirectory());
        }

        auto* action = find<juce::Button> (*page, [&] (juce::Button& b) { return b.getDescription() == c.buttonDescription; });
        ASSERT_NE (action, nullptr);
        click (*action);
        settle();

        // Whichever button was used, the create button is hidden, the missing-folder label is
        // gone, and the boxes and Save are visible and enabled on Factory.
        EXPECT_FALSE (button (bar(), "Create Preset Folder").isVisible());
        EXPECT_EQ (find<juce::Label> (bar(), [] (juce::Label& l) { return l.getText() == "Presets folder missing!"; }), nullptr);
        for (auto* control : std::initializer_list<juce::Component*> { &banks(), &categories(), &presetList(), &button (bar(), "Save...") })
            EXPECT_TRUE (control->isVisible() && control->isEnabled()) << control->getTitle() << control->getDescription();
        EXPECT_EQ (banks().getText(), "Factory");

        // Closes and releases this case's window before the next case opens its own.
        closeWindow();
        window.reset();
    }
}

// "New Preset" is offered every time, so a name already taken in the category is likely: the
// existing file is replaced only after "Replace", and "Cancel" leaves it and saves nothing.
TEST_F (PresetBarTest, SavingOverAnExistingPresetAsksFirst)
{
    struct Case
    {
        const char* answer;
        bool replaced;
    };

    const auto existing = presets.getChildFile ("User/Mine/Lead.cvn");

    for (const auto& c : { Case { "Cancel", false }, Case { "Replace", true } })
    {
        SCOPED_TRACE (c.answer);
        // Rewrites Lead.cvn at 0.4 before each case and keeps its bytes, so a replacement can be
        // seen as changed bytes.
        writePreset (*processor, existing, 0.4f);
        juce::MemoryBlock before;
        ASSERT_TRUE (existing.loadFileAsData (before));

        // The window is opened once and reused by the second case.
        if (window == nullptr)
            openWindow();
        // setValueNotifyingHost takes a normalised value, so the raw value read back is only
        // required to differ from the 0.4 in the file.
        processor->apvts.getParameter (ParamIDs::dryWet)->setValueNotifyingHost (0.9f);
        const auto current = dryWetOf (*processor);
        ASSERT_NE (current, 0.4f);

        auto& dialog = openSaveDialog();
        auto* category = dialog.getComboBoxComponent ("category");
        ASSERT_NE (category, nullptr);
        category->grabKeyboardFocus();
        // Steps down at most once per item until "Mine" shows, wherever the dialog starts.
        for (int i = 0; i < category->getNumItems() && category->getText() != "Mine"; ++i)
            press (dialog, test::key (juce::KeyPress::downKey));
        ASSERT_EQ (category->getText(), "Mine");
        typeName (dialog, "Lead");
        pressDialogButton (dialog, "Save");

        ASSERT_TRUE (waitUntil ([] { return modalBox() != nullptr; }));
        auto* question = modalBox();
        ASSERT_EQ (question->getName(), "Replace Preset");
        // The description starts with the title and ". ", followed by the question naming the
        // existing preset and its bank and category.
        EXPECT_EQ (question->getDescription(), "Replace Preset. A preset named \"Lead\" already exists in User/Mine. Replace it?");
        juce::MemoryBlock whileAsked;
        existing.loadFileAsData (whileAsked);
        // The file is unchanged while the question is showing.
        EXPECT_EQ (whileAsked, before) << "nothing is written before the answer";

        click (button (*question, c.answer));
        // Replace is followed by a "Saved" box; Cancel shows none.
        EXPECT_EQ (takeMessageBox (c.replaced).first, c.replaced ? "Saved" : "");

        juce::MemoryBlock after;
        ASSERT_TRUE (existing.loadFileAsData (after));
        // The bytes match the earlier ones exactly when the preset was not replaced.
        EXPECT_EQ (after == before, ! c.replaced);
        if (c.replaced)
        {
            // The replaced file holds the processor's dry/wet value at the time of the save.
            const auto saved = PresetManager::readPresetTree (existing).getChildWithProperty ("id", ParamIDs::dryWet);
            EXPECT_FLOAT_EQ ((float) saved.getProperty ("value"), current);
        }
        // Either way Mine holds only Lead.cvn: the save did not make a second file.
        EXPECT_EQ (userFiles(), juce::StringArray ("Mine/Lead.cvn"));
    }
}
