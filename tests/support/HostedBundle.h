#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace test
{
/** The built Corvanel.vst3 as a DAW meets it: a scan of the bundle (which creates an instance
    of its own), then a new instance from what the scan found. nullptr when either fails. */
inline std::unique_ptr<juce::AudioPluginInstance> createHostedInstance (double sampleRate = 48000.0, int blockSize = 512)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, CORVANEL_VST3_PATH);

    if (found.size() != 1)
        return {};

    juce::String error;
    return format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
}
} // namespace test
