// The settings file: its place under HOME, the built-in defaults, immediate saving and the
// rules for missing, empty and hand-edited values. TestMain points HOME at a temporary folder.
#include "core/PluginProcessor.h"
#include "core/state/PluginSettings.h"
#include "support/ForkedProcesses.h"
#include "support/JucePrinters.h"
#include "support/ScopedReadOnly.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
juce::File home() { return juce::File (juce::String (std::getenv ("HOME"))); }
juce::File documents() { return home().getChildFile ("Documents"); }
juce::File settingsFile() { return home().getChildFile ("Pellomar/Corvanel.xml"); }

/** Keeps the settings file as it is on disk and puts it back afterwards, so a test may
    remove or hand-write it without touching other tests. */
class SettingsFileGuard
{
public:
    SettingsFileGuard()
    {
        if ((existed = settingsFile().existsAsFile()))
            settingsFile().loadFileAsData (saved);
    }

    ~SettingsFileGuard()
    {
        if (existed)
            settingsFile().replaceWithData (saved.getData(), saved.getSize());
        else
            settingsFile().deleteFile();
    }

private:
    bool existed = false;
    juce::MemoryBlock saved;
};

/** Puts the shared settings object's three values back after a test that changes them. */
class SharedSettingsGuard
{
public:
    ~SharedSettingsGuard()
    {
        auto& settings = PluginSettings::getInstance();
        settings.setPresetRootFolder (presetRoot);
        settings.setIRRootFolder (irRoot);
        settings.setDefaultPresetFile (defaultPreset);
    }

private:
    juce::File presetRoot = PluginSettings::getInstance().getPresetRootFolder();
    juce::File irRoot = PluginSettings::getInstance().getIRRootFolder();
    juce::File defaultPreset = PluginSettings::getInstance().getDefaultPresetFile();
};

/** The value stored on disk under the key; "<missing>" or "<no file>" otherwise. */
juce::String valueOnDisk (const char* key)
{
    const auto xml = juce::parseXML (settingsFile());

    if (xml == nullptr)
        return "<no file>";

    for (auto* entry : xml->getChildWithTagNameIterator ("VALUE"))
        if (entry->getStringAttribute ("name") == key)
            return entry->getStringAttribute ("val");

    return "<missing>";
}

// Functions, not constants: HOME is set by the test entry point, after static initialisation.
juce::File defaultPresetFolder() { return documents().getChildFile ("PELLOMAR PLUGINS/Corvanel/Presets"); }
juce::File defaultIRFolder() { return documents().getChildFile ("PELLOMAR PLUGINS/Corvanel/IRs"); }
juce::File factoryDefaultPreset() { return defaultPresetFolder().getChildFile ("Factory/Default/Default Preset.cvn"); }
} // namespace

TEST (PluginSettings, WithoutAFileEveryValueIsItsBuiltInDefault)
{
    SettingsFileGuard guard;
    settingsFile().deleteFile();

    EXPECT_EQ (PluginSettings::getDefaultPresetFolder(), defaultPresetFolder());
    EXPECT_EQ (PluginSettings::getDefaultIRFolder(), defaultIRFolder());
    EXPECT_EQ (PluginSettings::getFactoryDefaultPresetFile(), factoryDefaultPreset());

    PluginSettings settings;
    EXPECT_EQ (settings.getPresetRootFolder(), defaultPresetFolder());
    EXPECT_EQ (settings.getIRRootFolder(), defaultIRFolder());
    EXPECT_EQ (settings.getDefaultPresetFile(), factoryDefaultPreset());

    EXPECT_FALSE (settingsFile().exists()); // reading alone writes nothing
}

namespace
{
struct Setter
{
    const char* key;
    bool (PluginSettings::*set) (const juce::File&);
    juce::File (PluginSettings::*get)() const;
};

const Setter setters[] = {
    { "PresetRootFolder", &PluginSettings::setPresetRootFolder, &PluginSettings::getPresetRootFolder },
    { "IRRootFolder", &PluginSettings::setIRRootFolder, &PluginSettings::getIRRootFolder },
    { "DefaultPresetFile", &PluginSettings::setDefaultPresetFile, &PluginSettings::getDefaultPresetFile },
};
} // namespace

TEST (PluginSettings, EachSetterIsOnDiskWhenItReturnsAndSeenByEveryReader)
{
    SharedSettingsGuard restore;
    TemporaryFolder temp;
    auto& settings = PluginSettings::getInstance();
    ASSERT_EQ (&settings, &PluginSettings::getInstance());

    for (const auto& c : setters)
    {
        SCOPED_TRACE (c.key);
        const auto value = temp / (juce::String ("set ") + c.key);

        EXPECT_TRUE ((settings.*c.set) (value));

        EXPECT_EQ (valueOnDisk (c.key), value.getFullPathName());
        EXPECT_EQ ((settings.*c.get)(), value);

        PluginSettings freshReader; // another module's view: reads the file itself
        EXPECT_EQ ((freshReader.*c.get)(), value);
    }
}

TEST (PluginSettings, EmptyValuesMeanTheDefaults)
{
    SharedSettingsGuard restore;
    TemporaryFolder temp;
    auto& settings = PluginSettings::getInstance();

    settings.setPresetRootFolder (juce::File());
    settings.setIRRootFolder (juce::File());
    EXPECT_EQ (settings.getPresetRootFolder(), defaultPresetFolder());
    EXPECT_EQ (settings.getIRRootFolder(), defaultIRFolder());

    settings.setDefaultPresetFile (temp / "Mine.cvn");
    settings.clearDefaultPresetFile();
    EXPECT_EQ (valueOnDisk ("DefaultPresetFile"), "");
    EXPECT_EQ (settings.getDefaultPresetFile(), factoryDefaultPreset());

    // The factory default stays under the built-in folder whatever the configured root.
    settings.setPresetRootFolder (temp / "Elsewhere");
    EXPECT_EQ (settings.getDefaultPresetFile(), factoryDefaultPreset());
}

TEST (PluginSettings, HandWrittenFileIsReadWithCaseSensitiveKeysAndFullPathsOnly)
{
    SettingsFileGuard guard;
    TemporaryFolder temp;
    const auto presetFile = temp / "Chosen Default.cvn";

    settingsFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (settingsFile().replaceWithText (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
        "  <VALUE name=\"presetrootfolder\" val=\"" + (temp / "lower").getFullPathName() + "\"/>\n"
        "  <VALUE name=\"IRRootFolder\" val=\"relative/folder\"/>\n"
        "  <VALUE name=\"DefaultPresetFile\" val=\"" + presetFile.getFullPathName() + "\"/>\n"
        "</PROPERTIES>\n"));

    PluginSettings settings;
    EXPECT_EQ (settings.getPresetRootFolder(), defaultPresetFolder()); // key differs in case only
    EXPECT_EQ (settings.getIRRootFolder(), defaultIRFolder());         // not a full path
    EXPECT_EQ (settings.getDefaultPresetFile(), presetFile);
}

// A value the file cannot take would otherwise be used until the next start and then be gone:
// the setter says it failed, and every reader goes on with what the file holds.
TEST (PluginSettings, ASetterThatCannotWriteTheFileSaysSoAndChangesNothing)
{
    SharedSettingsGuard restore;
    TemporaryFolder temp;
    auto& settings = PluginSettings::getInstance();

    for (const auto& c : setters)
        ASSERT_TRUE ((settings.*c.set) (temp / "Before"));

    ASSERT_TRUE (settingsFile().existsAsFile());
    const std::pair<const char*, juce::File> lockedPlaces[] = {
        { "read-only settings folder", settingsFile().getParentDirectory() },
        { "read-only settings file", settingsFile() },
    };

    for (const auto& [what, place] : lockedPlaces)
    {
        for (const auto& c : setters)
        {
            SCOPED_TRACE (juce::String (what) + ", " + c.key);
            {
                ScopedReadOnly readOnly (place);
                EXPECT_FALSE ((settings.*c.set) (temp / "After"));
            }

            EXPECT_EQ ((settings.*c.get)(), temp / "Before");
            EXPECT_EQ (valueOnDisk (c.key), (temp / "Before").getFullPathName());
            PluginSettings nextStart;
            EXPECT_EQ ((nextStart.*c.get)(), temp / "Before");
        }
    }

    EXPECT_TRUE (settings.setIRRootFolder (temp / "After")) << "writable again";
    EXPECT_EQ (valueOnDisk ("IRRootFolder"), (temp / "After").getFullPathName());
}

// Two hosts open at once (or a host that runs each plug-in in a process of its own) each hold
// the settings as they read them at start. A value one of them saves must outlast the other's
// next save, whether the two save one after the other or at the same moment.
TEST (PluginSettings, TwoRunningProcessesEachKeepTheValueTheySaved)
{
    SettingsFileGuard guard;
    TemporaryFolder temp;
    test::StartLine line;
    ASSERT_TRUE (line.isValid());

    struct Case
    {
        const char* name;
        bool atOnce;
        int trials;
    };

    for (const auto& c : { Case { "one after the other", false, 10 }, Case { "at the same moment", true, 100 } })
    {
        SCOPED_TRACE (c.name);
        int lostValues = 0, failedSaves = 0;
        std::string firstFault;

        for (int trial = 0; trial < c.trials; ++trial)
        {
            const auto kept = temp / ("Kept " + juce::String (trial) + ".cvn");
            const auto irRoot = temp / ("IRs of A " + juce::String (trial));
            const auto presetRoot = temp / ("Presets of B " + juce::String (trial));

            settingsFile().deleteFile();
            ASSERT_TRUE (PluginSettings().setDefaultPresetFile (kept));
            line.reset();

            // Both have read the file before either saves. One after the other: B saves first,
            // then A, whose settings afterwards also show B's root.
            const auto a = test::forkProcess ([&]
            {
                PluginSettings settings;
                line.arriveAndWait();
                if (! c.atOnce)
                    line.waitForStep (1);
                return settings.setIRRootFolder (irRoot)
                    && settings.getIRRootFolder() == irRoot
                    && (c.atOnce || settings.getPresetRootFolder() == presetRoot);
            });
            const auto b = test::forkProcess ([&]
            {
                PluginSettings settings;
                line.arriveAndWait();
                const auto saved = settings.setPresetRootFolder (presetRoot);
                line.announceStep (1);
                return saved && settings.getPresetRootFolder() == presetRoot;
            });
            ASSERT_GT (a, 0);
            ASSERT_GT (b, 0);
            line.startWhenReady (2);

            failedSaves += (test::succeeded (a) ? 0 : 1) + (test::succeeded (b) ? 0 : 1);

            PluginSettings nextStart;
            const auto fault = valueOnDisk ("IRRootFolder") != irRoot.getFullPathName()         ? "A's IR root is gone"
                             : valueOnDisk ("PresetRootFolder") != presetRoot.getFullPathName() ? "B's preset root is gone"
                             : valueOnDisk ("DefaultPresetFile") != kept.getFullPathName()      ? "the default preset saved before is gone"
                             : nextStart.getIRRootFolder() != irRoot || nextStart.getPresetRootFolder() != presetRoot
                                   || nextStart.getDefaultPresetFile() != kept                 ? "a new process reads other values"
                                                                                                : "";

            if (*fault != 0)
            {
                ++lostValues;
                if (firstFault.empty())
                    firstFault = "trial " + std::to_string (trial) + ": " + fault;
            }
        }

        EXPECT_EQ (lostValues, 0) << "of " << c.trials << " trials; first: " << firstFault;
        EXPECT_EQ (failedSaves, 0) << "of " << 2 * c.trials << " saves (or a process saw other values than it saved)";
        EXPECT_EQ (settingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.tmp").size(), 0)
            << "a temporary file was left";
    }
}

// People keep such files among their own configuration files and link them in: a save goes
// into the linked file and the link stays.
TEST (PluginSettings, ASettingsFileThatIsALinkIsSavedThroughIt)
{
    SettingsFileGuard guard;
    TemporaryFolder temp;
    const auto linked = temp / "dotfiles/corvanel.xml";
    const auto kept = temp / "Kept.cvn";

    struct Case
    {
        const char* name;
        juce::String linkText;
    };

    const Case cases[] = {
        { "a link by full path", linked.getFullPathName() },
        { "a relative link", linked.getRelativePathFrom (settingsFile().getParentDirectory()) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (linked.getParentDirectory().createDirectory());
        ASSERT_TRUE (linked.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                             "  <VALUE name=\"DefaultPresetFile\" val=\"" + kept.getFullPathName() + "\"/>\n"
                                             "</PROPERTIES>\n"));
        settingsFile().deleteFile();
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
        ASSERT_EQ (::symlink (c.linkText.toRawUTF8(), settingsFile().getFullPathName().toRawUTF8()), 0);

        PluginSettings settings;
        ASSERT_EQ (settings.getDefaultPresetFile(), kept);
        EXPECT_TRUE (settings.setPresetRootFolder (temp / "Mine"));

        EXPECT_TRUE (settingsFile().isSymbolicLink()) << "the link was replaced by a file";
        EXPECT_EQ (settingsFile().getNativeLinkedTarget(), c.linkText);
        EXPECT_EQ (valueOnDisk ("PresetRootFolder"), (temp / "Mine").getFullPathName()); // read through the link
        EXPECT_EQ (valueOnDisk ("DefaultPresetFile"), kept.getFullPathName());
        EXPECT_EQ (PluginSettings().getPresetRootFolder(), temp / "Mine");
        EXPECT_EQ (linked.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*").size(), 1)
            << "a temporary file was left beside the linked file";
    }

    settingsFile().deleteFile();
}

// The settings object here stands for this process; a second one, with its own copy read at its
// start, for another process. A root the other saved reaches this process's instances at this
// process's next save of any setting, as a root set here does.
TEST (PluginSettings, ARootAnotherProcessSavedReachesThisProcesssInstancesAtItsNextSave)
{
    SharedSettingsGuard restore;
    TemporaryFolder temp;
    auto& settings = PluginSettings::getInstance();
    ASSERT_TRUE (settings.setPresetRootFolder (temp / "Ours"));

    CorvanelAudioProcessor processor;
    ASSERT_EQ (processor.presetManager.getPresetRoot(), temp / "Ours");

    PluginSettings otherProcess;
    ASSERT_TRUE ((temp / "Theirs/User/Pads").createDirectory());
    ASSERT_TRUE ((temp / "Theirs/User/Pads/Wide.cvn").replaceWithText ("a preset"));
    ASSERT_TRUE (otherProcess.setPresetRootFolder (temp / "Theirs"));

    EXPECT_EQ (processor.presetManager.getPresetRoot(), temp / "Ours") << "nothing here has read the file yet";

    ASSERT_TRUE (settings.setDefaultPresetFile (temp / "Mine.cvn"));
    EXPECT_EQ (settings.getPresetRootFolder(), temp / "Theirs");
    EXPECT_EQ (processor.presetManager.getPresetRoot(), temp / "Theirs");
    EXPECT_EQ (processor.presetManager.getPresetNames ("User", "Pads"), juce::StringArray { "Wide" }) << "rescanned";
    EXPECT_EQ (valueOnDisk ("DefaultPresetFile"), (temp / "Mine.cvn").getFullPathName());
}
