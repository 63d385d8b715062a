#pragma once

#include <juce_core/juce_core.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

/** Makes a folder or file read-only for the calling thread until the object goes, also when the
    tests run as root: root writes through permissions with CAP_DAC_OVERRIDE, so that
    capability leaves the thread's effective set meanwhile (it stays permitted, and comes back). */
class ScopedReadOnly
{
public:
    explicit ScopedReadOnly (const juce::File& fileOrFolder)
        : path (fileOrFolder.getFullPathName().toStdString())
    {
        struct stat info {};
        if (::stat (path.c_str(), &info) == 0)
        {
            previousMode = info.st_mode & 07777;
            ::chmod (path.c_str(), previousMode & ~(mode_t) 0222);
        }

        header.version = _LINUX_CAPABILITY_VERSION_3;
        if (::geteuid() == 0 && ::syscall (SYS_capget, &header, saved) == 0)
        {
            __user_cap_data_struct lowered[2] = { saved[0], saved[1] };
            lowered[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
            dropped = ::syscall (SYS_capset, &header, lowered) == 0;
        }
    }

    ~ScopedReadOnly()
    {
        if (dropped)
            ::syscall (SYS_capset, &header, saved);

        if (previousMode != 0)
            ::chmod (path.c_str(), previousMode);
    }

    ScopedReadOnly (const ScopedReadOnly&) = delete;
    ScopedReadOnly& operator= (const ScopedReadOnly&) = delete;

private:
    std::string path;
    mode_t previousMode = 0;
    __user_cap_header_struct header {};
    __user_cap_data_struct saved[2] {};
    bool dropped = false;
};
