#include "editor/FilterStepBlock.h"

namespace
{
class FilterStepAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    explicit FilterStepAccessibilityHandler (FilterStepBlock& blockToUse)
        : juce::AccessibilityHandler (blockToUse, juce::AccessibilityRole::group), block (blockToUse)
    {
    }

    juce::String getTitle() const override { return "Step " + juce::String (block.getIndex() + 1); }

private:
    FilterStepBlock& block;
};

/** The Shift step of a cutoff bar. The parameter keeps only multiples of its interval, so a
    step below it would be snapped straight back and Shift+arrow would do nothing; it moves by
    one interval instead, the finest change the step can hold. */
double fineCutoffStep (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID)
{
    constexpr double wanted = 0.01;
    auto* parameter = state.getParameter (parameterID);
    return parameter != nullptr ? juce::jmax (wanted, (double) parameter->getNormalisableRange().interval) : wanted;
}

void setUpBar (juce::Component& block, juce::Slider& bar, juce::Colour track, const juce::String& title,
               const juce::String& description)
{
    block.addAndMakeVisible (bar);
    bar.setSliderStyle (juce::Slider::LinearBarVertical);
    bar.setColour (juce::Slider::trackColourId, track.withAlpha (0.6f));
    bar.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    bar.setTitle (title);
    bar.setWantsKeyboardFocus (true);
    bar.setDescription (description);
}
} // namespace

//==============================================================================
FilterStepBlock::FilterStepBlock (int stepIndex, juce::AudioProcessorValueTreeState& state, const juce::String& prefix)
    : index (stepIndex),
      cutoffBar (0.05, fineCutoffStep (state, prefix + "StepCutoff_" + juce::String (stepIndex)))
{
    // Grouped for screen readers, not for Tab: a block of its own would hold Tab between its two bars.
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);

    setUpBar (*this, cutoffBar, juce::Colours::cyan, "Cutoff",
              "Adjust cutoff frequency for this filter sequencer step. Use arrow keys or shift plus arrows to adjust by 5 percent");
    setUpBar (*this, resonanceBar, juce::Colours::magenta, "Resonance",
              "Adjust resonance for this filter sequencer step");

    using Attachment = ControlAttachments::SliderAttachment;
    cutoffAttachment = std::make_unique<Attachment> (state, prefix + "StepCutoff_" + juce::String (index), cutoffBar);
    resonanceAttachment = std::make_unique<Attachment> (state, prefix + "StepRes_" + juce::String (index), resonanceBar);
}

FilterStepBlock::~FilterStepBlock() = default;

void FilterStepBlock::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white.withAlpha (0.1f));
    g.drawRect (getLocalBounds().toFloat(), 1.0f);
}

void FilterStepBlock::resized()
{
    const auto a = juce::jmax (0, getWidth() - 2);
    const auto b = juce::jmax (0, getHeight() - 2);
    cutoffBar.setBounds (1, 1, a / 2, b);
    resonanceBar.setBounds (1 + a / 2, 1, a - a / 2, b);
}

std::unique_ptr<juce::AccessibilityHandler> FilterStepBlock::createAccessibilityHandler()
{
    return std::make_unique<FilterStepAccessibilityHandler> (*this);
}
