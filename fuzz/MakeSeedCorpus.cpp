// Writes the seed corpora of the fuzz programs, made with the plug-in's own code so that every
// seed is an input the real code produces: `corvanel_fuzz_seeds <repository>/fuzz/corpus`.
// The generated files are committed; run this again when a format changes.
#include "core/PluginProcessor.h"
#include "core/state/ParameterIDs.h"
#include "core/state/Randomizer.h"
#include "FuzzSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace
{
void write (const juce::File& folder, const juce::String& name, const juce::MemoryBlock& data)
{
    folder.createDirectory();
    const auto file = folder.getChildFile (name);
    if (! file.replaceWithData (data.getData(), data.getSize()))
        std::cerr << "cannot write " << file.getFullPathName() << "\n";
    else
        std::cout << file.getFullPathName() << " (" << data.getSize() << " bytes)\n";
}

juce::MemoryBlock stateOf (CorvanelAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

/** Moves every parameter the randomizer may touch, repeatably. */
void randomizeEverything (CorvanelAudioProcessor& processor, juce::int64 seed)
{
    Randomizer::Config everything;
    everything.steps = everything.lengths = everything.global = everything.delay = everything.reverb = true;
    everything.filters = everything.grid = true;
    Randomizer (processor, seed).randomize (everything);
}

void writeStateSeeds (const juce::File& folder)
{
    {
        CorvanelAudioProcessor processor;
        write (folder, "default.state", stateOf (processor));

        // A state with a chosen impulse response: the state keeps its file name only.
        processor.apvts.state.setProperty (CorvanelAudioProcessor::IR_FILE_PROPERTY, "Hall.wav", nullptr);
        randomizeEverything (processor, 9);
        write (folder, "randomized-with-ir.state", stateOf (processor));
    }

    // A state from a version that knew only a few parameters: the rest keep their defaults.
    juce::XmlElement partial ("Parameters");
    for (const auto& [id, value] : { std::pair<const char*, const char*> { ParamIDs::dryWet, "0.25" }, { "StepMode_0", "7" },
                                     { "StepLength_0", "3" }, { ParamIDs::delayFeedback, "0.9" } })
    {
        auto* param = partial.createNewChildElement ("PARAM");
        param->setAttribute ("id", id);
        param->setAttribute ("value", value);
    }
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (partial, block);
    write (folder, "partial.state", block);
}
void writePresetSeeds (const juce::File& folder)
{
    CorvanelAudioProcessor processor;
    auto& presets = processor.presetManager;
    const auto copySaved = [&] (const juce::String& name)
    {
        juce::MemoryBlock bytes;
        if (presets.savePreset ("Seeds", name) && presets.getPresetFile ("User", "Seeds", name).loadFileAsData (bytes))
            write (folder, name + ".cvn", bytes);
        else
            std::cerr << "cannot save the preset " << name << "\n";
    };

    copySaved ("Default");

    processor.apvts.state.setProperty (CorvanelAudioProcessor::IR_FILE_PROPERTY, "Plate.wav", nullptr);
    randomizeEverything (processor, 21);
    copySaved ("Randomized");
}

/** A seed of the impulse-response program: type byte, shape byte, then the file. */
void writeResponseSeed (const juce::File& folder, const juce::String& name, juce::AudioFormat& format,
                        std::uint8_t typeIndex, std::uint8_t shapeBits, int channels, int bits)
{
    constexpr double rate = 22050.0;
    constexpr int length = 256;
    juce::AudioBuffer<float> response (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            response.setSample (ch, i, (ch == 0 ? 0.9f : -0.6f) * std::exp (-(float) i / 40.0f) * (i % 3 == 0 ? 1.0f : -0.5f));

    juce::MemoryBlock encoded;
    {
        auto* stream = new juce::MemoryOutputStream (encoded, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream, rate, (unsigned int) channels, bits, {}, 0));
        if (writer == nullptr)
        {
            delete stream;
            std::cerr << "no " << format.getFormatName() << " writer for " << name << "\n";
            return;
        }
        writer->writeFromAudioSampleBuffer (response, 0, length);
    }

    juce::MemoryBlock seed;
    seed.append (&typeIndex, 1);
    seed.append (&shapeBits, 1);
    seed.append (encoded.getData(), encoded.getSize());
    write (folder, name, seed);
}

void writeResponseSeeds (const juce::File& folder)
{
    // Type bytes follow the fuzz program's table: 0 WAV, 1 AIFF, 2 FLAC, 3 Ogg Vorbis.
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    writeResponseSeed (folder, "mono16.wav.ir", wav, 0, 0, 1, 16);
    writeResponseSeed (folder, "stereo-float-stretched.wav.ir", wav, 0, 1 | 4, 2, 32);
    writeResponseSeed (folder, "stereo24-shortened.aiff.ir", aiff, 1, 8 | 16, 2, 24);
    writeResponseSeed (folder, "mono16-squeezed.flac.ir", flac, 2, 2, 1, 16);
    writeResponseSeed (folder, "stereo.ogg.ir", ogg, 3, 0, 2, 16);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: corvanel_fuzz_seeds <repository>/fuzz/corpus\n";
        return 2;
    }

    fuzz::useTemporaryHome();
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File corpus (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    writeStateSeeds (corpus.getChildFile ("state"));
    writePresetSeeds (corpus.getChildFile ("preset"));
    writeResponseSeeds (corpus.getChildFile ("ir"));
    return 0;
}
