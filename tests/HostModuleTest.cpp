// The built module as the host's loader sees it. It makes FFTW's planner, which the whole host
// process shares, call into a threads library that only the module pulls in; the module must
// therefore never be unloaded, or another FFTW user in the host would plan into unmapped code.
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <optional>

namespace
{
juce::File moduleFile()
{
    return juce::File (CORVANEL_VST3_PATH).getChildFile ("Contents/x86_64-linux/Corvanel.so");
}

/** The DT_FLAGS_1 entry of the module's dynamic section; nullopt when it has none. */
std::optional<Elf64_Xword> flags1Of (const juce::File& module)
{
    juce::MemoryBlock image;

    if (! module.loadFileAsData (image) || image.getSize() < sizeof (Elf64_Ehdr))
        return std::nullopt;

    const auto* bytes = static_cast<const char*> (image.getData());
    Elf64_Ehdr header;
    std::memcpy (&header, bytes, sizeof (header));

    if (std::memcmp (header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        return std::nullopt;

    for (int i = 0; i < header.e_phnum; ++i)
    {
        Elf64_Phdr segment;
        const auto at = header.e_phoff + (size_t) i * header.e_phentsize;
        if (at + sizeof (segment) > image.getSize())
            return std::nullopt;
        std::memcpy (&segment, bytes + at, sizeof (segment));

        if (segment.p_type != PT_DYNAMIC)
            continue;

        for (auto entryAt = segment.p_offset; entryAt + sizeof (Elf64_Dyn) <= std::min<size_t> (segment.p_offset + segment.p_filesz, image.getSize());
             entryAt += sizeof (Elf64_Dyn))
        {
            Elf64_Dyn entry;
            std::memcpy (&entry, bytes + entryAt, sizeof (entry));

            if (entry.d_tag == DT_NULL)
                break;
            if (entry.d_tag == DT_FLAGS_1)
                return entry.d_un.d_val;
        }
    }

    return std::nullopt;
}
} // namespace

TEST (HostedModule, StaysLoadedOnceAHostHasLoadedIt)
{
    const auto module = moduleFile();
    ASSERT_TRUE (module.existsAsFile()) << module.getFullPathName();

    EXPECT_NE (flags1Of (module).value_or (0) & DF_1_NODELETE, 0u) << "the module's dynamic section does not mark it NODELETE";

    // What a host does when it drops the plug-in: the loader keeps the module mapped.
    const auto path = module.getFullPathName();
    auto* handle = ::dlopen (path.toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (handle, nullptr) << ::dlerror();
    ASSERT_EQ (::dlclose (handle), 0);
    EXPECT_NE (::dlopen (path.toRawUTF8(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the module was unloaded";
}
