// What stands at a library path need not be a file that answers: a named pipe, a socket or a
// device passes juce::File::existsAsFile, and opening a pipe for reading waits for a writer that
// never comes. Every reader of the library (presets, responses, the settings file) must return
// at once and treat such an entry as a file that cannot be read; a link to a regular file still
// reads. A watchdog ends the program with a message should any of them wait.
#include "core/PluginProcessor.h"
#include "core/dsp/ReverbUnit.h"
#include "core/state/PluginSettings.h"
#include "core/state/PresetManager.h"
#include "support/AudioFiles.h"
#include "support/TemporaryFolder.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
using Maker = bool (*) (const juce::File& place, const juce::File& regular);

bool makePipe (const juce::File& place, const juce::File&)
{
    return ::mkfifo (place.getFullPathName().toRawUTF8(), 0644) == 0;
}

bool makeSocket (const juce::File& place, const juce::File&)
{
    const auto fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    place.getFullPathName().copyToUTF8 (address.sun_path, sizeof (address.sun_path));
    const auto bound = ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
    ::close (fd); // the socket file stays
    return bound;
}

bool makeLink (const juce::File& place, const juce::File& target)
{
    return ::symlink (target.getFullPathName().toRawUTF8(), place.getFullPathName().toRawUTF8()) == 0;
}

bool makeLinkToDevice (const juce::File& place, const juce::File&)
{
    return makeLink (place, juce::File ("/dev/zero")); // endless, for a reader that reads on
}

bool makeLinkToPipe (const juce::File& place, const juce::File&)
{
    const auto pipe = place.getSiblingFile (place.getFileName() + " pipe");
    return makePipe (pipe, {}) && makeLink (place, pipe);
}

bool makeLinkToRegular (const juce::File& place, const juce::File& regular)
{
    return makeLink (place, regular);
}

struct OddEntry
{
    const char* what;
    Maker make;
    bool readable;
};

const OddEntry entries[] = {
    { "a named pipe", makePipe, false },
    { "a socket", makeSocket, false },
    { "a link to a device", makeLinkToDevice, false },
    { "a link to a named pipe", makeLinkToPipe, false },
    { "a link to a regular file", makeLinkToRegular, true },
};

juce::MemoryBlock presetBytes (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}
} // namespace

TEST (LibraryFiles, PresetsAndResponsesThatAreNotRegularFilesAreRefusedAtOnce)
{
    TemporaryFolder temp;
    CorvanelAudioProcessor processor;
    const auto preset = temp.write ("Regular.cvn", presetBytes (processor.apvts.copyState()));
    const auto response = temp / "Regular.wav";
    ASSERT_TRUE (test::writeWav (response, test::singlePeak (400, 3)));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (const auto& entry : entries)
    {
        SCOPED_TRACE (entry.what);
        TemporaryFolder place;
        const auto presetPlace = place / "Odd.cvn";
        const auto responsePlace = place / "Odd.wav";
        ASSERT_TRUE (entry.make (presetPlace, preset));
        ASSERT_TRUE (entry.make (responsePlace, response));

        test::Watchdog watchdog (std::chrono::seconds (20), entry.what);

        EXPECT_EQ (PresetManager::readPresetTree (presetPlace).isValid(), entry.readable);
        EXPECT_EQ (processor.presetManager.loadPresetFromFile (presetPlace), entry.readable);

        juce::AudioBuffer<float> shaped;
        double rate = 0.0;
        EXPECT_EQ (ReverbUnit::readAndShape (formats, responsePlace, {}, shaped, rate, {}), entry.readable);

        if (entry.readable)
        {
            EXPECT_EQ (shaped.getSample (0, 3), 1.0f);
        }
    }
}

TEST (LibraryFiles, ASettingsFileThatIsNotARegularFileCountsAsUnreadable)
{
    TemporaryFolder temp;
    const auto settingsFile = PluginSettings::getInstance().getSettingsFile();
    const auto defaultRoot = PluginSettings::getDefaultIRFolder();
    ASSERT_TRUE (settingsFile.getParentDirectory().createDirectory());

    const auto regular = temp / "kept.xml";
    ASSERT_TRUE (regular.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                          "  <VALUE name=\"IRRootFolder\" val=\"" + (temp / "Kept").getFullPathName() + "\"/>\n"
                                          "</PROPERTIES>\n"));

    for (const auto& entry : entries)
    {
        SCOPED_TRACE (entry.what);
        ::unlink (settingsFile.getFullPathName().toRawUTF8());
        ASSERT_TRUE (entry.make (settingsFile, regular)) << strerror (errno);

        {
            test::Watchdog watchdog (std::chrono::seconds (20), entry.what);

            // A process that starts now, and one that read the file before it was replaced.
            PluginSettings startsNow;
            EXPECT_EQ (startsNow.getIRRootFolder(), entry.readable ? temp / "Kept" : defaultRoot);

            for (auto* settings : { &startsNow, &PluginSettings::getInstance() })
                EXPECT_EQ (settings->setPresetRootFolder (temp / "New"), entry.readable);
        }

        struct stat info {};
        ASSERT_EQ (::lstat (settingsFile.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (S_ISLNK (info.st_mode), entry.make != makePipe && entry.make != makeSocket) << "the entry itself stays";
    }

    settingsFile.deleteFile();
}

// A response chosen from outside the library is compared with the library file of its name; a
// pipe there is not a file of the same content, and the copy takes the next free name.
TEST (LibraryFiles, AResponseWhoseLibraryNameIsAPipeIsCopiedUnderTheNextName)
{
    TemporaryFolder temp;
    CorvanelAudioProcessor processor;
    auto& presets = processor.presetManager;
    presets.ensureIRFolderStructure();
    const auto userFolder = presets.getIRRoot().getChildFile ("User");

    const auto source = temp.write ("Downloads/hall.wav", juce::MemoryBlock()); // as long as a pipe reads
    ASSERT_TRUE (makePipe (userFolder.getChildFile ("hall.wav"), {}));

    test::Watchdog watchdog (std::chrono::seconds (20), "comparing with a pipe in the library");
    EXPECT_EQ (presets.addIRToLibrary (source), userFolder.getChildFile ("hall (2).wav"));
    EXPECT_TRUE (userFolder.getChildFile ("hall (2).wav").existsAsFile());
}
