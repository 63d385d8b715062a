#pragma once

#include <juce_core/juce_core.h>

namespace durablefile
{
/** Replaces the target with the bytes so that the target is always either the old file or the
    complete new one, also across a power cut and while another process saves into the same
    folder. The bytes go into a hidden temporary file of this call's own beside the target (named
    from tempPrefix, the process and the call, never with the target's extension, so no scan
    lists it), which is flushed to disk (fsync) before it is renamed over the target; the folder
    is then flushed too, so the rename itself lasts. Presets and the settings file are written
    here. Returns false when any step fails, leaving the target as it was and no temporary file
    behind; the target is never deleted or truncated first, and a folder in its place is never
    replaced. */
bool replaceWithBytes (const juce::File& target, const void* data, size_t numBytes, const juce::String& tempPrefix);

enum class Placement
{
    made,      // the target is the complete copy
    nameTaken, // something already had the target's name and was left as it was
    failed
};

/** Copies a regular file to a new file at the target, never over anything that has its name,
    even when another process takes the name at the same moment. The copy is written into a
    hidden temporary file of this call's own beside the target (as replaceWithBytes does), is
    checked to hold the source's every byte and flushed, then takes the target's name only if
    that name is still free. A source that is not a regular file (a FIFO, a device) is refused
    without waiting on it. Whatever the outcome, no temporary file is left behind. */
Placement copyAsNewFile (const juce::File& source, const juce::File& target, const juce::String& tempPrefix);
} // namespace durablefile
