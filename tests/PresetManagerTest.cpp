// The preset library: folders, the scan into bank / category / name, loading, saving and the
// impulse-response copy, driven through the processor's own preset manager with both library
// roots pointed at a temporary folder. Damaged and crafted files and names from outside must
// change nothing.
#include "core/PluginProcessor.h"
#include "core/state/ParameterIDs.h"
#include "core/state/PluginSettings.h"
#include "core/state/PresetManager.h"
#include "support/ForkedProcesses.h"
#include "support/JucePrinters.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

#include <csignal>
#include <cstring>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Lets a test write paths as `folder / "Library/Presets"`. getChildFile takes a relative path with
// separators, so several levels are resolved in one step.
juce::File operator/ (const juce::File& folder, const juce::String& relativePath)
{
    return folder.getChildFile (relativePath);
}

using Settings = std::map<juce::String, float>; // parameter ID -> plain value

// The two states differ in every parameter, so loading one over the other shows in each value. The
// values are plain (in the parameter's own range), not 0..1, and "StepMode_5" is given as a
// literal ID.
const Settings stateA { { ParamIDs::dryWet, 0.25f }, { ParamIDs::gridSize, 2.0f }, { "StepMode_5", 7.0f }, { ParamIDs::filter1Cutoff, 1000.0f } };
const Settings stateB { { ParamIDs::dryWet, 0.75f }, { ParamIDs::gridSize, 5.0f }, { "StepMode_5", 12.0f }, { ParamIDs::filter1Cutoff, 250.0f } };

// Each ID must name a parameter of this processor. The plain value is turned into 0..1 by the
// parameter's own range before it is set, so cutoff 1000 lands wherever that range puts it.
void apply (CorvanelAudioProcessor& processor, const Settings& settings)
{
    for (const auto& [id, value] : settings)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}

// Compares plain values with a tolerance relative to the expected value but never below 1e-4. For
// example, cutoff 1000 allows 0.1 and dry/wet 0.25 allows 0.0001. A negative value would get the
// floor of 1e-4.
void expectValues (CorvanelAudioProcessor& processor, const Settings& settings)
{
    for (const auto& [id, value] : settings)
        EXPECT_NEAR (processor.apvts.getRawParameterValue (id)->load(), value, 1.0e-4f * std::max (1.0f, value)) << id;
}

// The binary form writeToStream gives, which is what a saved preset holds (the save test checks
// its "Parameters" header).
juce::MemoryBlock streamOf (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

/** The parameter tree of a processor holding these values, as a preset file holds it. */
juce::ValueTree treeWith (const Settings& settings)
{
    // A fresh processor per call, so the tree holds exactly these values over the parameters'
    // defaults and nothing from the fixture's processor.
    CorvanelAudioProcessor source;
    apply (source, settings);
    return source.apvts.copyState();
}

// Each int becomes one byte, its first in memory, which on a little-endian machine is the low
// byte. Entries are therefore meant to lie in 0..255; 0x1ff would be written as 0xff.
juce::MemoryBlock bytes (std::initializer_list<int> values)
{
    juce::MemoryBlock block;
    for (auto v : values)
        block.append (&v, 1); // little-endian: the low byte
    return block;
}

// Takes the left block by value, so a chain such as header + bytes (...) + text (...) builds a new
// block left to right and leaves its operands as they were.
juce::MemoryBlock operator+ (juce::MemoryBlock a, const juce::MemoryBlock& b)
{
    a.append (b.getData(), b.getSize());
    return a;
}

// Keeps the string's zero byte by default; passing false drops it, as the "type without its
// terminator" case needs.
juce::MemoryBlock text (const char* s, bool withTerminator = true)
{
    return juce::MemoryBlock (s, std::strlen (s) + (withTerminator ? 1 : 0));
}

// Points both library roots at a temporary folder before the processor exists, and counts the
// manager's scan and load callbacks so each test can check how often they ran.
class PresetManagerTest : public ::testing::Test
{
protected:
    // The roots must be saved before the processor is made: the manager takes them at
    // construction, which the first test checks. These setters write the settings file under the
    // test HOME.
    PresetManagerTest()
    {
        auto& settings = PluginSettings::getInstance();
        settings.setPresetRootFolder (presets());
        settings.setIRRootFolder (irs());

        processor = std::make_unique<CorvanelAudioProcessor>();
        // Only this fixture's counters change, so scans and loads start at zero in every test.
        manager().onPresetsScanned = [this] { ++scans; };
        manager().onPresetLoaded = [this] { ++loads; };
    }

    // The processor goes first so the restoring saves, which can reach live preset managers, find
    // none. The temporary folder is removed after this body, once the roots point away from it.
    ~PresetManagerTest() override
    {
        processor.reset();
        auto& settings = PluginSettings::getInstance();
        settings.setPresetRootFolder (previousPresetRoot);
        settings.setIRRootFolder (previousIRRoot);
    }

    PresetManager& manager() { return processor->presetManager; }
    juce::File presets() const { return temp / "Library/Presets"; }
    juce::File irs() const { return temp / "Library/IRs"; }
    juce::String stateXml() const { return processor->apvts.copyState().toXmlString(); }

    // Member initialisers run before the constructor body, so these hold the roots as they were
    // before the fixture replaced them.
    const juce::File previousPresetRoot = PluginSettings::getInstance().getPresetRootFolder();
    const juce::File previousIRRoot = PluginSettings::getInstance().getIRRootFolder();
    TemporaryFolder temp;
    std::unique_ptr<CorvanelAudioProcessor> processor;
    int scans = 0;
    int loads = 0;
};

// A StringArray from literals for the equality checks below; order counts in those comparisons.
juce::StringArray list (std::initializer_list<const char*> items)
{
    juce::StringArray result;
    for (auto* s : items)
        result.add (s);
    return result;
}
} // namespace

//==============================================================================
TEST_F (PresetManagerTest, MissingRootListsNothingUntilRefreshCreatesTheLibraryAtTheConfiguredRoots)
{
    // Construction reads the configured roots but creates nothing and sets no bank.
    EXPECT_EQ (manager().getPresetRoot(), presets());
    EXPECT_EQ (manager().getIRRoot(), irs());
    EXPECT_TRUE (manager().currentBank.isEmpty());

    // A scan of a missing root marks it invalid, lists nothing and does not call onPresetsScanned.
    manager().scanPresets();
    EXPECT_FALSE (manager().isPresetRootValid());
    EXPECT_TRUE (manager().getCategories ("Factory").isEmpty());
    EXPECT_EQ (scans, 0);
    EXPECT_FALSE (presets().exists()); // neither construction nor scanning creates folders

    // Moving the roots shows that refreshPaths reads the settings again rather than keeping what
    // construction read.
    const auto movedPresets = temp / "Moved/Presets";
    const auto movedIRs = temp / "Moved/IRs";
    PluginSettings::getInstance().setPresetRootFolder (movedPresets);
    PluginSettings::getInstance().setIRRootFolder (movedIRs);

    // One call rereads both roots, creates the Factory and User folders of each (with User/Init
    // for presets) and scans once.
    manager().refreshPaths();

    EXPECT_EQ (manager().getPresetRoot(), movedPresets);
    EXPECT_EQ (manager().getIRRoot(), movedIRs);
    for (const auto& folder : { movedPresets.getChildFile ("Factory"), movedPresets.getChildFile ("User/Init"),
                                movedIRs.getChildFile ("Factory"), movedIRs.getChildFile ("User") })
        EXPECT_TRUE (folder.isDirectory()) << folder.getFullPathName();

    EXPECT_EQ (scans, 1);
    EXPECT_TRUE (manager().isPresetRootValid());
    // Banks come Factory then User, and the created Init folder already counts as a User category.
    EXPECT_EQ (manager().getBanks(), list ({ "Factory", "User" }));
    EXPECT_EQ (manager().getCategories ("User"), list ({ "Init" }));
}

TEST_F (PresetManagerTest, ScanListsPresetFilesDirectlyInsideCategoriesOnly)
{
    // Each file tests one rule. a.cvn is listed. b.txt has another extension, deep/c.cvn is one
    // level too deep, readme.cvn lies in a bank rather than a category, and loose.cvn lies at the
    // root; none of these four is listed.
    temp.write ("Library/Presets/Factory/Bass/a.cvn", "x");
    temp.write ("Library/Presets/Factory/Bass/b.txt", "x");
    temp.write ("Library/Presets/Factory/Bass/deep/c.cvn", "x");
    temp.write ("Library/Presets/Factory/readme.cvn", "x");
    temp.write ("Library/Presets/loose.cvn", "x");
    (presets() / "User/Init").createDirectory();

    manager().scanPresets();

    // A scan of an existing root calls onPresetsScanned once.
    EXPECT_EQ (scans, 1);
    // "deep" sits inside Bass, so it is not a category, and the file readme.cvn in Factory is not
    // one either.
    EXPECT_EQ (manager().getCategories ("Factory"), list ({ "Bass" }));
    EXPECT_EQ (manager().getPresetNames ("Factory", "Bass"), list ({ "a" }));
    EXPECT_EQ (manager().getCategories ("User"), list ({ "Init" }));
    // An empty category is still listed; asking for an unknown bank or category below gives an
    // empty list, not an error.
    EXPECT_TRUE (manager().getPresetNames ("User", "Init").isEmpty());
    EXPECT_TRUE (manager().getCategories ("Other").isEmpty());
    EXPECT_TRUE (manager().getPresetNames ("Factory", "Keys").isEmpty());
}

// Sorted by code point, so upper case comes before lower case: 'A' (65) < 'K' (75) < 'b' (98)
// gives Ambient, Keys, bass.
TEST_F (PresetManagerTest, CategoriesComeInCodePointOrderAndARescanForgetsRemovedOnes)
{
    for (auto* name : { "bass", "Keys", "Ambient" })
        (presets() / "Factory" / name).createDirectory();

    manager().scanPresets();
    EXPECT_EQ (manager().getCategories ("Factory"), list ({ "Ambient", "Keys", "bass" }));

    (presets() / "Factory/Keys").deleteRecursively();
    // The second scan rebuilds the list, so the deleted Keys is gone and each scan counts once.
    manager().scanPresets();
    EXPECT_EQ (manager().getCategories ("Factory"), list ({ "Ambient", "bass" }));
    EXPECT_EQ (scans, 2);
}

TEST_F (PresetManagerTest, LoadingByNameSetsTheBankAndLoadingAFileKeepsIt)
{
    // A real preset in the library; b.cvn below lies outside it.
    temp.write ("Library/Presets/Factory/Bass/a.cvn", streamOf (treeWith (stateA)));
    const auto elsewhere = temp.write ("Downloads/b.cvn", streamOf (treeWith (stateB)));

    // The file for a name is root / bank / category / name plus ".cvn".
    EXPECT_EQ (manager().getPresetFile ("Factory", "Bass", "a"), presets() / "Factory/Bass/a.cvn");

    // Loading by bank, category and name records the bank as currentBank.
    manager().loadPreset ("Factory", "Bass", "a");
    expectValues (*processor, stateA);
    EXPECT_EQ (manager().currentBank, "Factory");
    EXPECT_EQ (loads, 1);

    // A file loaded by path has no bank of its own, so currentBank stays "Factory" from the load
    // before.
    manager().loadPresetFromFile (elsewhere);
    expectValues (*processor, stateB);
    EXPECT_EQ (manager().currentBank, "Factory");
    EXPECT_EQ (loads, 2);
}

// Only a tree of the type the manager writes is taken. "parameters" differing in case only is
// refused too, so the type compare is case sensitive.
TEST_F (PresetManagerTest, TreeOfAnotherTypeIsIgnored)
{
    const auto preset = treeWith (stateA);

    for (auto* type : { "Other", "parameters" })
    {
        SCOPED_TRACE (type);
        // Same properties and children as a real preset; only the type differs, so the type alone
        // causes the refusal.
        juce::ValueTree foreign { juce::Identifier (type) };
        foreign.copyPropertiesAndChildrenFrom (preset, nullptr);
        const auto file = temp.write ("foreign.cvn", streamOf (foreign));

        // The state is compared as XML before and after, and no load callback may run.
        const auto before = stateXml();
        manager().loadPresetFromFile (file);
        EXPECT_EQ (stateXml(), before);
        EXPECT_EQ (loads, 0);
    }
}

//==============================================================================
TEST_F (PresetManagerTest, SavedPresetHoldsTheCurrentValuesAndLoadsBack)
{
    // No message loop runs here, so JUCE's timer never copied these values into the tree.
    apply (*processor, stateA);
    // The IR file name is a property of the state tree, so it travels with the preset and is
    // checked after loading.
    processor->apvts.state.setProperty (CorvanelAudioProcessor::IR_FILE_PROPERTY, "Hall.wav", nullptr);

    // savePreset takes a category and a name and always saves into the User bank, giving
    // User/Drums/Kick.cvn.
    ASSERT_TRUE (manager().savePreset ("Drums", "Kick"));

    const auto file = presets() / "User/Drums/Kick.cvn";
    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    // 11 bytes = "Parameters" (10 characters) plus its zero terminator, the header checked next.
    ASSERT_GT (written.getSize(), 11u);
    EXPECT_EQ (std::memcmp (written.getData(), "Parameters\0", 11), 0);

    const auto tree = juce::ValueTree::readFromData (written.getData(), written.getSize());
    // The file stores the plain value, 0.25, not a 0..1 value.
    EXPECT_DOUBLE_EQ ((double) tree.getChildWithProperty ("id", ParamIDs::dryWet).getProperty ("value"), 0.25);

    EXPECT_EQ (scans, 1); // saving rescans
    EXPECT_EQ (manager().getPresetNames ("User", "Drums"), list ({ "Kick" }));

    // Both the values and the IR property are changed, so the load has to bring back each of them.
    apply (*processor, stateB);
    processor->apvts.state.removeProperty (CorvanelAudioProcessor::IR_FILE_PROPERTY, nullptr);

    manager().loadPresetFromFile (file);
    expectValues (*processor, stateA);
    EXPECT_EQ (processor->getIRFileName(), "Hall.wav");
    EXPECT_EQ (loads, 1);
}

TEST_F (PresetManagerTest, SavingTwiceUnderOneNameKeepsOneFileWithTheSecondState)
{
    apply (*processor, stateA);
    ASSERT_TRUE (manager().savePreset ("Drums", "Kick"));
    apply (*processor, stateB);
    ASSERT_TRUE (manager().savePreset ("Drums", "Kick"));

    // The exact listing of the folder, so any temporary or backup file left by the second save
    // fails the test.
    EXPECT_EQ (temp.listAll(), list ({ "Library", "Library/Presets", "Library/Presets/User", "Library/Presets/User/Drums",
                                       "Library/Presets/User/Drums/Kick.cvn" }));
    EXPECT_EQ (manager().getPresetNames ("User", "Drums"), list ({ "Kick" }));

    // stateA is set again before loading so that the loaded file must hold stateB.
    apply (*processor, stateA);
    manager().loadPresetFromFile (presets() / "User/Drums/Kick.cvn");
    expectValues (*processor, stateB);
}

TEST_F (PresetManagerTest, UserCategoriesFallBackToGeneralAndSavingCreatesTheCategory)
{
    // "General" is offered while the User bank has no category, whether its folder is missing or
    // empty.
    EXPECT_EQ (manager().getUserCategories(), list ({ "General" }));
    (presets() / "User").createDirectory();
    EXPECT_EQ (manager().getUserCategories(), list ({ "General" }));

    ASSERT_TRUE (manager().savePreset ("Pads", "Wide"));
    EXPECT_TRUE ((presets() / "User/Pads/Wide.cvn").existsAsFile());
    // Once a real category exists, the "General" fallback is no longer listed.
    EXPECT_EQ (manager().getUserCategories(), list ({ "Pads" }));
}

TEST_F (PresetManagerTest, FailedSaveReportsFailureAndLeavesTheExistingPresetAlone)
{
    apply (*processor, stateA);
    ASSERT_TRUE (manager().savePreset ("Drums", "Kick"));
    const auto folder = presets() / "User/Drums";
    const auto file = folder / "Kick.cvn";
    juce::MemoryBlock original;
    ASSERT_TRUE (file.loadFileAsData (original));
    apply (*processor, stateB);

    // The first preset's bytes must be unchanged and the folder must hold only that one file: no
    // temporary file, no partial copy.
    const auto expectUntouched = [&]
    {
        juce::MemoryBlock now;
        EXPECT_TRUE (file.loadFileAsData (now));
        EXPECT_TRUE (now == original);
        EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1) << "left-overs";
    };

    {
        SCOPED_TRACE ("disk full");
        // Caps how large a file this process may write, standing in for a full disk; the
        // expectation relies on a whole preset being larger than 512 bytes.
        ScopedFileSizeLimit limit (512);
        const bool saved = manager().savePreset ("Drums", "Kick");
        EXPECT_FALSE (saved);
    }
    expectUntouched();

    {
        SCOPED_TRACE ("read-only folder");
        ::chmod (folder.getFullPathName().toRawUTF8(), 0555);
        // Tries to create a file in the folder after chmod to learn whether the permissions
        // actually bind this process.
        const auto probe = folder / "probe";

        // Root ignores folder permissions; the case then says nothing.
        if (probe.create().failed())
        {
            EXPECT_FALSE (manager().savePreset ("Drums", "Kick"));
            expectUntouched();
        }

        // Removes the probe in case it was created, before the folder is made writable again.
        probe.deleteFile();
        ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
    }

    {
        // A folder named like the preset file: the save must fail and must not remove the folder
        // to make room.
        SCOPED_TRACE ("a folder in the way");
        (folder / "Snare.cvn").createDirectory();
        EXPECT_FALSE (manager().savePreset ("Drums", "Snare"));
        EXPECT_TRUE ((folder / "Snare.cvn").isDirectory());
    }
}

TEST_F (PresetManagerTest, NamesThatWouldLeaveTheirFolderAreRefused)
{
    // Valid presets wherever a refused name would lead, so a refusal is told from a miss.
    temp.write ("Library/Presets/Factory/x.cvn", streamOf (treeWith (stateA)));
    // Name "a/b" in Factory/Bass would lead here. Category "../x" in Factory resolves to
    // Presets/x/p.cvn, and name "../x" in Factory/Bass to Factory/x.cvn.
    temp.write ("Library/Presets/Factory/Bass/a/b.cvn", streamOf (treeWith (stateA)));
    temp.write ("Library/Presets/x/p.cvn", streamOf (treeWith (stateA)));
    // A full path given as the category makes getChildFile return that path itself, here
    // Outside/p.cvn.
    const auto outside = temp.write ("Outside/p.cvn", streamOf (treeWith (stateA)));
    // An IR whose file name starts with "~", which the copy into the library must refuse.
    const auto irWithTilde = temp.write ("Downloads/~x.wav", "RIFF");

    const juce::String badNames[] = { "../x", "~x", "/tmp/x", "a/b", "a\\b", "..", ".", "", "c:x",
                                      outside.getParentDirectory().getFullPathName() };
    // Where "/tmp/x" would lead as a name or a category (another program may own /tmp/x itself).
    const auto escapedFiles = [] { return juce::File ("/tmp/x.cvn").exists() || juce::File ("/tmp/x/p.cvn").exists(); };
    // Taken before the loop, so a /tmp file owned by another program does not count as one this
    // test made.
    const bool escapedBefore = escapedFiles();
    const auto before = temp.listAll();
    const auto stateBefore = stateXml();

    for (const auto& bad : badNames)
    {
        SCOPED_TRACE (bad.toStdString());
        // Every position of every refused name gives an empty File, never a path that would reach
        // another preset.
        EXPECT_EQ (manager().getPresetFile ("Factory", "Bass", bad), juce::File());
        EXPECT_EQ (manager().getPresetFile ("Factory", bad, "p"), juce::File());
        EXPECT_EQ (manager().getPresetFile (bad, "Bass", "p"), juce::File());

        // These loads would reach the valid presets written above; the checks after the loop show
        // none happened.
        manager().loadPreset ("Factory", "Bass", bad);
        manager().loadPreset ("Factory", bad, "p");
        manager().loadPreset (bad, "Bass", "p");

        // Saving is refused whether the bad name is the category or the preset name.
        EXPECT_FALSE (manager().savePreset (bad, "p"));
        EXPECT_FALSE (manager().savePreset ("Cat", bad));
    }

    EXPECT_EQ (loads, 0);
    EXPECT_EQ (stateXml(), stateBefore);
    EXPECT_TRUE (manager().currentBank.isEmpty());

    EXPECT_FALSE (manager().saveIRToUserLibrary (irWithTilde));

    // Nothing was created or removed anywhere under the temporary folder.
    EXPECT_EQ (temp.listAll(), before);
    EXPECT_EQ (escapedFiles(), escapedBefore);
}

//==============================================================================
TEST_F (PresetManagerTest, ImpulseResponseIsCopiedIntoTheUserLibraryOnce)
{
    const auto hall = temp.write ("Downloads/Hall.wav", "first hall");
    const auto sameName = temp.write ("Elsewhere/Hall.wav", "second hall");

    // The first copy also creates the Factory folder of the IR library.
    EXPECT_TRUE (manager().saveIRToUserLibrary (hall));
    EXPECT_TRUE ((irs() / "Factory").isDirectory());
    EXPECT_EQ ((irs() / "User/Hall.wav").loadFileAsString(), "first hall");

    // A different file with the same name reports success but leaves the copy already there
    // untouched.
    EXPECT_TRUE (manager().saveIRToUserLibrary (sameName));
    EXPECT_EQ ((irs() / "User/Hall.wav").loadFileAsString(), "first hall");
    EXPECT_EQ ((irs() / "User").findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1);

    // An empty File, a missing file and a folder each report failure.
    EXPECT_FALSE (manager().saveIRToUserLibrary (juce::File()));
    EXPECT_FALSE (manager().saveIRToUserLibrary (temp / "Downloads/Missing.wav"));
    EXPECT_FALSE (manager().saveIRToUserLibrary (temp / "Downloads"));
}

TEST_F (PresetManagerTest, ResponseChosenOutsideTheLibraryGetsALibraryFileItsNameFinds)
{
    const auto outside = temp.write ("Downloads/Hall.wav", "downloaded hall");
    const auto otherHall = temp.write ("Elsewhere/Hall.wav", "another hall");
    const auto inUser = temp.write ("Library/IRs/User/Room.wav", "user room");
    const auto inFactory = temp.write ("Library/IRs/Factory/Plate.wav", "factory plate");

    // A file already in the library is used where it is; nothing is copied.
    EXPECT_EQ (manager().addIRToLibrary (inUser), inUser);
    // Files already in the User or Factory library come back unchanged and are not copied into
    // User.
    EXPECT_EQ (manager().addIRToLibrary (inFactory), inFactory);
    EXPECT_FALSE ((irs() / "User/Plate.wav").exists());

    // Outside: copied under its own name, and found again on a second choice.
    EXPECT_EQ (manager().addIRToLibrary (outside), irs() / "User/Hall.wav");
    // A file from outside is copied into User under its own name. Choosing it again returns the
    // same copy, so a match is recognised by its content.
    EXPECT_EQ ((irs() / "User/Hall.wav").loadFileAsString(), "downloaded hall");
    EXPECT_EQ (manager().addIRToLibrary (outside), irs() / "User/Hall.wav");

    // A different file of the same name keeps the library's file and takes the next free name.
    EXPECT_EQ (manager().addIRToLibrary (otherHall), irs() / "User/Hall (2).wav");
    // Hall.wav already holds other bytes, so the new file becomes "Hall (2).wav"; choosing it
    // again finds that copy instead of making a third.
    EXPECT_EQ ((irs() / "User/Hall.wav").loadFileAsString(), "downloaded hall");
    EXPECT_EQ ((irs() / "User/Hall (2).wav").loadFileAsString(), "another hall");
    EXPECT_EQ (manager().addIRToLibrary (otherHall), irs() / "User/Hall (2).wav");

    // A folder in the way of a name is passed over like a different file.
    (irs() / "User/Hall (3).wav").createDirectory();
    const auto third = temp.write ("Third/Hall.wav", "third hall");
    // Hall.wav and Hall (2).wav hold other bytes and Hall (3).wav is a folder, so the next free
    // name is Hall (4).wav.
    EXPECT_EQ (manager().addIRToLibrary (third), irs() / "User/Hall (4).wav");

    // In a sub-folder of the library the name would not find it: copied like any other.
    const auto nested = temp.write ("Library/IRs/User/Old/Cave.wav", "nested cave");
    // Only files directly in User or Factory count as in the library; a file in User/Old is copied
    // up into User.
    EXPECT_EQ (manager().addIRToLibrary (nested), irs() / "User/Cave.wav");

    EXPECT_EQ (manager().addIRToLibrary (juce::File()), juce::File());
    EXPECT_EQ (manager().addIRToLibrary (temp / "Downloads/Missing.wav"), juce::File());
    EXPECT_EQ (manager().addIRToLibrary (temp / "Downloads"), juce::File());
    // A source whose name starts with "~" gets no library file, just like an empty, missing or
    // folder source.
    EXPECT_EQ (manager().addIRToLibrary (temp.write ("Downloads/~Tilde.wav", "x")), juce::File());

    // No temporary file is left beside the copies.
    EXPECT_EQ ((irs() / "User").findChildFiles (juce::File::findFiles, false, "*.tmp").size(), 0);
}

TEST_F (PresetManagerTest, ResponseThatCannotBeCopiedGetsNoLibraryFile)
{
    // 200000 bytes, far above the 1000-byte limit, so the copy is cut short.
    const auto outside = temp.write ("Downloads/Big.wav", juce::String::repeatedString ("x", 200000));

    {
        ScopedFileSizeLimit limit (1000);
        EXPECT_EQ (manager().addIRToLibrary (outside), juce::File());
        // A cut-short copy is not kept, and reports failure instead of success.
        EXPECT_FALSE (manager().saveIRToUserLibrary (outside)); // the same copy: a cut-short file is no copy
    }

    // Nothing is left in User: neither a partial file nor a temporary one.
    EXPECT_FALSE ((irs() / "User/Big.wav").exists());
    EXPECT_EQ ((irs() / "User").findChildFiles (juce::File::findFiles, false, "*").size(), 0);

    // A User folder that cannot be made (a plain file in its place) fails the same way.
    (irs() / "User").deleteRecursively();
    // A plain file where the User folder should be, so the folder cannot be created.
    temp.write ("Library/IRs/User", "not a folder");
    EXPECT_EQ (manager().addIRToLibrary (outside), juce::File());
}

namespace
{
// The adds each writer makes; it also sizes the per-writer report arrays.
constexpr int addsPerWriter = 100;

/** Shared with the two forked writers: how far each has come, and the library file each add
    reported (empty when it reported no copy). */
struct SharedAdds
{
    // reached[w] holds how many adds writer w has started, so a writer starts add i only once its
    // partner has also reached i + 1.
    std::atomic<int> reached[2] {};
    // Fixed-size text rather than juce::String, since it lives in memory both processes see.
    // strncpy copies at most 255 bytes into zeroed storage, so each entry stays terminated, but a
    // longer path would be cut.
    char reported[2][addsPerWriter][256] {};
};

/** A source's bytes: each writer's own unless the content is shared, sizes apart, so that
    another writer's file or a cut one shows. */
juce::MemoryBlock responseBytes (int writer, int add, bool sameContent)
{
    // With shared content both writers take owner 0 and produce identical bytes for the same add.
    const auto owner = sameContent ? 0 : writer;
    // Sizes keep sources apart. Writer 0, add 5 gives 200000 + 485 characters after the first line
    // and writer 1, add 5 gives 170485, so a swapped or cut copy shows up as a different size.
    const auto text = "writer " + std::to_string (owner) + " response " + std::to_string (add) + "\n"
                    + std::string ((size_t) (200000 - 30000 * owner + 97 * add), (char) ('a' + owner));
    return { text.data(), text.size() };
}
} // namespace

TEST_F (PresetManagerTest, TwoProcessesAddingResponsesAtOnceEachGetAWholeCopyOfTheirOwn)
{
    // As two hosts (or a host running each plug-in in a process of its own) sharing the library.
    struct Case
    {
        const char* name;
        bool sameNames, sameContent;
    };

    test::SharedMemory<SharedAdds> shared;
    ASSERT_TRUE (shared.isValid());
    const auto userFolder = irs() / "User";

    for (const auto& c : { Case { "different names", false, false },
                           Case { "same names, different content", true, false },
                           Case { "same names and content", true, true } })
    {
        SCOPED_TRACE (c.name);
        // Each case starts from an empty User folder, recreated by ensureIRFolderStructure.
        userFolder.deleteRecursively();
        manager().ensureIRFolderStructure();

        std::vector<juce::File> sources[2];
        for (int w = 0; w < 2; ++w)
            for (int i = 0; i < addsPerWriter; ++i)
            {
                // With shared names both writers choose "Hall i.wav" from different Downloads
                // folders; otherwise their names never meet.
                const auto name = (c.sameNames ? "Hall " : w == 0 ? "Plate " : "Spring ") + juce::String (i) + ".wav";
                sources[w].push_back (temp.write ("Downloads " + juce::String (w) + "/" + name, responseBytes (w, i, c.sameContent)));
            }

        // Clears progress and reports left by the previous case.
        shared.reset();
        pid_t writers[2];

        for (int w = 0; w < 2; ++w)
        {
            // Both processes start each add together; a writer whose partner is gone gives up.
            writers[w] = test::forkProcess ([&, w]
            {
                for (int i = 0; i < addsPerWriter; ++i)
                {
                    shared->reached[w] = i + 1;
                    // A minute's wait at most; giving up returns false, which the parent sees as a
                    // failed writer.
                    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
                    while (shared->reached[1 - w].load() <= i)
                    {
                        if (juce::Time::getMillisecondCounter() > deadline)
                            return false;
                        std::this_thread::yield();
                    }

                    // Each child uses its own forked copy of the fixture's manager, as a separate
                    // process would.
                    const auto file = manager().addIRToLibrary (sources[w][(size_t) i]).getFullPathName();
                    std::strncpy (shared->reported[w][i], file.toRawUTF8(), sizeof (shared->reported[w][i]) - 1);
                }

                return true;
            });
            ASSERT_GT (writers[w], 0);
        }

        // `&` rather than `&&`, so succeeded runs for the second writer even when the first
        // failed.
        const auto bothFinished = test::succeeded (writers[0]) & test::succeeded (writers[1]);
        ASSERT_TRUE (bothFinished) << "a writer ended early";

        // Read once both are done: a copy that was reported made must not be replaced afterwards.
        struct Faults
        {
            int count = 0;
            std::string first;

            void add (const juce::String& what)
            {
                if (count++ == 0)
                    first = what.toStdString();
            }
        } refused, wrongBytes, sharedWithOther;

        // Each reported file mapped to the bytes it should hold. The same file reported for
        // identical bytes is allowed; reported for other bytes, it is counted as shared with
        // another writer.
        std::map<juce::File, juce::MemoryBlock> reportedContent;

        for (int i = 0; i < addsPerWriter; ++i)
            for (int w = 0; w < 2; ++w)
            {
                const auto source = sources[w][(size_t) i].getFullPathName();
                const juce::String path (shared->reported[w][i]);

                // An empty report means the add gave no library file.
                if (path.isEmpty())
                {
                    refused.add (source);
                    continue;
                }

                const juce::File file (path);
                juce::MemoryBlock held;
                const auto expected = responseBytes (w, i, c.sameContent);

                // A reported copy must lie directly in User and hold exactly its source's bytes,
                // read only after both writers are done.
                if (file.getParentDirectory() != userFolder || ! file.loadFileAsData (held) || held != expected)
                    wrongBytes.add (path + " (for " + source + ") holds " + juce::String (held.getSize()) + " other bytes");

                const auto [entry, first] = reportedContent.emplace (file, expected);
                if (! first && entry->second != expected)
                    sharedWithOther.add (path);
            }

        juce::StringArray unreported;
        // Any entry in User that no add reported is a left-over temporary file or a copy nobody
        // was given.
        for (const auto& entry : userFolder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            if (reportedContent.count (entry) == 0)
                unreported.add (entry.getFileName());

        const auto adds = 2 * addsPerWriter;
        EXPECT_EQ (refused.count, 0) << "of " << adds << " adds on a healthy disk got no library file; first: " << refused.first;
        EXPECT_EQ (wrongBytes.count, 0) << "of " << adds << " adds reported a file of other bytes; first: " << wrongBytes.first;
        EXPECT_EQ (sharedWithOther.count, 0) << "of " << adds << " adds reported a file also reported for other bytes; first: "
                                             << sharedWithOther.first;
        // Temporary files, or copies nobody was given (the same content twice is kept once).
        EXPECT_TRUE (unreported.isEmpty()) << unreported.joinIntoString (", ");
    }
}

//==============================================================================
TEST_F (PresetManagerTest, ReaderTakesEveryKindOfValueJuceWrites)
{
    // Adds a property of each kind of var JUCE can write, plus a nested child, to a real preset
    // tree.
    auto tree = treeWith (stateA);
    tree.setProperty ("int", 42, nullptr);
    tree.setProperty ("int64", (juce::int64) 1 << 40, nullptr);
    tree.setProperty ("yes", true, nullptr);
    tree.setProperty ("no", false, nullptr);
    tree.setProperty ("double", -1.5, nullptr);
    tree.setProperty ("text", juce::String (juce::CharPointer_UTF8 ("Hall \xc3\xa9t\xc3\xa9")), nullptr);
    tree.setProperty ("empty", juce::String(), nullptr);
    tree.setProperty ("binary", juce::var (juce::MemoryBlock ("\0\1\2", 3)), nullptr);
    tree.setProperty ("array", juce::Array<juce::var> { 1, "two", juce::Array<juce::var> { 3.0 } }, nullptr);
    juce::ValueTree extra ("Extra");
    extra.appendChild (juce::ValueTree ("Inner").setProperty ("k", "v", nullptr), nullptr);
    tree.appendChild (extra, nullptr);

    const auto file = temp.write ("rich.cvn", streamOf (tree));

    // The static reader must return a tree equivalent to the one written, extra properties and
    // children included.
    EXPECT_TRUE (PresetManager::readPresetTree (file).isEquivalentTo (tree));

    // The extras do not stop the preset's parameter values from loading.
    manager().loadPresetFromFile (file);
    expectValues (*processor, stateA);
    EXPECT_EQ (loads, 1);
}

TEST_F (PresetManagerTest, StoredValuesThatAreNotNumbersTakeTheDefault)
{
    // A preset holding NaN loaded NaN into the parameter, and saving it kept the NaN.
    auto tree = treeWith (stateA);
    // One value is a real NaN double and another is the text "nan", so both ways of storing it are
    // covered.
    tree.getChildWithProperty ("id", ParamIDs::deClick).setProperty ("value", std::numeric_limits<double>::quiet_NaN(), nullptr);
    tree.getChildWithProperty ("id", ParamIDs::dryWet).setProperty ("value", "nan", nullptr);
    // stateB is set first, so a parameter left alone by the load would show a value other than its
    // default.
    apply (*processor, stateB);

    // The load still succeeds; only the two bad values fall back to their defaults.
    ASSERT_TRUE (manager().loadPresetFromFile (temp.write ("nan.cvn", streamOf (tree))));

    for (const auto* id : { ParamIDs::deClick, ParamIDs::dryWet })
    {
        auto* parameter = processor->apvts.getParameter (id);
        EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue()) << id;
    }
    // The remaining parameters take stateA's values from the file.
    expectValues (*processor, { { ParamIDs::gridSize, 2.0f }, { "StepMode_5", 7.0f }, { ParamIDs::filter1Cutoff, 1000.0f } });
}

TEST_F (PresetManagerTest, TextThatIsNotWellFormedUtf8IsRefused)
{
    // JUCE's own check lets overlong forms through; a name kept that way lost its terminating
    // zero when the preset was saved again, so the saved file could not be read. Each case
    // loads when the same places hold plain ASCII.
    const auto header = text ("Parameters");

    // Builds a file whose one child has the given type, per the case names below; the type is
    // passed as raw bytes.
    const auto childTyped = [&] (const char* type) { return header + bytes ({ 0, 1, 1 }) + text (type) + bytes ({ 0, 0 }); };
    // A file holding one property with the given name.
    const auto propertyNamed = [&] (const char* name) { return header + bytes ({ 1, 1 }) + text (name) + bytes ({ 1, 2, 5, 0, 0 }); };
    // A file holding one text property "a" with the given raw UTF-8 bytes.
    const auto textValue = [&] (std::initializer_list<int> utf8)
    {
        auto value = bytes ({ 5 }) + bytes (utf8) + bytes ({ 0 });
        // The value's size goes into a single byte, so a value built here must stay under 256
        // bytes.
        return header + bytes ({ 1, 1 }) + text ("a") + bytes ({ 1, (int) value.getSize() }) + value + bytes ({ 0 });
    };

    // Each bad entry has a good twin of the same byte length at the same place, so only the bytes'
    // validity differs.
    const struct
    {
        const char* what;
        juce::MemoryBlock bad, good;
    } cases[] = {
        { "overlong '-' in a child's type", childTyped ("P\xc0\xad" "AM"), childTyped ("P--AM") },
        { "overlong '/' in a property name", propertyNamed ("\xe0\x80\xaf" "id"), propertyNamed ("abcid") },
        { "invalid byte in a text value", textValue ({ 'x', 0xff }), textValue ({ 'x', 'y' }) },
        { "UTF-16 surrogate in a text value", textValue ({ 0xed, 0xa0, 0x80 }), textValue ({ 0xe2, 0x82, 0xac }) },
        { "code point above U+10FFFF", textValue ({ 0xf4, 0x90, 0x80, 0x80 }), textValue ({ 0xf0, 0x9d, 0x84, 0x9e }) },
    };

    // A bad file changes nothing; its twin must then load, which proves the bad bytes alone caused
    // the refusal.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = stateXml();
        manager().loadPresetFromFile (temp.write ("bad.cvn", c.bad));
        EXPECT_EQ (stateXml(), before);
        EXPECT_EQ (loads, 0);

        EXPECT_TRUE (manager().loadPresetFromFile (temp.write ("good.cvn", c.good)));
        EXPECT_EQ (loads, 1);
        // Reset so the next case's bad file is again checked against zero loads.
        loads = 0;
    }
}

TEST_F (PresetManagerTest, DamagedOrCraftedFilesChangeNothing)
{
    const auto valid = streamOf (treeWith (stateA));
    const auto header = text ("Parameters");
    // Used as the count in each "huge" or "claiming 2 G" case below.
    const auto hugeCount = bytes ({ 4, 0xff, 0xff, 0xff, 0x7f });
    const auto oneProperty = bytes ({ 1, 1 }); // a count: one byte follows, holding 1

    // Each case is either refused whole or loads; none may change the state or call
    // onPresetLoaded.
    std::vector<std::pair<std::string, juce::MemoryBlock>> cases {
        { "empty file", {} },
        { "type without its terminator", text ("Parameters", false) },
        { "type only", header },
        { "trailing bytes", valid + text ("x") },
        { "XML instead of a value tree", text ("<?xml version=\"1.0\"?><Parameters/>") },
        { "huge property count", header + hugeCount },
        { "huge child count", header + bytes ({ 0 }) + hugeCount },
        { "negative child count", header + bytes ({ 0, 0x81, 5 }) },
        { "count longer than four bytes", header + bytes ({ 0, 5, 1, 0, 0, 0, 0 }) },
        { "text value claiming 2 GB", header + oneProperty + text ("a") + hugeCount + bytes ({ 5, 'x', 0, 0 }) },
        { "binary value claiming 2 GB", header + oneProperty + text ("a") + hugeCount + bytes ({ 8, 0 }) },
        { "array claiming 2 G items", header + oneProperty + text ("a") + bytes ({ 1, 6, 7 }) + hugeCount + bytes ({ 0 }) },
        { "int of the wrong size", header + oneProperty + text ("a") + bytes ({ 1, 3, 1, 7, 0 }) + bytes ({ 0 }) },
    };

    // Cuts of a valid preset: 11 bytes is the header with its terminator only, 12 one byte past
    // it, then 40 bytes, half the file and all but the last byte.
    for (auto cut : { (size_t) 11, (size_t) 12, (size_t) 40, valid.getSize() / 2, valid.getSize() - 1 })
        cases.push_back ({ "truncated to " + std::to_string (cut) + " bytes", juce::MemoryBlock (valid.getData(), cut) });

    {
        // Nesting far deeper than any preset: a recursive reader would run out of stack.
        juce::MemoryOutputStream deep;
        // Each level holds a child of type "a" that holds the next, ending in an empty one.
        deep << header << bytes ({ 0, 1 });
        for (int i = 0; i < 200000; ++i)
            deep << text ("a") << bytes ({ 0, 1 });
        deep << text ("a") << bytes ({ 0, 0 });
        cases.push_back ({ "200000 levels deep", deep.getMemoryBlock() });
    }
    {
        juce::MemoryOutputStream many;
        many << header << bytes ({ 0, 3, 0xa0, 0x86, 0x01 }); // 100000 children
        for (int i = 0; i < 100000; ++i)
            many << text ("a") << bytes ({ 0, 0 });
        cases.push_back ({ "100000 children", many.getMemoryBlock() });
    }
    {
        auto big = treeWith (stateA);
        // 2 << 20 = 2097152 characters, over the 1 MB the case names.
        big.setProperty ("padding", juce::String::repeatedString ("x", 2 << 20), nullptr);
        cases.push_back ({ "well-formed but over 1 MB", streamOf (big) });
    }

    // Taken once: no case may change the state, so every case is compared against the same XML.
    const auto before = stateXml();

    for (const auto& [name, content] : cases)
    {
        SCOPED_TRACE (name);
        // The same file name is written over for each case.
        manager().loadPresetFromFile (temp.write ("crafted.cvn", content));
        EXPECT_EQ (stateXml(), before);
        EXPECT_EQ (loads, 0);
    }

    if (juce::File ("/dev/zero").existsAsFile())
    {
        manager().loadPresetFromFile (juce::File ("/dev/zero")); // endless: read up to the limit only
        EXPECT_EQ (loads, 0);
    }

    // The same bytes, complete, do load.
    manager().loadPresetFromFile (temp.write ("complete.cvn", valid));
    // The valid bytes load, so the refusals above came from the damage and not from reading the
    // file.
    expectValues (*processor, stateA);
    EXPECT_EQ (loads, 1);
}
