// Preset and settings files replace the old file by a rename. Unless the new file's data is on
// the disk first, a power cut soon after can leave an empty file in its place (the rename may
// reach the disk before the data). A power cut cannot be staged here, so this program watches
// the order instead: every file renamed over a preset or the settings file was flushed (fsync)
// before the rename.
#include "core/PluginProcessor.h"
#include "core/state/PluginSettings.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <mutex>
#include <set>
#include <string>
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

    return real (from, to);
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
