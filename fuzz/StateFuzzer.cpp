// The host state handed to setStateInformation: whatever a host, a damaged project file or an
// older or newer version of the plug-in hands over must load without a crash, a leak or a hang,
// must leave a processor that renders finite audio, and must save into a state that restores
// every parameter and the impulse-response name exactly.
#include "FuzzRig.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
fuzz::Rig* rig = nullptr;        // lives for the whole run
juce::MemoryBlock defaultState;  // what a fresh processor saves

using fuzz::Snapshot;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::useTemporaryHome();
    rig = new fuzz::Rig();
    rig->processor.getStateInformation (defaultState);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t) std::numeric_limits<int>::max())
        return -1;

    auto& processor = rig->processor;
    processor.setStateInformation (defaultState.getData(), (int) defaultState.getSize());
    processor.setStateInformation (data, (int) size);
    rig->renderAndCheck (2);

    const Snapshot loaded (processor);
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    processor.setStateInformation (defaultState.getData(), (int) defaultState.getSize());
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    const Snapshot restored (processor);

    loaded.expectRestoredBy (restored, processor, "a saved state does not restore its parameters or its impulse-response name");

    return 0;
}
