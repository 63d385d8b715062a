#pragma once

#include "editor/ControlAttachments.h"
#include "editor/LinearKeySlider.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

//==============================================================================
/** One step of a filter step sequence: a cyan bar for its cutoff and a magenta bar for its
    resonance, each bound to its per-step parameter. Screen readers hear it as "Step n".
*/
class FilterStepBlock : public juce::Component
{
public:
    FilterStepBlock (int stepIndex, juce::AudioProcessorValueTreeState& state, const juce::String& prefix);
    ~FilterStepBlock() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    int getIndex() const noexcept { return index; }
    LinearKeySlider& getCutoffBar() noexcept { return cutoffBar; }
    juce::Slider& getResonanceBar() noexcept { return resonanceBar; }

private:
    const int index;
    LinearKeySlider cutoffBar;
    juce::Slider resonanceBar;
    std::unique_ptr<ControlAttachments::SliderAttachment> cutoffAttachment;
    std::unique_ptr<ControlAttachments::SliderAttachment> resonanceAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterStepBlock)
};
