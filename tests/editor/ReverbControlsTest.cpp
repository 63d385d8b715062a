// The reverb panel in the plug-in's window: the impulse-response name kept in step with the state,
// the chooser's result (with the copy into the library that lets a project find its response
// again), the eleven bound controls both ways, layout and paint.
#include "core/state/PluginSettings.h"
#include "core/state/ParameterIDs.h"
#include "editor/ReverbControls.h"
#include "editor/support/EditorHarness.h"
#include "editor/support/PanelBindings.h"
#include "support/AudioFiles.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
/** Points both library roots at a temporary folder for as long as it lives. */
struct ScopedLibrary
{
    // Points the IR and preset roots into the temporary folder and sets a default preset file
    // there that nothing in this struct creates, so each test starts from an empty library under
    // its own folder.
    ScopedLibrary()
    {
        auto& settings = PluginSettings::getInstance();
        settings.setIRRootFolder (irRoot());
        settings.setPresetRootFolder (temp / "Library/Presets");
        settings.setDefaultPresetFile (temp / "no default.cvn");
    }

    // Restores both roots to the values captured when the object was built. The default preset
    // file is cleared rather than restored, because its earlier value was never captured.
    ~ScopedLibrary()
    {
        auto& settings = PluginSettings::getInstance();
        settings.setIRRootFolder (previousIRRoot);
        settings.setPresetRootFolder (previousPresetRoot);
        settings.clearDefaultPresetFile();
    }

    juce::File irRoot() const { return temp / "Library/IRs"; }
    juce::File user() const { return irRoot().getChildFile ("User"); }

    // These run as member initializers, before the constructor body changes the settings, so they
    // hold the roots that were in force before this object. Because they are declared before temp,
    // they are set up before it.
    const juce::File previousIRRoot = PluginSettings::getInstance().getIRRootFolder();
    const juce::File previousPresetRoot = PluginSettings::getInstance().getPresetRootFolder();
    // Members are destroyed in reverse order after the destructor body has run. So the settings
    // stop pointing here before the folder itself is removed.
    TemporaryFolder temp;
};

/** The label that shows the response's name: of the panel's labels not attached to a control,
    the one after the title. */
juce::Label& nameLabel (ReverbControls& panel)
{
    // Collects only the labels that are attached to no control. The attached ones are the short
    // captions beside the sliders and the combo box.
    juce::Array<juce::Label*> free;

    for (auto* child : panel.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getAttachedComponent() == nullptr)
            free.add (label);

    // Exactly two free labels are expected: the title and the name. Taking index 1 relies on the
    // title being added as a child before the name label.
    jassert (free.size() == 2);
    return *free[1];
}

juce::String irFileProperty (CorvanelAudioProcessor& processor)
{
    // If the property is absent, the juce::var it returns converts to an empty string, so "no
    // property" and "empty property" both read as "".
    return processor.apvts.state.getProperty (CorvanelAudioProcessor::IR_FILE_PROPERTY).toString();
}

/** The panel's 100 ms ticks, with room for a loaded machine that runs its timers late. */
constexpr int fewTicks = 3000;

class ReverbPanel : public ::testing::Test
{
protected:
    // Declared before window so that the editor is built while the temporary roots are in place.
    // It is destroyed after the window.
    ScopedLibrary library;
    test::EditorWindow window;
    // Taken from window after it is constructed; member order makes this valid. The test fails on
    // a null dereference if the editor has no ReverbControls child.
    ReverbControls& panel = *test::findChild<ReverbControls> (window.editor());
    CorvanelAudioProcessor& processor = window.processor();

    bool labelShowsWithinAFewTicks (const juce::String& text)
    {
        // Returns the result of pumpUntil, so a caller can EXPECT or ASSERT on it and report what
        // the label showed instead.
        return test::pumpUntil ([&] { return nameLabel (panel).getText() == text; }, fewTicks);
    }
};
} // namespace

//==============================================================================
TEST_F (ReverbPanel, NameLabelFollowsTheIRFilePropertyHoweverItChanges)
{
    EXPECT_EQ (nameLabel (panel).getText(), "No IR Loaded");
    // Pumping here lets the panel's timer run. The second check shows that a missing property does
    // not replace the placeholder with an empty name.
    test::pump (250);
    EXPECT_EQ (nameLabel (panel).getText(), "No IR Loaded") << "an absent name is never put on the label";

    // Placed in the User folder, so choosing it is used in place and not copied.
    const auto hall = library.user().getChildFile ("Hall.wav");
    ASSERT_TRUE (test::writeWav (hall, test::singlePeak (100)));

    // A preset file holding the current state with another response's name.
    const auto presetNaming = [&] (const juce::String& name)
    {
        auto tree = processor.apvts.copyState();
        tree.setProperty (CorvanelAudioProcessor::IR_FILE_PROPERTY, name, nullptr);
        // Written under temp/Presets, outside the preset root set by ScopedLibrary. "Plate.aif"
        // exists nowhere on disk, so the label must follow the stored name even when no file is
        // found.
        const auto file = library.temp / ("Presets/" + name + ".cvn");
        file.getParentDirectory().createDirectory();
        // The stream is destroyed when the lambda returns, which flushes the tree before the
        // caller loads the file.
        juce::FileOutputStream out (file);
        tree.writeToStream (out);
        return file;
    };

    // Host state from another instance that names a response.
    const auto hostStateNaming = [&] (const juce::String& name)
    {
        // A separate processor is used so that the name reaches this processor only through the
        // serialized host state.
        CorvanelAudioProcessor other;
        other.apvts.state.setProperty (CorvanelAudioProcessor::IR_FILE_PROPERTY, name, nullptr);
        juce::MemoryBlock block;
        other.getStateInformation (block);
        return block;
    };

    struct Case
    {
        const char* what;
        std::function<void()> change;
        juce::String shown;
        // True only for changes made through the panel itself, whose label must update
        // synchronously. The other changes reach the label through the state and may take until a
        // later tick.
        bool atOnce;
    };

    const Case cases[] = {
        { "a chosen file shows at once", [&] { panel.impulseResponseChosen (hall); }, "Hall.wav", true },
        { "a preset that changes the name, found or not",
          [&] { processor.presetManager.loadPresetFromFile (presetNaming ("Plate.aif")); }, "Plate.aif", false },
        { "a restored host state",
          [&] { const auto b = hostStateNaming ("Room.wav"); processor.setStateInformation (b.getData(), (int) b.getSize()); },
          "Room.wav", false },
        { "a removed property", [&] { processor.apvts.state.removeProperty (CorvanelAudioProcessor::IR_FILE_PROPERTY, nullptr); },
          "No IR Loaded", false },
        { "a name again", [&] { processor.apvts.state.setProperty (CorvanelAudioProcessor::IR_FILE_PROPERTY, "Spring.wav", nullptr); },
          "Spring.wav", false },
        { "an emptied property", [&] { processor.apvts.state.setProperty (CorvanelAudioProcessor::IR_FILE_PROPERTY, "", nullptr); },
          "No IR Loaded", false },
        { "the same file chosen after the name was emptied", [&] { panel.impulseResponseChosen (hall); }, "Hall.wav", true },
    };

    // The cases run in order on one panel and depend on each other. For example, the last case
    // chooses Hall.wav again after the property was emptied, so it checks that a repeated choice
    // still shows its name.
    for (const auto& c : cases)
    {
        c.change();

        if (c.atOnce)
        {
            EXPECT_EQ (nameLabel (panel).getText(), c.shown) << c.what;
        }

        EXPECT_TRUE (labelShowsWithinAFewTicks (c.shown)) << c.what << ": " << nameLabel (panel).getText();
        // The extra pump checks that nothing later swaps the label back to an earlier name.
        test::pump (250);
        EXPECT_EQ (nameLabel (panel).getText(), c.shown) << c.what << " stays";
    }
}

//==============================================================================
namespace
{
struct ChoiceCase
{
    const char* what;
    // Builds the files that exist before the choice, using the fresh ScopedLibrary of that case.
    std::function<void (const ScopedLibrary&)> prepare; // files in the library before the choice
    const char* chosen;                                  // relative to the temporary folder
    const char* storedName;
    const char* playedFile;                              // relative to the temporary folder
    juce::StringArray libraryAfter;                      // the User folder afterwards
    bool warns;
};

// The peak position decides whether two files with the same name have the same content. With 10
// against 50 they differ; with 10 against 10 they match. Being a fatal assertion inside a void
// helper, a failed write returns from put only, not from the test.
void put (const ScopedLibrary& l, const juce::String& path, int peakAt)
{
    ASSERT_TRUE (test::writeWav (l.temp / path, test::singlePeak (200, peakAt)));
}

} // namespace

TEST (ReverbPanelChoice, CopiesResponsesFromOutsideTheLibrarySoTheirNameFindsThem)
{
    const auto downloadsHall = [] (const ScopedLibrary& l) { put (l, "Downloads/Hall.wav", 10); };

    const ChoiceCase cases[] = {
        { "from outside: copied under its own name", downloadsHall, "Downloads/Hall.wav",
          "Hall.wav", "Library/IRs/User/Hall.wav", { "Hall.wav" }, false },
        { "a different file of that name in the library is kept; the copy takes a free name",
          [] (const ScopedLibrary& l) { put (l, "Downloads/Hall.wav", 10); put (l, "Library/IRs/User/Hall.wav", 50); },
          "Downloads/Hall.wav", "Hall (2).wav", "Library/IRs/User/Hall (2).wav", { "Hall (2).wav", "Hall.wav" }, false },
        { "the same file already in the library is used, not copied again",
          [] (const ScopedLibrary& l) { put (l, "Downloads/Hall.wav", 10); put (l, "Library/IRs/User/Hall.wav", 10); },
          "Downloads/Hall.wav", "Hall.wav", "Library/IRs/User/Hall.wav", { "Hall.wav" }, false },
        { "a file in the User folder is used where it is",
          [] (const ScopedLibrary& l) { put (l, "Library/IRs/User/Room.wav", 10); },
          "Library/IRs/User/Room.wav", "Room.wav", "Library/IRs/User/Room.wav", { "Room.wav" }, false },
        { "a file in the Factory folder is used where it is",
          [] (const ScopedLibrary& l) { put (l, "Library/IRs/Factory/Plate.wav", 10); },
          "Library/IRs/Factory/Plate.wav", "Plate.wav", "Library/IRs/Factory/Plate.wav", {}, false },
        { "a failed copy leaves the chosen file playing and warns",
          [] (const ScopedLibrary& l)
          {
              put (l, "Downloads/Hall.wav", 10);
              // A plain file sits where the User folder belongs, so the copy cannot create that
              // folder. The response keeps playing from Downloads.
              l.irRoot().createDirectory();
              l.user().replaceWithText ("a file where the User folder belongs");
          },
          "Downloads/Hall.wav", "Hall.wav", "Downloads/Hall.wav", {}, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh library for each case, built before the window so that the editor sees this
        // case's roots.
        ScopedLibrary library;
        c.prepare (library);
        // Reads the library's Hall.wav before the choice. A missing file, including when User is a
        // plain file, loads as an empty string and skips the check below.
        const auto libraryHallBefore = (library.user().getChildFile ("Hall.wav")).loadFileAsString();

        test::EditorWindow window;
        auto& panel = *test::findChild<ReverbControls> (window.editor());
        panel.impulseResponseChosen (library.temp / c.chosen);

        EXPECT_EQ (irFileProperty (window.processor()), c.storedName);
        EXPECT_EQ (nameLabel (panel).getText(), c.storedName);
        EXPECT_EQ (window.processor().getCurrentIRPath(), library.temp / c.playedFile);
        EXPECT_TRUE (window.processor().reverbUnit.irReloadRequested.load());
        // In the copy cases this compares the copy with its source. In the "already in the
        // library" case it confirms that a file with the same content was reused.
        EXPECT_TRUE ((library.temp / c.playedFile).hasIdenticalContentTo (library.temp / c.chosen));
        if (libraryHallBefore.isNotEmpty())
        {
            EXPECT_EQ (library.user().getChildFile ("Hall.wav").loadFileAsString(), libraryHallBefore)
                << "a library file is never overwritten";
        }

        // Skipped when User is not a directory. That happens in the failed-copy case, where it is
        // a file, and when nothing ever created it.
        if (library.user().isDirectory())
        {
            juce::StringArray names;
            for (const auto& f : library.user().findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
                names.add (f.getFileName());
            // A case-sensitive ascending sort puts "Hall (2).wav" before "Hall.wav", because a
            // space sorts before a full stop. The expected lists are written in that order.
            names.sort (false);
            EXPECT_EQ (names, c.libraryAfter);
        }

        // The stored name finds the file that plays, as a reopened project looks it up.
        if (! c.warns)
        {
            // Skipped for the warning case. There the stored name "Hall.wav" is expected not to
            // lead to the Downloads file that is playing.
            EXPECT_EQ (window.processor().resolveIRFile (c.storedName, {}), library.temp / c.playedFile);
        }

        auto* alert = test::findAlertWindow();
        // An alert must appear exactly when the case expects a warning, and never otherwise.
        EXPECT_EQ (alert != nullptr, c.warns);

        if (alert != nullptr)
        {
            EXPECT_EQ (alert->getName(), "IR Not Copied to Library");
            EXPECT_EQ (alert->getAlertType(), juce::MessageBoxIconType::WarningIcon);
            // The message must name the User folder it failed to use.
            EXPECT_TRUE (alert->getDescription().contains (library.user().getFullPathName()));
            EXPECT_TRUE (alert->getDescription().contains ("will not find it when they are opened again"));
        }
    }
}

TEST_F (ReverbPanel, ResultsThatAreNoFileChangeNothing)
{
    const auto hall = library.user().getChildFile ("Hall.wav");
    ASSERT_TRUE (test::writeWav (hall, test::singlePeak (100)));
    panel.impulseResponseChosen (hall);
    ASSERT_TRUE (labelShowsWithinAFewTicks ("Hall.wav"));
    // Cleared after a good choice, so any reload requested by the results below would show up.
    processor.reverbUnit.irReloadRequested = false;

    // Three results: an empty File, an existing directory, and a path to a file that does not
    // exist. Each must leave the property, the label, the path and the reload flag as they were,
    // with no alert.
    for (const auto& result : { juce::File(), library.temp / "Downloads", library.temp / "Downloads/Missing.wav" })
    {
        (library.temp / "Downloads").createDirectory();
        panel.impulseResponseChosen (result);
        EXPECT_EQ (irFileProperty (processor), "Hall.wav") << result.getFullPathName();
        EXPECT_EQ (nameLabel (panel).getText(), "Hall.wav") << result.getFullPathName();
        EXPECT_EQ (processor.getCurrentIRPath(), hall);
        EXPECT_FALSE (processor.reverbUnit.irReloadRequested.load());
        EXPECT_EQ (test::findAlertWindow(), nullptr);
    }
}

TEST_F (ReverbPanel, EveryClickOnLoadIRLaunchesAFreshChooser)
{
    std::vector<juce::FileChooser*> launched;
    // Replaces the real dialog with a recorder, so each launch is counted without showing a
    // window.
    panel.launchChooser = [&] (juce::FileChooser& chooser) { launched.push_back (&chooser); };

    auto* load = test::described<juce::TextButton> (panel, "Load an impulse response audio file for convolution reverb");
    ASSERT_NE (load, nullptr);
    EXPECT_EQ (load->getButtonText(), "Load IR");

    test::click (*load);
    test::click (*load);
    test::pump (50);

    EXPECT_EQ (launched.size(), 2u);
    EXPECT_EQ (test::findAlertWindow(), nullptr);
    // Launching a chooser alone must not touch the stored name.
    EXPECT_EQ (irFileProperty (processor), "");
}

//==============================================================================
namespace
{
using juce::KeyPress;
using test::Binding;

const juce::String lowCutDescription = "Set reverb low cut filter frequency, 20 to 20000 Hz. Use arrow keys to adjust by "
                                       "100 Hz, shift plus arrows for 10 Hz";
const juce::String highCutDescription = "Set reverb high cut filter frequency, 20 to 20000 Hz. Use arrow keys to adjust by "
                                        "100 Hz, shift plus arrows for 10 Hz";

// Later code refers to entries 5 to 9 by index, for the cut sliders, the slope, reverse and step
// FX. Reordering this table breaks those lookups.
const Binding bindings[] = {
    // parameter, description, gesture, after the gesture (from the default), set from outside
    { ParamIDs::reverbMix, "Adjust reverb wet/dry mix, 0 to 100 percent", test::key (KeyPress::upKey), 0.55f, 0.8f },
    { ParamIDs::reverbLength, "Adjust impulse response length, 10 to 100 percent", test::key (KeyPress::downKey), 0.95f, 0.4f },
    { ParamIDs::reverbDecay, "Adjust reverb decay amount, 10 to 100 percent", test::key (KeyPress::leftKey), 0.95f, 0.3f },
    { ParamIDs::reverbStretch, "Time stretch the impulse response, 0.5x to 2.0x", test::key (KeyPress::rightKey), 1.05f, 1.5f },
    { ParamIDs::reverbWidth, "Adjust stereo width of the reverb, 0 to 200 percent", test::key (KeyPress::upKey), 1.05f, 1.8f },
    { ParamIDs::reverbLowCut, lowCutDescription, test::key (KeyPress::upKey), 120, 450 },
    { ParamIDs::reverbHighCut, highCutDescription, test::key (KeyPress::downKey, juce::ModifierKeys::shiftModifier), 19990, 8000 },
    { ParamIDs::reverbSlope, "Select filter slope steepness from 6 to 48 dB per octave", test::key (KeyPress::upKey), 2, 7 },
    { ParamIDs::reverbReverse, "Toggle reverse playback of the impulse response", test::clickIt(), 1, 1 },
    { ParamIDs::reverbEffected, "When enabled, step effects are also applied to reverb tails", test::clickIt(), 0, 0 },
    { ParamIDs::reverbIRGain, "Adjust impulse response gain, minus 20 to plus 12 dB", test::key (KeyPress::upKey), 0.1f, -6.5f },
};
} // namespace

TEST_F (ReverbPanel, UserGesturesMoveTheirParameters)
{
    // Uses the third and fourth columns: the gesture, and the value it should leave from the
    // default.
    test::expectUserGesturesMoveParameters (panel, processor.apvts, bindings);
}

TEST_F (ReverbPanel, HostChangesOnAnotherThreadShowOnTheMessageThread)
{
    // Uses the last column, set on another thread, which must reach the controls through the
    // message thread.
    test::expectOutsideChangesShowOnTheMessageThread (panel, processor.apvts, bindings);
}

TEST_F (ReverbPanel, APresetShowsInTheControlsAndItsName)
{
    CorvanelAudioProcessor author;
    // Sets every bound parameter to its "set from outside" value on a separate processor, so the
    // loaded preset differs from this processor's defaults.
    test::setAllFromOutside (author.apvts, bindings);
    author.apvts.state.setProperty (CorvanelAudioProcessor::IR_FILE_PROPERTY, "Plate.aif", nullptr);
    const auto preset = library.temp / "Preset.cvn";
    {
        // Closed by the end of the block, so the file is complete before it is loaded.
        juce::FileOutputStream out (preset);
        author.apvts.copyState().writeToStream (out);
    }

    ASSERT_TRUE (processor.presetManager.loadPresetFromFile (preset));
    test::expectControlsShowParameters (panel, processor.apvts, bindings);
    // The slope's outside value is 7, and item index 7 of the slope texts is "48dB".
    EXPECT_EQ (test::described<juce::ComboBox> (panel, bindings[7].description)->getText(), "48dB");
    EXPECT_TRUE (labelShowsWithinAFewTicks ("Plate.aif"));
}

TEST_F (ReverbPanel, ControlsCarryTheirTextsAndSettings)
{
    // Reverse and step FX are left out, because their buttons carry their own text instead of an
    // attached label.
    const std::pair<const char*, const char*> labelled[] = {
        { ParamIDs::reverbMix, "Mix" },     { ParamIDs::reverbLength, "Len" },     { ParamIDs::reverbDecay, "Decay" },   { ParamIDs::reverbStretch, "Strch" },
        { ParamIDs::reverbWidth, "Width" }, { ParamIDs::reverbLowCut, "Lo Cut" },  { ParamIDs::reverbHighCut, "Hi Cut" }, { ParamIDs::reverbSlope, "Slope" },
        { ParamIDs::reverbIRGain, "IR Gain" },
    };

    for (const auto& [id, text] : labelled)
    {
        SCOPED_TRACE (id);
        // The lambda captures a copy named id, because a structured binding cannot be captured
        // directly before C++20.
        const auto& b = *std::find_if (std::begin (bindings), std::end (bindings), [id = id] (auto& x) { return x.parameterID == id; });
        auto* control = test::findByDescription (panel, b.description);
        ASSERT_NE (control, nullptr);
        // The control's own title stays empty; its visible text comes only from the attached
        // label.
        EXPECT_TRUE (control->getTitle().isEmpty());

        juce::Label* label = nullptr;
        for (auto* child : panel.getChildren())
            if (auto* l = dynamic_cast<juce::Label*> (child); l != nullptr && l->getAttachedComponent() == control)
                label = l;
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->getText(), text);
        EXPECT_TRUE (label->isAttachedOnLeft());

        if (auto* slider = dynamic_cast<juce::Slider*> (control))
            test::expectPanelLinearSlider (*slider, id == ParamIDs::reverbLowCut || id == ParamIDs::reverbHighCut ? 72 : 50);
    }

    auto& slope = *test::described<juce::ComboBox> (panel, "Select filter slope steepness from 6 to 48 dB per octave");
    const juce::StringArray slopeTexts { "6dB", "12dB", "18dB", "24dB", "30dB", "36dB", "42dB", "48dB" };
    ASSERT_EQ (slope.getNumItems(), 8);
    for (int i = 0; i < slope.getNumItems(); ++i)
    {
        EXPECT_EQ (slope.getItemText (i), slopeTexts[i]);
        // Item IDs are one-based, so "6dB" has ID 1. ID 0 is kept by juce::ComboBox for "nothing
        // selected".
        EXPECT_EQ (slope.getItemId (i), i + 1);
    }

    // The panel's short texts stand for the parameter's own choices, index by index.
    test::setFromOutside (processor.apvts, ParamIDs::reverbSlope, 0.0f);
    EXPECT_TRUE (test::pumpUntil ([&] { return slope.getText() == "6dB"; }));
    // The parameter has as many choices as the panel has texts, so index i of one stands for index
    // i of the other.
    EXPECT_EQ (processor.apvts.getParameter (ParamIDs::reverbSlope)->getAllValueStrings().size(), 8);

    EXPECT_EQ (test::described<juce::ToggleButton> (panel, bindings[8].description)->getButtonText(), "Reverse");
    EXPECT_EQ (test::described<juce::ToggleButton> (panel, bindings[9].description)->getButtonText(), "Step FX on Tails");
    EXPECT_EQ (test::described<juce::TextButton> (panel, "Load an impulse response audio file for convolution reverb")->getButtonText(),
               "Load IR");
}

//==============================================================================
TEST_F (ReverbPanel, LaysOutItsGridAtTheEditorsSize)
{
    // The panel fills the editor's width in a band 200 high, starting 375 down.
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 375, 800, 200));
    EXPECT_EQ (test::spokenTitle (panel), "Reverb Settings");
    EXPECT_TRUE (panel.isKeyboardFocusContainer());

    const auto described = [&] (const char* description) -> juce::Component&
    {
        auto* c = test::described<juce::Component> (panel, description);
        jassert (c != nullptr);
        return *c;
    };

    struct Row
    {
        const char* what;
        juce::Component& component;
        juce::Rectangle<int> bounds;
    };

    // The grid has four columns at x 70, 265, 460 and 655, a step of 195, and rows at y 45, 85,
    // 125 and 165, a step of 40. Slider rows start at 70 rather than 15, which leaves room for
    // their left-attached labels.
    const Row rows[] = {
        { "load button", described ("Load an impulse response audio file for convolution reverb"), { 15, 45, 185, 30 } },
        { "name label", nameLabel (panel), { 210, 45, 575, 30 } },
        { "mix", described ("Adjust reverb wet/dry mix, 0 to 100 percent"), { 70, 85, 135, 30 } },
        { "length", described ("Adjust impulse response length, 10 to 100 percent"), { 265, 85, 135, 30 } },
        { "decay", described ("Adjust reverb decay amount, 10 to 100 percent"), { 460, 85, 135, 30 } },
        { "stretch", described ("Time stretch the impulse response, 0.5x to 2.0x"), { 655, 85, 135, 30 } },
        { "width", described ("Adjust stereo width of the reverb, 0 to 200 percent"), { 70, 125, 135, 30 } },
        { "low cut", *test::findByDescription (panel, bindings[5].description), { 265, 125, 135, 30 } },
        { "high cut", *test::findByDescription (panel, bindings[6].description), { 460, 125, 135, 30 } },
        { "slope", described ("Select filter slope steepness from 6 to 48 dB per octave"), { 655, 125, 135, 30 } },
        { "reverse", described ("Toggle reverse playback of the impulse response"), { 15, 165, 185, 20 } },
        { "tails", described ("When enabled, step effects are also applied to reverb tails"), { 210, 165, 380, 20 } },
        { "gain", described ("Adjust impulse response gain, minus 20 to plus 12 dB"), { 655, 165, 135, 20 } },
    };

    for (const auto& row : rows)
        EXPECT_EQ (row.component.getBounds(), row.bounds) << row.what;

    // The title: the top of the area, bold 18.
    auto* title = test::findChild<juce::Label> (panel);
    ASSERT_NE (title, nullptr);
    EXPECT_EQ (title->getText(), "Reverb Settings");
    // Spans 10 to 790 across the 800-wide panel, with a margin of 10 on both sides.
    EXPECT_EQ (title->getBounds(), juce::Rectangle<int> (10, 10, 780, 30));
    EXPECT_TRUE (title->getFont().isBold());
    EXPECT_FLOAT_EQ (title->getFont().getHeight(), 18.0f);
}

TEST_F (ReverbPanel, SmallSizesGiveNoControlANegativeSize)
{
    // The sizes include zero and sizes smaller than the margins. The layout must clamp sizes, not
    // let them go below zero.
    for (const auto size : { juce::Point<int> (800, 30), juce::Point<int> (15, 200), juce::Point<int> (15, 15),
                             juce::Point<int> (0, 0), juce::Point<int> (100, 120) })
    {
        panel.setSize (size.x, size.y);

        // Checks every child, including the title and the name label, not only the bound controls.
        for (auto* child : panel.getChildren())
        {
            EXPECT_GE (child->getWidth(), 0) << size.toString();
            EXPECT_GE (child->getHeight(), 0) << size.toString();
        }
    }

    // Rows are cut to what is left: at 120 high the second row is 30 high and the last two have none.
    panel.setSize (800, 120);
    // The gain control sits in the last row, so at this height it keeps its place but gets no
    // height.
    EXPECT_EQ (test::described<juce::Component> (panel, "Adjust impulse response gain, minus 20 to plus 12 dB")->getHeight(), 0);
    EXPECT_EQ (test::described<juce::Component> (panel, "Adjust stereo width of the reverb, 0 to 200 percent")->getBounds(),
               juce::Rectangle<int> (70, 115, 135, 0));
}

TEST_F (ReverbPanel, PaintsADarkPanelUnderABlackTopStrip)
{
    const auto image = test::snapshot (panel);
    // The top two pixel rows are black and the third is already the body grey, so the strip is
    // exactly two pixels high.
    EXPECT_EQ (image.getPixelAt (400, 0), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (400, 1), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (400, 2), juce::Colour (60, 60, 60));
    // Sampled near the left edge and near the bottom-right corner, so the grey fill covers the
    // whole body and not just the centre.
    EXPECT_EQ (image.getPixelAt (5, 100), juce::Colour (60, 60, 60));
    EXPECT_EQ (image.getPixelAt (795, 195), juce::Colour (60, 60, 60));
}
