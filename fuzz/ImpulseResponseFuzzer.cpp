// Impulse-response files read by the reverb's loader (ReverbUnit::readAndShape, exactly what
// the loader thread runs): any file a user picks or a preset names must be read without a
// crash, a leak, a hang or an allocation beyond the bound, and what is accepted must be a
// response the convolution can play: one or two channels, bounded length, finite samples.
//
// Input: byte 0 picks the file type (by extension, as JUCE does), byte 1 the shape the reverb's
// settings ask for; the rest is the file.
#include "core/dsp/ReverbUnit.h"
#include "FuzzSupport.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace
{
juce::AudioFormatManager* formats = nullptr;
juce::File folder;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    folder = fuzz::useTemporaryHome();
    static juce::ScopedJuceInitialiser_GUI juce;
    formats = new juce::AudioFormatManager();
    formats->registerBasicFormats();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return -1;

    static const char* const extensions[] = { ".wav", ".aiff", ".flac", ".ogg" };
    const auto file = folder.getChildFile (juce::String ("input") + extensions[data[0] % 4]);
    if (! file.replaceWithData (data + 2, size - 2) && size > 2)
        return -1;

    ReverbUnit::Shape shape;
    shape.stretch = (data[1] & 1) != 0 ? 2.0f : ((data[1] & 2) != 0 ? 0.5f : 1.0f);
    shape.reverse = (data[1] & 4) != 0;
    shape.decay = (data[1] & 8) != 0 ? 0.1f : 1.0f;
    shape.length = (data[1] & 16) != 0 ? 0.1f : 1.0f;

    juce::AudioBuffer<float> response;
    double rate = 0.0;
    const auto accepted = ReverbUnit::readAndShape (*formats, file, shape, response, rate, {});
    file.deleteFile();

    if (! accepted)
        return 0;

    if (response.getNumChannels() < 1 || response.getNumChannels() > ReverbUnit::maxChannels)
        fuzz::fail ("a response with a channel count the convolution cannot take");

    if (! (rate >= ReverbUnit::minFileSampleRate && rate <= ReverbUnit::maxFileSampleRate))
        fuzz::fail ("a response with a sample rate outside the accepted range");

    if (response.getNumSamples() < 1 || response.getNumSamples() > (int) (rate * ReverbUnit::maxSeconds * 2.0) + 101)
        fuzz::fail ("a response longer than fifteen seconds, stretched");

    for (int ch = 0; ch < response.getNumChannels(); ++ch)
        for (int i = 0; i < response.getNumSamples(); ++i)
            if (! std::isfinite (response.getSample (ch, i)))
                fuzz::fail ("a response with non-finite samples: the reverb would play NaN for good");

    return 0;
}
