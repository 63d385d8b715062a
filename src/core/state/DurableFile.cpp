#include "core/state/DurableFile.h"

#include <fcntl.h>
#include <unistd.h>

namespace
{
/** Flushes a folder's entries to the disk; false when it could not be opened or flushed. */
bool syncToDisk (const juce::File& folder)
{
    const auto fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (fd < 0)
        return false;

    const auto synced = ::fsync (fd) == 0;
    ::close (fd);
    return synced;
}
} // namespace

bool durablefile::replaceWithBytes (const juce::File& target, const void* data, size_t numBytes, const juce::String& tempPrefix)
{
    if (target.isDirectory())
        return false; // JUCE's replace would remove an empty folder in the way

    const auto folder = target.getParentDirectory();
    juce::TemporaryFile temp (target, folder.getNonexistentChildFile (tempPrefix, ".tmp", false));

    {
        juce::FileOutputStream out (temp.getFile(), 16384);

        if (! out.openedOk())
            return false;

        // JUCE's flush of a file stream is an fsync on POSIX: the data is on the disk before the
        // rename below, so a power cut soon after cannot leave an empty file in the target's place.
        const bool wrote = out.write (data, numBytes);
        out.flush();

        if (! wrote || out.getStatus().failed())
            return false;
    }

    // A short write (a full disk, a file-size limit) is not always reported by the stream.
    if (temp.getFile().getSize() != (juce::int64) numBytes)
        return false;

    if (! temp.overwriteTargetFileWithTemporary())
        return false;

    syncToDisk (folder); // the rename is made; this only makes it last sooner
    return true;
}
