#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Reading files of the library (responses, presets, the settings file) without ever waiting on
    one. `juce::File::existsAsFile` is true for named pipes, sockets and devices too, and opening
    a pipe for reading blocks until a writer comes: a library file that is one would hang the
    host wherever it opens the file (creating an instance, playing offline, closing a project).
    Only regular files, or links to them, are opened here; anything else counts as a file that
    cannot be read. */
namespace regularfile
{
/** A stream over the file when it is a regular file that could be opened; nullptr otherwise.
    Returns at once whatever is at the path. */
std::unique_ptr<juce::InputStream> openForReading (const juce::File& file);

/** The whole file, when it is a regular file of at most maxBytes bytes that reads completely. */
bool readAll (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& result);

/** True when nothing is at the path, or a regular file (following links): what JUCE's own
    readers may be left to open by themselves. */
bool isAbsentOrRegular (const juce::File& file);
} // namespace regularfile
