// Preset files given to PresetManager::loadPresetFromFile: a ".cvn" file from a download, a
// damaged disk or another program must load without a crash, a leak or a hang, must leave a
// processor that renders finite audio, and once saved as a user preset must load back to the
// same parameters and impulse-response name.
#include "FuzzRig.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
fuzz::Rig* rig = nullptr;
juce::File input;
juce::MemoryBlock defaultState;

using fuzz::Snapshot;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    const auto home = fuzz::useTemporaryHome();
    rig = new fuzz::Rig();
    rig->processor.getStateInformation (defaultState);
    input = home.getChildFile ("input.cvn");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& processor = rig->processor;
    auto& presets = processor.presetManager;
    processor.setStateInformation (defaultState.getData(), (int) defaultState.getSize());

    if (! input.replaceWithData (data, size) && size > 0)
        return -1;

    if (! presets.loadPresetFromFile (input))
        return 0;

    rig->renderAndCheck (2);
    const Snapshot loaded (processor);

    if (! presets.savePreset ("Fuzz", "Saved"))
        fuzz::fail ("a loaded preset cannot be saved again");

    processor.setStateInformation (defaultState.getData(), (int) defaultState.getSize());
    if (! presets.loadPresetFromFile (presets.getPresetFile ("User", "Fuzz", "Saved")))
        fuzz::fail ("a saved preset does not load");

    const Snapshot restored (processor);
    loaded.expectRestoredBy (restored, processor, "a saved preset does not restore its parameters or its impulse-response name");

    return 0;
}
