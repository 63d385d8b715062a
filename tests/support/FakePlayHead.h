#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace test
{
/** A host transport for tests, benchmarks and fuzz programs: playing or stopped, with an
    optional tempo and ppq position. Whoever drives it moves `ppq` on between blocks. */
struct FakePlayHead : juce::AudioPlayHead
{
    bool playing = true;
    std::optional<double> bpm = 120.0;
    std::optional<double> ppq = 0.0;
    bool advance = true; // for RenderHarness: move ppq on after every block

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        if (bpm.has_value())
            info.setBpm (*bpm);
        if (ppq.has_value())
            info.setPpqPosition (*ppq);
        return info;
    }
};
} // namespace test
