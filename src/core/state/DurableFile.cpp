#include "core/state/DurableFile.h"

#include <fcntl.h>
#include <unistd.h>

namespace
{
/** Flushes a file's (or folder's) data to the disk; false when it could not be opened or flushed. */
bool syncToDisk (const juce::File& file, int flags)
{
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), flags | O_CLOEXEC);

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

        const bool wrote = out.write (data, numBytes);
        out.flush();

        if (! wrote || out.getStatus().failed())
            return false;
    }

    // A short write (a full disk, a file-size limit) is not always reported by the stream.
    if (temp.getFile().getSize() != (juce::int64) numBytes)
        return false;

    // Without the flush a power cut soon after the rename can leave the target empty: the
    // rename may reach the disk before the data does.
    if (! syncToDisk (temp.getFile(), O_RDONLY))
        return false;

    if (! temp.overwriteTargetFileWithTemporary())
        return false;

    syncToDisk (folder, O_RDONLY | O_DIRECTORY); // the rename is made; this only hastens it
    return true;
}
