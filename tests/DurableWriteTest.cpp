// Preset and settings files replace the old file by a rename. Unless the new file's data is on
// the disk first, a power cut soon after can leave an empty file in its place (the rename may
// reach the disk before the data). A power cut cannot be staged here, so this program watches
// the order instead: every file renamed over a preset or the settings file was flushed (fsync)
// before the rename. It also saves from two processes at the same moment, as two hosts (or a host
// that runs each plug-in in a process of its own) do when they share the library, and copies into
// new files, which must never replace what has the name.
#include "core/PluginProcessor.h"
#include "core/state/DurableFile.h"
#include "core/state/PluginSettings.h"
#include "support/JucePrinters.h"
#include "support/ForkedProcesses.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
struct Renamed
{
    std::string from, to;
    bool flushedBefore;
};

std::atomic<bool> watching { false };
std::atomic<bool> renamesFail { false }; // as on a file system that cannot rename over a file
std::atomic<bool> noReplaceUnsupported { false }; // as on a file system whose rename always replaces
std::mutex watchLock;
std::set<std::string> flushedFiles;
std::vector<Renamed> renames;

std::string pathOf (int fd)
{
    char link[64], target[4096];
    std::snprintf (link, sizeof (link), "/proc/self/fd/%d", fd);
    const auto n = ::readlink (link, target, sizeof (target) - 1);
    return n > 0 ? std::string (target, (size_t) n) : std::string();
}

/** Watches while a test asks; otherwise (and always) does what the C library does. */
class WatchedWrites
{
public:
    WatchedWrites()
    {
        const std::lock_guard<std::mutex> lock (watchLock);
        flushedFiles.clear();
        renames.clear();
        watching = true;
    }

    ~WatchedWrites() { watching = false; }

    std::vector<Renamed> renamesOnto (const juce::File& target) const
    {
        const std::lock_guard<std::mutex> lock (watchLock);
        std::vector<Renamed> result;
        for (const auto& r : renames)
            if (r.to == target.getFullPathName().toStdString())
                result.push_back (r);
        return result;
    }
};
} // namespace

extern "C" int fsync (int fd)
{
    static const auto real = reinterpret_cast<int (*) (int)> (dlsym (RTLD_NEXT, "fsync"));

    if (watching)
    {
        const std::lock_guard<std::mutex> lock (watchLock);
        flushedFiles.insert (pathOf (fd));
    }

    return real (fd);
}

extern "C" int rename (const char* from, const char* to)
{
    static const auto real = reinterpret_cast<int (*) (const char*, const char*)> (dlsym (RTLD_NEXT, "rename"));

    if (watching)
    {
        const std::lock_guard<std::mutex> lock (watchLock);
        renames.push_back ({ from, to, flushedFiles.count (from) > 0 });
    }

    if (renamesFail)
    {
        errno = EPERM;
        return -1;
    }

    return real (from, to);
}

extern "C" int renameat2 (int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags)
{
    using Real = int (*) (int, const char*, int, const char*, unsigned int);
    static const auto real = reinterpret_cast<Real> (dlsym (RTLD_NEXT, "renameat2"));

    if (noReplaceUnsupported && (flags & RENAME_NOREPLACE) != 0)
    {
        errno = EINVAL;
        return -1;
    }

    return real (fromFolder, from, toFolder, to, flags);
}

TEST (DurableWrite, PresetAndSettingsFilesAreOnTheDiskBeforeTheyReplaceTheOldOnes)
{
    TemporaryFolder temp;
    auto& settings = PluginSettings::getInstance();
    const auto presetRootBefore = settings.getPresetRootFolder();
    ASSERT_TRUE (settings.setPresetRootFolder (temp / "Presets"));

    CorvanelAudioProcessor processor;
    auto& presets = processor.presetManager;

    const auto preset = temp / "Presets/User/Keys/Soft.cvn";
    ASSERT_TRUE (presets.savePreset ("Keys", "Soft")); // a first version to replace
    const auto settingsFile = settings.getSettingsFile();

    {
        WatchedWrites watch;
        ASSERT_TRUE (presets.savePreset ("Keys", "Soft"));
        ASSERT_TRUE (settings.setIRRootFolder (temp / "IRs"));

        for (const auto& target : { preset, settingsFile })
        {
            SCOPED_TRACE (target.getFullPathName());
            const auto onto = watch.renamesOnto (target);
            ASSERT_EQ (onto.size(), 1u);
            EXPECT_TRUE (onto.front().flushedBefore) << onto.front().from << " was renamed before it was flushed";
        }
    }

    settings.setPresetRootFolder (presetRootBefore);
}

namespace
{
/** The file's bytes (the tests write plain ASCII), or a marker when it cannot be read. */
std::string bytesOf (const juce::File& file)
{
    return file.existsAsFile() ? file.loadFileAsString().toStdString() : std::string ("<missing>");
}

/** A writer in a process of its own; it exits 0 when the routine reported the save made. */
pid_t forkWriter (test::StartLine& line, const juce::File& target, const std::string& bytes)
{
    return test::forkProcess ([&]
    {
        line.arriveAndWait();
        return durablefile::replaceWithBytes (target, bytes.data(), bytes.size(), ".saving");
    });
}
} // namespace

TEST (DurableWrite, TwoProcessesSavingAtOnceLeaveWholeFilesAndNoTemporaryFiles)
{
    struct Case
    {
        const char* name;
        bool sameTarget;
    };

    constexpr int trials = 300;
    test::StartLine line;
    ASSERT_TRUE (line.isValid());

    for (const auto& c : { Case { "one target", true }, Case { "two targets in one folder", false } })
    {
        SCOPED_TRACE (c.name);
        TemporaryFolder temp;
        const juce::File targets[] = { temp / "Keys/Soft.cvn", c.sameTarget ? temp / "Keys/Soft.cvn" : temp / "Keys/Warm.cvn" };
        ASSERT_TRUE (targets[0].getParentDirectory().createDirectory());
        const auto expectedFiles = c.sameTarget ? juce::StringArray { "Keys", "Keys/Soft.cvn" }
                                                : juce::StringArray { "Keys", "Keys/Soft.cvn", "Keys/Warm.cvn" };

        int failedSaves = 0, spoiledTrials = 0, leftOvers = 0;
        std::string firstFault;

        for (int trial = 0; trial < trials; ++trial)
        {
            // Sizes apart and bytes of each writer's own, so a mixed or cut file shows.
            std::string old = "old " + std::to_string (trial), written[2];
            for (int w = 0; w < 2; ++w)
                written[w] = "writer " + std::to_string (w) + " trial " + std::to_string (trial) + "\n"
                           + std::string ((size_t) (40000 - 9000 * w), (char) ('a' + w));

            for (const auto& target : targets)
                ASSERT_TRUE (target.replaceWithText (old));

            line.reset();
            const pid_t writers[] = { forkWriter (line, targets[0], written[0]), forkWriter (line, targets[1], written[1]) };
            ASSERT_GT (writers[0], 0);
            ASSERT_GT (writers[1], 0);
            line.startWhenReady (2);

            bool saved[2];
            for (int w = 0; w < 2; ++w)
            {
                saved[w] = test::succeeded (writers[w]);
                failedSaves += saved[w] ? 0 : 1;
            }

            // Each target holds its old bytes or one writer's complete bytes; a writer told its save
            // was made finds its own bytes there, or on a shared target the other's complete bytes.
            const auto fault = [&]() -> std::string
            {
                if (c.sameTarget)
                {
                    const auto now = bytesOf (targets[0]);
                    const bool whole = now == written[0] || now == written[1] || (now == old && ! saved[0] && ! saved[1]);
                    return whole ? "" : "the target holds " + std::to_string (now.size()) + " bytes of neither writer";
                }

                for (int w = 0; w < 2; ++w)
                {
                    const auto now = bytesOf (targets[w]);
                    if (now != written[w] && (saved[w] || now != old))
                        return "target " + std::to_string (w) + " holds " + std::to_string (now.size()) + " bytes"
                             + (saved[w] ? " after its writer reported success" : " of neither its old file nor its writer");
                }

                return "";
            }();

            if (! fault.empty())
            {
                ++spoiledTrials;
                if (firstFault.empty())
                    firstFault = "trial " + std::to_string (trial) + ": " + fault;
            }

            const auto present = temp.listAll();
            if (present != expectedFiles)
            {
                ++leftOvers;
                if (firstFault.empty())
                    firstFault = "trial " + std::to_string (trial) + " left " + present.joinIntoString (", ").toStdString();
            }

            for (const auto& name : present)
                if (! expectedFiles.contains (name))
                    (temp / name).deleteFile();
        }

        EXPECT_EQ (spoiledTrials, 0) << "of " << trials << " trials; first: " << firstFault;
        EXPECT_EQ (failedSaves, 0) << "of " << 2 * trials << " saves on a healthy disk";
        EXPECT_EQ (leftOvers, 0) << "trials left a temporary file; first: " << firstFault;
    }
}

TEST (DurableWrite, ARenameThatFailsKeepsTheOldFileAndLeavesNothingBehind)
{
    TemporaryFolder temp;
    const auto target = temp.write ("Keys/Soft.cvn", juce::String ("old bytes"));
    const std::string bytes = "new bytes";

    renamesFail = true;
    const bool saved = durablefile::replaceWithBytes (target, bytes.data(), bytes.size(), ".saving");
    renamesFail = false;

    EXPECT_FALSE (saved) << "a save that could not replace the file was reported made";
    EXPECT_EQ (bytesOf (target), "old bytes");
    EXPECT_EQ (temp.listAll(), juce::StringArray ({ "Keys", "Keys/Soft.cvn" }));
}

TEST (DurableWrite, ACopyTakesOnlyAFreeNameAndLeavesNoTemporaryFile)
{
    using durablefile::Placement;

    for (const bool withoutNoReplace : { false, true })
    {
        SCOPED_TRACE (withoutNoReplace ? "file system whose rename always replaces" : "rename that refuses to replace");
        TemporaryFolder temp;
        const auto source = temp.write ("Downloads/Hall.wav", juce::String ("new hall"));
        const auto fifo = temp / "Downloads/Pipe.wav";
        ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);
        temp.write ("IRs/Taken.wav", juce::String ("old hall"));
        ASSERT_TRUE ((temp / "IRs/Folder.wav").createDirectory());
        ASSERT_TRUE ((temp / "Gone.wav").createSymbolicLink (temp / "IRs/Link.wav", true));

        const struct
        {
            const char* what;
            juce::File from;
            const char* to;
            Placement expected;
        } copies[] = {
            { "to a free name", source, "Hall.wav", Placement::made },
            { "onto a file", source, "Taken.wav", Placement::nameTaken },
            { "onto a folder", source, "Folder.wav", Placement::nameTaken },
            { "onto a link to nothing", source, "Link.wav", Placement::nameTaken },
            { "from a FIFO (must not wait for a writer)", fifo, "Pipe.wav", Placement::failed },
            { "from a missing file", temp / "Downloads/Missing.wav", "Missing.wav", Placement::failed },
        };

        for (const auto& copy : copies)
        {
            SCOPED_TRACE (copy.what);
            noReplaceUnsupported = withoutNoReplace;
            const auto placed = durablefile::copyAsNewFile (copy.from, temp / ("IRs/" + juce::String (copy.to)), ".copying");
            noReplaceUnsupported = false;
            EXPECT_EQ (placed, copy.expected);
        }

        EXPECT_EQ (bytesOf (temp / "IRs/Hall.wav"), "new hall");
        EXPECT_EQ (bytesOf (temp / "IRs/Taken.wav"), "old hall");
        EXPECT_EQ ((temp / "IRs/Link.wav").getLinkedTarget(), temp / "Gone.wav");
        EXPECT_EQ (temp.listAll(), juce::StringArray ({ "Downloads", "Downloads/Hall.wav", "Downloads/Pipe.wav", "IRs", "IRs/Folder.wav",
                                                        "IRs/Hall.wav", "IRs/Link.wav", "IRs/Taken.wav" }));
    }
}
