#include "core/state/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** JUCE's FileInputStream opens by path, with no way to refuse what is not a regular file; this
    reads through the descriptor that was checked. */
class DescriptorInputStream final : public juce::InputStream
{
public:
    DescriptorInputStream (int descriptor, juce::int64 length) : fd (descriptor), totalLength (length) {}
    ~DescriptorInputStream() override { ::close (fd); }

    juce::int64 getTotalLength() override { return totalLength; }
    bool isExhausted() override { return position >= totalLength; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        if (::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
            return false;

        position = newPosition;
        return true;
    }

    int read (void* destination, int maxBytes) override
    {
        auto* bytes = static_cast<char*> (destination);
        int total = 0;

        while (total < maxBytes)
        {
            const auto n = ::read (fd, bytes + total, (size_t) (maxBytes - total));

            if (n < 0 && errno == EINTR)
                continue;

            if (n <= 0)
                break;

            total += (int) n;
        }

        position += total;
        return total;
    }

private:
    const int fd;
    const juce::int64 totalLength;
    juce::int64 position = 0;
};
} // namespace

std::unique_ptr<juce::InputStream> regularfile::openForReading (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return {};

    // O_NONBLOCK: opening a pipe with no writer returns at once instead of waiting for one; for
    // a regular file it changes nothing, and it is cleared below all the same.
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

    if (fd < 0)
        return {};

    struct stat info {};

    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return {};
    }

    ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) & ~O_NONBLOCK);
    return std::make_unique<DescriptorInputStream> (fd, (juce::int64) info.st_size);
}

bool regularfile::readAll (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& result)
{
    const auto in = openForReading (file);

    if (in == nullptr)
        return false;

    // One byte past the limit tells a file that grew past it since it was opened.
    juce::MemoryBlock bytes;
    in->readIntoMemoryBlock (bytes, (ssize_t) maxBytes + 1);

    if ((juce::int64) bytes.getSize() > maxBytes || (juce::int64) bytes.getSize() < in->getTotalLength())
        return false;

    result = std::move (bytes);
    return true;
}

bool regularfile::isAbsentOrRegular (const juce::File& file)
{
    struct stat info {};

    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR;

    return S_ISREG (info.st_mode);
}
