#pragma once

// Shared by the fuzz programs: a private HOME, so that the settings file, the library folders
// and anything a fuzz input names stay inside a temporary folder; and the check that ends a run
// with a finding libFuzzer reports and keeps.
#include <juce_events/juce_events.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

// The entry points libFuzzer calls; each fuzz program defines them.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace fuzz
{
/** Points HOME at a fresh temporary folder (deleted at exit). Call before JUCE reads it. */
inline juce::File useTemporaryHome()
{
    static std::string home;
    char pattern[] = "/tmp/corvanel-fuzz-home-XXXXXX";
    if (const char* dir = mkdtemp (pattern))
        home = dir;
    else
        home = "/tmp";
    setenv ("HOME", home.c_str(), 1);
    std::atexit ([] { if (home != "/tmp") juce::File (home).deleteRecursively(); });
    return juce::File (home);
}

/** A finding: libFuzzer saves the input that led here as a crash. */
[[noreturn]] inline void fail (const char* what)
{
    std::fprintf (stderr, "FUZZ FINDING: %s\n", what);
    std::abort();
}
} // namespace fuzz
