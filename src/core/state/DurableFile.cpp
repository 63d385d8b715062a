#include "core/state/DurableFile.h"
#include "core/state/RegularFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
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

bool writeAll (int fd, const void* data, size_t numBytes)
{
    auto* bytes = static_cast<const char*> (data);

    while (numBytes > 0)
    {
        const auto written = ::write (fd, bytes, numBytes);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
            return false; // a full disk or a file-size limit ends here

        bytes += written;
        numBytes -= (size_t) written;
    }

    return true;
}

/** A temporary file of this call's own beside the target: created with O_EXCL, so another
    process or thread saving into the same folder at the same moment can never open it too.
    Returns the open descriptor, or -1. */
int createOwnTemporary (const juce::File& folder, const juce::String& tempPrefix, juce::File& created)
{
    static std::atomic<juce::uint32> callCount { 0 };

    // The process id and a call count make the name unique per process and call; a name left by
    // a crashed writer (or one of another machine sharing the folder) is stepped over.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto name = tempPrefix + "-" + juce::String ((int) ::getpid()) + "-"
                        + juce::String (++callCount) + ".tmp";
        const auto file = folder.getChildFile (name);
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

        if (fd >= 0)
        {
            created = file;
            return fd;
        }

        if (errno != EEXIST && errno != EINTR)
            return -1;
    }

    return -1;
}

/** Writes the source's bytes to the descriptor; false unless it is a regular file whose every
    byte, as many as it had when opened, was read and written. */
bool copyRegularFile (const juce::File& source, int destination)
{
    // Never waits on a pipe or a device in the source's place: only a regular file is opened.
    const auto in = regularfile::openForReading (source);

    if (in == nullptr)
        return false;

    const auto size = in->getTotalLength();
    juce::int64 total = 0;
    juce::HeapBlock<char> buffer (1 << 16);

    for (;;)
    {
        const auto got = in->read (buffer.get(), 1 << 16);

        if (got <= 0)
            return total == size; // a file changed while read is no copy

        if (! writeAll (destination, buffer.get(), (size_t) got))
            return false;

        total += got;
    }
}

/** Gives the complete temporary file the target's name unless that name is taken (by a file,
    a folder or a link); the check and the naming are one step, so no other writer can slip in. */
durablefile::Placement placeWithoutReplacing (const juce::File& temp, const juce::File& target)
{
    const auto from = temp.getFullPathName(), to = target.getFullPathName();

    if (::renameat2 (AT_FDCWD, from.toRawUTF8(), AT_FDCWD, to.toRawUTF8(), RENAME_NOREPLACE) == 0)
        return durablefile::Placement::made;

    // Some file systems (network ones among them) cannot refuse in a rename; a hard link is
    // refused there just the same by a name in the way.
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)
    {
        if (::link (from.toRawUTF8(), to.toRawUTF8()) == 0)
        {
            ::unlink (from.toRawUTF8());
            return durablefile::Placement::made;
        }
    }

    return errno == EEXIST ? durablefile::Placement::nameTaken : durablefile::Placement::failed;
}

/** What both kinds of write share: the content goes into a temporary file of this call's own
    beside the target and is on the disk (fsync) before `place` gives it the target's name, so a
    power cut soon after cannot leave an empty file under that name; the folder is flushed after,
    so the naming lasts too. Whatever `place` does not name is removed: only this call's own file,
    never what has the target's name. */
template <typename Write, typename Place>
durablefile::Placement writeThroughOwnTemporary (const juce::File& target, const juce::String& tempPrefix,
                                                 Write&& write, Place&& place)
{
    const auto folder = target.getParentDirectory();
    juce::File temp;
    const auto fd = createOwnTemporary (folder, tempPrefix, temp);

    if (fd < 0)
        return durablefile::Placement::failed;

    const auto written = write (fd) && ::fsync (fd) == 0;
    const auto closed = ::close (fd) == 0;
    const auto placed = written && closed ? place (temp) : durablefile::Placement::failed;

    if (placed == durablefile::Placement::made)
        syncToDisk (folder); // the name is given; this only makes it last sooner
    else
        ::unlink (temp.getFullPathName().toRawUTF8());

    return placed;
}
} // namespace

bool durablefile::replaceWithBytes (const juce::File& target, const void* data, size_t numBytes, const juce::String& tempPrefix)
{
    if (target.isDirectory())
        return false; // a rename would replace an empty folder in the way

    // One rename: the target is the old file or these complete bytes at every moment. Nothing is
    // deleted or copied when it fails (a file system that cannot rename over a file keeps the old).
    return writeThroughOwnTemporary (target, tempPrefix,
                                     [&] (int fd) { return writeAll (fd, data, numBytes); },
                                     [&] (const juce::File& temp)
                                     {
                                         return ::rename (temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0
                                                    ? Placement::made
                                                    : Placement::failed;
                                     })
        == Placement::made;
}

durablefile::Placement durablefile::copyAsNewFile (const juce::File& source, const juce::File& target, const juce::String& tempPrefix)
{
    return writeThroughOwnTemporary (target, tempPrefix,
                                     [&] (int fd) { return copyRegularFile (source, fd); },
                                     [&] (const juce::File& temp) { return placeWithoutReplacing (temp, target); });
}
