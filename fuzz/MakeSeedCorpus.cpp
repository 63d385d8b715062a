// Writes the seed corpora of the fuzz programs, made with the plug-in's own code so that every
// seed is an input the real code produces: `corvanel_fuzz_seeds <repository>/fuzz/corpus`.
// The generated files are committed; run this again when a format changes.
#include "core/PluginProcessor.h"
#include "core/Randomizer.h"
#include "FuzzSupport.h"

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

void writeStateSeeds (const juce::File& folder)
{
    {
        CorvanelAudioProcessor processor;
        write (folder, "default.state", stateOf (processor));

        // A state with a chosen impulse response: the state keeps its file name only.
        processor.apvts.state.setProperty (CorvanelAudioProcessor::IR_FILE_PROPERTY, "Hall.wav", nullptr);
        Randomizer randomizer (processor, 9);
        Randomizer::Config everything;
        everything.steps = everything.lengths = everything.global = everything.delay = everything.reverb = true;
        everything.filters = everything.grid = true;
        randomizer.randomize (everything);
        write (folder, "randomized-with-ir.state", stateOf (processor));
    }

    // A state from a version that knew only a few parameters: the rest keep their defaults.
    juce::XmlElement partial ("Parameters");
    for (const auto& [id, value] : { std::pair<const char*, const char*> { "DryWet", "0.25" }, { "StepMode_0", "7" },
                                     { "StepLength_0", "3" }, { "DelayFeedback", "0.9" } })
    {
        auto* param = partial.createNewChildElement ("PARAM");
        param->setAttribute ("id", id);
        param->setAttribute ("value", value);
    }
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (partial, block);
    write (folder, "partial.state", block);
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
    return 0;
}
