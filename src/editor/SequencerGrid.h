#pragma once

#include "editor/StepWidget.h"

//==============================================================================
/** The 32 steps as an 8-by-4 grid; the arrow keys move the focus from step to step. */
class SequencerGrid : public juce::Component
{
public:
    explicit SequencerGrid (juce::AudioProcessorValueTreeState& apvts);
    ~SequencerGrid() override;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    StepWidget* getStepWidget (int index) const noexcept { return stepWidgets[index]; }

private:
    juce::OwnedArray<StepWidget> stepWidgets;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequencerGrid)
};
