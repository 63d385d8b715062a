#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace test
{
/** Writes the channels as a 32-bit float WAV file, replacing any file there. */
inline bool writeWav (const juce::File& file, const std::vector<std::vector<float>>& channels, double sampleRate = 48000.0)
{
    file.deleteFile();
    file.getParentDirectory().createDirectory();

    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate,
                                                                          (unsigned int) channels.size(), 32, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now

    std::vector<const float*> pointers;
    for (auto& c : channels)
        pointers.push_back (c.data());

    return writer->writeFromFloatArrays (pointers.data(), (int) pointers.size(), (int) channels[0].size());
}

/** A mono response of `length` samples with a single 1.0 at `peakAt`. */
inline std::vector<std::vector<float>> singlePeak (int length, int peakAt = 0)
{
    std::vector<float> v ((size_t) length, 0.0f);
    v[(size_t) peakAt] = 1.0f;
    return { v };
}
} // namespace test
