// The settings page in a window: every browse button with each answer its chooser can give
// (a folder, a file, a path that does not exist, a cancel), "Use Factory Default", "Reset to
// Defaults" and "Close", checked in the settings file on disk, in the page's labels and in the
// preset manager. The choosers answer through the page's own launcher, never a desktop dialog.
// TestMain points HOME (settings file and documents folder) at a temporary folder.
#include "core/PluginProcessor.h"
#include "core/state/PluginSettings.h"
#include "editor/DelayControls.h"
#include "editor/GlobalControls.h"
#include "editor/PluginSettingsPage.h"
#include "editor/support/EditorHarness.h"
#include "support/JucePrinters.h"
#include "support/ScopedReadOnly.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{
// The settings file lies at a fixed relative path under HOME, so it is read from disk afresh by
// each lookup below.
juce::File settingsFile()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {})).getChildFile ("Pellomar/Corvanel.xml");
}

/** The value stored under the key in the settings file on disk; nullopt when it is not there. */
std::optional<juce::String> storedValue (const juce::String& key)
{
    // parse yields null when the file is missing or is not XML, and the result is then nullopt; a
    // key stored with an empty "val" gives an empty string, which differs from nullopt.
    if (auto xml = juce::XmlDocument::parse (settingsFile()))
        if (auto* value = xml->getChildByAttribute ("name", key))
            return value->getStringAttribute ("val");

    return std::nullopt;
}

// Buttons are found by their accessibility description, not their text. On no match it records a
// non-fatal failure and returns one static, unattached button shared by every failed lookup, so
// the caller can go on and its clicks change nothing on the page.
juce::Button& buttonDescribed (juce::Component& page, const juce::String& description)
{
    for (auto* child : page.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getDescription() == description)
            return *button;

    ADD_FAILURE() << "no button described as " << description;
    static juce::TextButton none;
    return none;
}

// These must equal the page's descriptions character for character, or buttonDescribed finds
// nothing.
const juce::String presetBrowse = "Browse for a custom preset folder location";
const juce::String irBrowse = "Browse for a custom impulse response folder location";
const juce::String defaultPresetBrowse = "Browse for a custom default preset file";
const juce::String factoryDefault = "Revert to the factory default preset";
const juce::String resetToDefaults = "Reset preset and IR folder paths to their default locations";
const juce::String closePage = "Close the settings page and return to the main view";

/** The texts of the three path labels (the ones with a background), top to bottom. */
juce::StringArray shownPaths (juce::Component& page)
{
    // Only labels with a background colour are path labels; their order is the order of the page's
    // children, and the tests index them as 0 for the preset root, 1 for the IR root and 2 for the
    // default preset.
    juce::StringArray paths;

    for (auto* child : page.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->isColourSpecified (juce::Label::backgroundColourId))
            paths.add (label->getText());

    return paths;
}

//==============================================================================
class SettingsPage : public ::testing::Test
{
protected:
    // The settings are pointed at the temporary folder before the processor is made, so its preset
    // manager starts from these roots. The chooser launcher is replaced before the window shows:
    // it only records the request and keeps the handler, and a test later answers by calling
    // `answer` itself.
    SettingsPage()
    {
        auto& settings = PluginSettings::getInstance();
        settings.setPresetRootFolder (temp / "Presets");
        settings.setIRRootFolder (temp / "IRs");
        settings.clearDefaultPresetFile();

        // The page is built on this processor's preset manager, so the processor must outlive it.
        processor = std::make_unique<CorvanelAudioProcessor>();
        page = std::make_unique<PluginSettingsPage> (processor->presetManager);
        page->setSize (800, 1040);

        // Nothing answers here; the page waits until the test calls the kept handler, which lets
        // one test answer late or not at all.
        page->chooserLauncher = [this] (const PluginSettingsPage::ChooserRequest& request,
                                        PluginSettingsPage::ChooserResultHandler handler)
        {
            lastRequest = request;
            answer = std::move (handler);
        };

        window = std::make_unique<test::DesktopWindow> (*page);
    }

    // The window goes first because it holds the page, the page next because it uses the
    // processor's preset manager, then the processor; all of this happens while the temporary
    // folder still exists.
    ~SettingsPage() override
    {
        window.reset();
        page.reset();
        processor.reset();
    }

    /** Clicks the button and waits for the page to ask its chooser. */
    bool clickBrowse (const juce::String& description)
    {
        // Cleared first so the wait below ends on this click's request, not on a handler kept from
        // an earlier click.
        answer = nullptr;
        test::click (buttonDescribed (*page, description));
        // False when the page never asked its chooser while pumpUntil waited.
        return test::pumpUntil ([this] { return answer != nullptr; });
    }

    // For buttons that open no chooser: the click, then twenty pumps of the message loop so any
    // work the click posts has run before the checks.
    void clickAndSettle (const juce::String& description)
    {
        test::click (buttonDescribed (*page, description));
        test::pump (20);
    }

    // Declared first, so it is destroyed after everything that may still write under it.
    TemporaryFolder temp;
    std::unique_ptr<CorvanelAudioProcessor> processor;
    std::unique_ptr<PluginSettingsPage> page;
    std::unique_ptr<test::DesktopWindow> window;

    // Overwritten by each launch; `answer` holds the last handler, which may outlive the page.
    PluginSettingsPage::ChooserRequest lastRequest;
    PluginSettingsPage::ChooserResultHandler answer;
};

// The third label shows the factory default preset file because the fixture cleared any custom
// default preset.
TEST_F (SettingsPage, ShowsTheCurrentSettingsFromTheStart)
{
    EXPECT_EQ (shownPaths (*page),
               juce::StringArray ((temp / "Presets").getFullPathName(), (temp / "IRs").getFullPathName(),
                                  PluginSettings::getFactoryDefaultPresetFile().getFullPathName()));

    // The page presents itself to assistive technology as a titled group.
    const auto handler = page->getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::group);
    EXPECT_EQ (handler->getTitle(), "Plugin Settings");
}

// Every browse button with every kind of answer: only a folder for the two roots and only an
// existing file for the default preset are taken, stored on disk at once and shown.
TEST_F (SettingsPage, EachChooserAnswerIsTakenOnlyWhenItIsOfTheRightKind)
{
    // The four kinds of answer a chooser can give; each row accepts exactly one of them.
    enum class Answer { folder, file, missing, cancelled };

    // One browse button: the title, file pattern and flags its chooser must be asked with, the
    // settings key it writes, the one kind of answer it takes, and the index of the label that
    // shows it.
    struct Row
    {
        juce::String button, title, pattern, key;
        int flags;
        Answer accepted;
        int labelIndex;
    };

    using FB = juce::FileBrowserComponent;
    // Both roots ask for directories with no pattern; the default preset asks for files matching
    // *.cvn.
    const Row rows[] = {
        { presetBrowse, "Select Preset Folder", "", PluginSettings::presetRootKey, FB::openMode | FB::canSelectDirectories, Answer::folder, 0 },
        { irBrowse, "Select IR Folder", "", PluginSettings::irRootKey, FB::openMode | FB::canSelectDirectories, Answer::folder, 1 },
        { defaultPresetBrowse, "Select Default Preset", "*.cvn", PluginSettings::defaultPresetKey, FB::openMode | FB::canSelectFiles, Answer::file, 2 },
    };

    // The chosen file has the right extension, but its contents are not a preset; the page is
    // shown to take it anyway.
    const auto chosenFolder = temp / "Chosen Folder";
    chosenFolder.createDirectory();
    const auto chosenFile = temp.write ("Chosen/Some Preset.cvn", juce::String ("not checked to be a preset"));

    // The missing answer names a path in a folder that was never made; a cancel is an empty
    // juce::File.
    const std::pair<Answer, juce::File> answers[] = {
        { Answer::folder, chosenFolder },
        { Answer::file, chosenFile },
        { Answer::missing, temp / "Missing/Nothing.cvn" },
        { Answer::cancelled, juce::File() },
    };

    // Three rows by four answers makes twelve cases; for example, the preset folder button
    // answered with the .cvn file must store nothing and change no label.
    for (const auto& row : rows)
    {
        for (const auto& [kind, chosen] : answers)
        {
            // Settings, preset manager and labels are all reset each time, because an accepted
            // answer from the previous case would otherwise change this case's starting point.
            auto& settings = PluginSettings::getInstance();
            settings.setPresetRootFolder (temp / "Presets");
            settings.setIRRootFolder (temp / "IRs");
            settings.clearDefaultPresetFile();
            processor->presetManager.refreshPaths();
            page->refreshPathLabels();

            // Snapshots of disk, labels and manager, so that a rejected answer can be shown to
            // have changed none of them.
            const auto storedBefore = storedValue (row.key);
            const auto shownBefore = shownPaths (*page);
            const auto presetRootBefore = processor->presetManager.getPresetRoot();
            const auto irRootBefore = processor->presetManager.getIRRoot();

            // Names the row and the answer in any failure message from this pass.
            SCOPED_TRACE (row.title + " answered with \"" + chosen.getFullPathName() + "\"");
            ASSERT_TRUE (clickBrowse (row.button));

            // The chooser starts in the preset root for the default preset, else in its own root.
            EXPECT_EQ (lastRequest.title, row.title);
            EXPECT_EQ (lastRequest.pattern, row.pattern);
            EXPECT_EQ (lastRequest.flags, row.flags);
            // The default preset chooser starts in the preset root, as its own comment says; only
            // the IR row starts in the IR root.
            EXPECT_EQ (lastRequest.startingPoint, row.key == PluginSettings::irRootKey ? temp / "IRs" : temp / "Presets");

            // The handler runs inside this call, so every effect is checked at once without
            // pumping.
            answer (chosen);
            auto expectedShown = shownBefore;

            // An accepted answer is written to disk as the full path and appears in that row's
            // label; the other labels keep their text.
            if (kind == row.accepted)
            {
                EXPECT_EQ (storedValue (row.key), chosen.getFullPathName());
                expectedShown.set (row.labelIndex, chosen.getFullPathName());
            }
            else
            {
                // A rejected answer leaves the stored value as it was, including when it was
                // absent.
                EXPECT_EQ (storedValue (row.key), storedBefore);
            }

            EXPECT_EQ (shownPaths (*page), expectedShown);

            // A new root reaches the preset manager at once; nothing else moves it.
            const bool newRoot = kind == row.accepted && row.accepted == Answer::folder;
            // Only an accepted folder for a root moves that root; a default preset file moves
            // neither.
            EXPECT_EQ (processor->presetManager.getPresetRoot(),
                       newRoot && row.key == PluginSettings::presetRootKey ? chosen : presetRootBefore);
            EXPECT_EQ (processor->presetManager.getIRRoot(),
                       newRoot && row.key == PluginSettings::irRootKey ? chosen : irRootBefore);
        }
    }
}

// An accepted IR root reaches the preset manager, which makes Factory and User folders inside it.
TEST_F (SettingsPage, ThePresetManagerFollowsANewIRRoot)
{
    const auto newRoot = temp / "Elsewhere/My IRs";
    newRoot.createDirectory();

    ASSERT_TRUE (clickBrowse (irBrowse));
    answer (newRoot);

    EXPECT_EQ (processor->presetManager.getIRRoot(), newRoot);
    EXPECT_TRUE (newRoot.getChildFile ("Factory").isDirectory());
    EXPECT_TRUE (newRoot.getChildFile ("User").isDirectory());

    // "Save IR to User Library" now copies into the new root.
    const auto ir = temp.write ("Downloads/Hall.wav", juce::String ("RIFF"));
    // The copy goes to the User folder of the new root, and nothing appears under the old one.
    EXPECT_TRUE (processor->presetManager.saveIRToUserLibrary (ir));
    EXPECT_TRUE (newRoot.getChildFile ("User/Hall.wav").existsAsFile());
    EXPECT_FALSE ((temp / "IRs/User/Hall.wav").exists());
}

// A new preset root triggers exactly one rescan, after which a preset already in the new folder is
// listed.
TEST_F (SettingsPage, ThePresetListFollowsANewPresetRoot)
{
    const auto newRoot = temp / "Other Library";
    // write makes the missing folders along the path, so the new root exists with a Factory/Bass
    // category.
    temp.write ("Other Library/Factory/Bass/Deep.cvn", juce::String ("x"));

    int scans = 0;
    processor->presetManager.onPresetsScanned = [&scans] { ++scans; };

    ASSERT_TRUE (clickBrowse (presetBrowse));
    answer (newRoot);

    EXPECT_EQ (scans, 1);
    EXPECT_EQ (processor->presetManager.getPresetRoot(), newRoot);
    EXPECT_TRUE (processor->presetManager.getPresetNames ("Factory", "Bass").contains ("Deep"));
    EXPECT_TRUE (newRoot.getChildFile ("User").isDirectory()); // missing library folders made
}

// The settings are one per module: roots changed on one instance's page reach every other
// instance, which then saves, copies and finds responses in the new folders.
TEST_F (SettingsPage, NewRootsReachEveryInstanceNotOnlyThePagesOwn)
{
    // A second processor made after the fixture's; it shares the module's single PluginSettings
    // instance, so it must follow roots set on the fixture's page.
    CorvanelAudioProcessor other;
    auto& otherPresets = other.presetManager;
    int otherScans = 0;
    otherPresets.onPresetsScanned = [&otherScans] { ++otherScans; };

    const auto newPresets = temp / "New Presets";
    const auto newIRs = temp / "New IRs";
    newPresets.createDirectory();
    newIRs.createDirectory();

    ASSERT_TRUE (clickBrowse (presetBrowse));
    answer (newPresets);
    ASSERT_TRUE (clickBrowse (irBrowse));
    answer (newIRs);

    // At least one rescan, since both root changes may make the other manager rescan.
    EXPECT_GE (otherScans, 1) << "the other preset bar hears of the new list";
    EXPECT_EQ (otherPresets.getPresetRoot(), newPresets);
    EXPECT_EQ (otherPresets.getIRRoot(), newIRs);

    // savePreset writes under User/<category>/<name>.cvn in the current preset root, and the list
    // then contains it.
    ASSERT_TRUE (otherPresets.savePreset ("Pads", "Wide"));
    EXPECT_TRUE (newPresets.getChildFile ("User/Pads/Wide.cvn").existsAsFile());
    EXPECT_TRUE (otherPresets.getPresetNames ("User", "Pads").contains ("Wide"));

    const auto chosen = temp.write ("Downloads/Church.wav", juce::String ("RIFF"));
    // The copy is returned, and its place is the User folder of the new IR root.
    const auto inLibrary = otherPresets.addIRToLibrary (chosen);
    EXPECT_EQ (inLibrary, newIRs.getChildFile ("User/Church.wav"));
    // Resolving by file name alone, with an empty second argument, finds the copy in the new
    // library.
    EXPECT_EQ (other.resolveIRFile (inLibrary.getFileName(), {}), inLibrary) << "a reopened project finds it";

    // Neither the preset nor the response went to the roots the fixture set first.
    EXPECT_FALSE ((temp / "Presets/User/Pads").exists());
    EXPECT_FALSE ((temp / "IRs/User/Church.wav").exists());
}

// A change the settings file cannot take is not made: the page says so, with the file, and
// shows the values in force; the next change that is written takes the warning away.
TEST_F (SettingsPage, AChangeThatCannotBeWrittenIsWarnedOfAndNotShownAsMade)
{
    const auto newRoot = temp / "Unsaved IRs";
    newRoot.createDirectory();
    const auto shownBefore = shownPaths (*page);
    EXPECT_EQ (page->getWarningText(), juce::String());

    {
        // The folder holding the settings file is read-only only for this block, so writing the
        // change fails; the block closes before the checks, so the next write can succeed.
        ScopedReadOnly readOnly (settingsFile().getParentDirectory());
        ASSERT_TRUE (clickBrowse (irBrowse));
        answer (newRoot);
    }

    // The warning begins with "Settings Not Saved" and names the settings file by its full path.
    EXPECT_TRUE (page->getWarningText().startsWith ("Settings Not Saved")) << page->getWarningText();
    EXPECT_TRUE (page->getWarningText().contains (settingsFile().getFullPathName())) << page->getWarningText();
    // Labels, file and preset manager all keep the old IR root; the change is not made anywhere.
    EXPECT_EQ (shownPaths (*page), shownBefore);
    EXPECT_EQ (storedValue (PluginSettings::irRootKey), (temp / "IRs").getFullPathName());
    EXPECT_EQ (processor->presetManager.getIRRoot(), temp / "IRs");

    // The same answer once the folder is writable: it is stored, and the warning is cleared.
    ASSERT_TRUE (clickBrowse (irBrowse));
    answer (newRoot);
    EXPECT_EQ (page->getWarningText(), juce::String());
    EXPECT_EQ (storedValue (PluginSettings::irRootKey), newRoot.getFullPathName());
}

// The chosen default preset is first stored, so the revert has something to clear.
TEST_F (SettingsPage, UseFactoryDefaultEmptiesTheDefaultPresetAndKeepsTheFolders)
{
    const auto chosen = temp.write ("Mine.cvn", juce::String ("x"));
    ASSERT_TRUE (clickBrowse (defaultPresetBrowse));
    answer (chosen);
    ASSERT_EQ (storedValue (PluginSettings::defaultPresetKey), chosen.getFullPathName());

    clickAndSettle (factoryDefault);

    // The key is kept with an empty value rather than removed: an empty string, not nullopt.
    EXPECT_EQ (storedValue (PluginSettings::defaultPresetKey), juce::String());
    EXPECT_EQ (storedValue (PluginSettings::presetRootKey), (temp / "Presets").getFullPathName());
    EXPECT_EQ (storedValue (PluginSettings::irRootKey), (temp / "IRs").getFullPathName());
    // With no custom default, the third label falls back to the factory default file.
    EXPECT_EQ (shownPaths (*page)[2], PluginSettings::getFactoryDefaultPresetFile().getFullPathName());
}

TEST_F (SettingsPage, ResetToDefaultsStoresTheDefaultFoldersAsPathsAtOnce)
{
    const auto chosen = temp.write ("Mine.cvn", juce::String ("x"));
    ASSERT_TRUE (clickBrowse (defaultPresetBrowse));
    answer (chosen);

    clickAndSettle (resetToDefaults);

    // The documents folder also lies under HOME, so the default folders land in the temporary
    // folder as well.
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    const auto presets = documents.getChildFile ("PELLOMAR PLUGINS/Corvanel/Presets");
    const auto irs = documents.getChildFile ("PELLOMAR PLUGINS/Corvanel/IRs");

    // Written to disk when the click returns, as explicit paths, not as empty values.
    EXPECT_EQ (storedValue (PluginSettings::presetRootKey), presets.getFullPathName());
    EXPECT_EQ (storedValue (PluginSettings::irRootKey), irs.getFullPathName());
    EXPECT_EQ (storedValue (PluginSettings::defaultPresetKey), juce::String());

    // After the reset the third label shows the factory default file under the new preset root.
    EXPECT_EQ (shownPaths (*page),
               juce::StringArray (presets.getFullPathName(), irs.getFullPathName(),
                                  presets.getChildFile ("Factory/Default/Default Preset.cvn").getFullPathName()));

    // The manager moves to the default roots at once and makes their User folders.
    EXPECT_EQ (processor->presetManager.getPresetRoot(), presets);
    EXPECT_EQ (processor->presetManager.getIRRoot(), irs);
    EXPECT_TRUE (presets.getChildFile ("User").isDirectory());
    EXPECT_TRUE (irs.getChildFile ("User").isDirectory());
}

TEST_F (SettingsPage, CloseCallsOnCloseWhenItIsSet)
{
    // With onClose unset the click must do nothing; after it is set, one click calls it exactly
    // once.
    clickAndSettle (closePage); // nothing set: nothing happens

    int closes = 0;
    page->onClose = [&closes] { ++closes; };
    clickAndSettle (closePage);
    EXPECT_EQ (closes, 1);
}

// The page asks its chooser and is destroyed before the answer; the kept handler is then called,
// and nothing must be written.
TEST_F (SettingsPage, AChooserAnswerAfterThePageIsGoneIsIgnored)
{
    ASSERT_TRUE (clickBrowse (presetBrowse));
    window.reset();
    page.reset();

    const auto folder = temp / "Late";
    folder.createDirectory();
    answer (folder);

    EXPECT_EQ (storedValue (PluginSettings::presetRootKey), (temp / "Presets").getFullPathName());
}

// Positions for the 800 by 1040 page the fixture sets.
TEST_F (SettingsPage, LayoutAndPaint)
{
    const auto boundsOf = [this] (const juce::String& description) { return buttonDescribed (*page, description).getBounds(); };

    // Browse buttons end at x 760, the right edge of the 720-wide labels from x 40; each path
    // label stops 12 pixels before its button (648 then 660).
    EXPECT_EQ (boundsOf (presetBrowse), juce::Rectangle<int> (660, 158, 100, 30));
    EXPECT_EQ (boundsOf (irBrowse), juce::Rectangle<int> (660, 246, 100, 30));
    // The default preset row is split three ways with 12-pixel gaps: label to 496, browse 508 to
    // 608, "Use Factory Default" 620 to 760.
    EXPECT_EQ (boundsOf (defaultPresetBrowse), juce::Rectangle<int> (508, 334, 100, 30));
    EXPECT_EQ (boundsOf (factoryDefault), juce::Rectangle<int> (620, 334, 140, 30));
    // The bottom pair spans 274 to 526, centred on 400, half the page's width, with a 12-pixel gap
    // between the two buttons.
    EXPECT_EQ (boundsOf (resetToDefaults), juce::Rectangle<int> (274, 400, 160, 36));
    EXPECT_EQ (boundsOf (closePage), juce::Rectangle<int> (446, 400, 80, 36));

    std::vector<juce::Rectangle<int>> labels;
    for (auto* child : page->getChildren())
        if (dynamic_cast<juce::Label*> (child) != nullptr)
            labels.push_back (child->getBounds());

    // Eight labels: the title, then a heading and a path for each of the three settings, then the
    // warning at 452, 16 pixels below the buttons' bottom edge at 436.
    EXPECT_EQ (labels, (std::vector<juce::Rectangle<int>> { { 40, 60, 720, 40 },
                                                           { 40, 124, 720, 30 }, { 40, 158, 608, 30 },
                                                           { 40, 212, 720, 30 }, { 40, 246, 608, 30 },
                                                           { 40, 300, 720, 30 }, { 40, 334, 456, 30 },
                                                           { 40, 452, 720, 30 } })) << "the last: the warning, under the buttons";

    // Nearly opaque dark grey: what lies beneath shows through only faintly.
    const auto image = test::snapshot (*page);
    // The point (20, 600) lies left of every child and below all of them, so it shows only the
    // page's own fill; an alpha of 0xf0 is 240 of 255, and each colour channel may be 1 away for
    // rounding.
    const auto blank = image.getPixelAt (20, 600);
    EXPECT_EQ (blank.getAlpha(), 0xf0);
    EXPECT_NEAR (blank.getRed(), 0x20, 1);
    EXPECT_NEAR (blank.getGreen(), 0x20, 1);
    EXPECT_NEAR (blank.getBlue(), 0x20, 1);
}
} // namespace

//==============================================================================

TEST (SettingsPageInTheWindow, HiddenAtFirstOverTheWholeWindow)
{
    // The page inside the real editor, found among its children.
    test::EditorWindow window;
    auto& editor = window.editor();
    auto* page = test::findChild<PluginSettingsPage> (editor);
    ASSERT_NE (page, nullptr);

    EXPECT_FALSE (page->isVisible());
    EXPECT_EQ (page->getParentComponent(), &editor);
    // The last child is painted over the others, so the page covers every panel when shown.
    EXPECT_EQ (editor.getChildren().getLast(), page) << "the page lies above every panel";
    EXPECT_EQ (page->getBounds(), editor.getLocalBounds());
}

// From the keyboard alone: Tab to "Settings", Return; Tab to "Close", Return. The page hid
// while it held the focus; the focus must come back to "Settings" so that the keys go on working.
TEST (SettingsPageInTheWindow, CloseGivesTheFocusBackToSettingsAndTheKeysWorkAgain)
{
    test::EditorWindow window;
    auto& editor = window.editor();
    auto* page = test::findChild<PluginSettingsPage> (editor);
    auto* global = test::findChild<GlobalControls> (editor);
    auto* delay = test::findChild<DelayControls> (editor);
    ASSERT_TRUE (page != nullptr && global != nullptr && delay != nullptr);
    auto* settings = test::findButton (*global, "Settings");
    ASSERT_NE (settings, nullptr);
    auto& close = buttonDescribed (*page, closePage);

    // Two rounds, so the second open and close behaves as the first and the hand-back of the focus
    // holds more than once.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));

        // Up to ten "." presses until Global Controls holds the focus; the bound keeps a broken
        // key from looping forever, and tabTo then asserts that "Settings" was reached.
        juce::Component::unfocusAllComponents();
        for (int i = 0; i < 10 && ! global->hasKeyboardFocus (true); ++i)
            window.press (test::typed ('.'));

        ASSERT_TRUE (test::tabTo (*settings));
        window.press (test::key (juce::KeyPress::returnKey));
        ASSERT_TRUE (test::pumpUntil ([page] { return page->isVisible() && page->hasKeyboardFocus (true); }));
        EXPECT_EQ (editor.getChildren().getLast(), page);

        ASSERT_TRUE (test::tabTo (close));
        window.press (test::key (juce::KeyPress::returnKey));
        ASSERT_TRUE (test::pumpUntil ([page] { return ! page->isVisible(); }));

        // The focus returns to the very button that opened the page.
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), settings);

        // "." from "Settings" must move to the panel after Global Controls, and "," back to Global
        // Controls.
        ASSERT_TRUE (window.press (test::typed ('.')));
        EXPECT_TRUE (delay->hasKeyboardFocus (true)) << "\".\" after Close moves on to the next panel";
        ASSERT_TRUE (window.press (test::typed (',')));
        EXPECT_TRUE (global->hasKeyboardFocus (true));
    }
}

// The page covers the panels: "." and "," walk the page's own buttons, in order and around,
// and never send the focus to a panel hidden under it.
TEST (SettingsPageInTheWindow, PeriodAndCommaStayOnThePageWhileItShows)
{
    test::EditorWindow window;
    auto& editor = window.editor();
    auto* page = test::findChild<PluginSettingsPage> (editor);
    auto* settings = test::findButton (editor, "Settings");
    ASSERT_TRUE (page != nullptr && settings != nullptr);

    // The focus is given straight to "Settings", without panel keys or Tab, before Return opens
    // the page.
    ASSERT_TRUE (test::focus (*settings));
    window.press (test::key (juce::KeyPress::returnKey));
    ASSERT_TRUE (test::pumpUntil ([page] { return page->isVisible(); }));

    // The order in which "." must visit the page's six buttons.
    const juce::String order[] = { presetBrowse, irBrowse, defaultPresetBrowse, factoryDefault, resetToDefaults, closePage };
    const auto count = (int) std::size (order);
    // Reports the focused component's description, or "nothing" when no component has the focus.
    const auto focusedDescription = []
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        return focused != nullptr ? focused->getDescription() : juce::String ("nothing");
    };

    struct Step
    {
        juce::juce_wchar key;
        int expected; // index into order
    };

    // From wherever the focus is on the page (or nowhere): "." takes the first, "," the last.
    juce::Component::unfocusAllComponents();
    // Six "." presses visit the buttons first to last and a seventh wraps to the first; "," from
    // the first wraps to the last, walks back to the first and wraps again.
    const Step steps[] = { { '.', 0 }, { '.', 1 }, { '.', 2 }, { '.', 3 }, { '.', 4 }, { '.', 5 }, { '.', 0 },
                           { ',', 5 }, { ',', 4 }, { ',', 3 }, { ',', 2 }, { ',', 1 }, { ',', 0 }, { ',', 5 } };

    for (const auto& step : steps)
    {
        ASSERT_TRUE (window.press (test::typed (step.key)));
        // The modulo leaves each index as it is, since every expected index is below six.
        EXPECT_EQ (focusedDescription(), order[step.expected % count]) << "after \"" << juce::String::charToString (step.key) << "\"";
    }

    // From nothing focused, "," takes the last button, "Close".
    juce::Component::unfocusAllComponents();
    ASSERT_TRUE (window.press (test::typed (',')));
    EXPECT_EQ (focusedDescription(), closePage);

    // Close still hands the focus back to "Settings".
    window.press (test::key (juce::KeyPress::returnKey));
    // Return on the focused "Close" hides the page, and the focus returns to "Settings" as in the
    // keyboard-only round trip.
    ASSERT_TRUE (test::pumpUntil ([page] { return ! page->isVisible(); }));
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), settings);
}
