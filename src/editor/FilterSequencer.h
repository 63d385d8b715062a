#pragma once

#include "editor/FilterStepBlock.h"

//==============================================================================
/** The 32-step cutoff and resonance sequence of one filter ("Filter1" or "Filter2"), one
    FilterStepBlock per step from left to right. It keeps no values: every bar is bound to its
    per-step parameter.
*/
class FilterSequencer : public juce::Component
{
public:
    FilterSequencer (juce::AudioProcessorValueTreeState& state, juce::String prefixToUse);
    ~FilterSequencer() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    static constexpr int numSteps = 32;

    FilterStepBlock& getStep (int index) { return *blocks.getUnchecked (index); }
    int getNumSteps() const noexcept { return blocks.size(); }

    /** The spoken title for a prefix: a last "1" or "2" names filter 1 or 2. */
    static juce::String titleFor (const juce::String& prefix);

private:
    juce::OwnedArray<FilterStepBlock> blocks;
    juce::String prefix;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterSequencer)
};
