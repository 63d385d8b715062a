#pragma once

#include "editor/ControlAttachments.h"
#include "editor/LinearKeySlider.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

//==============================================================================
/** The panel of the eleven delay settings: sync, time, note, feedback, the cut
    filters with their slope and place, the stereo mode, the mix and whether step
    effects reach the tails. Every control is bound to its parameter by an
    attachment; the panel keeps no values itself.
*/
class DelayControls : public juce::Component
{
public:
    explicit DelayControls (juce::AudioProcessorValueTreeState& apvts);
    ~DelayControls() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    using SliderAttachment = ControlAttachments::SliderAttachment;
    using ComboBoxAttachment = ControlAttachments::ComboBoxAttachment;
    using ButtonAttachment = ControlAttachments::ButtonAttachment;

    juce::Label titleLabel;

    // Each attachment follows its control, so it is destroyed first.
    juce::ToggleButton syncToggle;
    std::unique_ptr<ButtonAttachment> syncAttachment;

    juce::Slider timeSlider;
    juce::Label timeLabel;
    std::unique_ptr<SliderAttachment> timeAttachment;

    juce::ComboBox noteBox;
    juce::Label noteLabel;
    std::unique_ptr<ComboBoxAttachment> noteAttachment;

    juce::Slider feedbackSlider;
    juce::Label feedbackLabel;
    std::unique_ptr<SliderAttachment> feedbackAttachment;

    LinearKeySlider lowCutSlider { 100.0, 10.0 };
    juce::Label lowCutLabel;
    std::unique_ptr<SliderAttachment> lowCutAttachment;

    LinearKeySlider highCutSlider { 100.0, 10.0 };
    juce::Label highCutLabel;
    std::unique_ptr<SliderAttachment> highCutAttachment;

    juce::ComboBox slopeBox;
    juce::Label slopeLabel;
    std::unique_ptr<ComboBoxAttachment> slopeAttachment;

    juce::ComboBox filterLocBox;
    juce::Label filterLocLabel;
    std::unique_ptr<ComboBoxAttachment> filterLocAttachment;

    juce::ComboBox pingPongBox;
    juce::Label pingPongLabel;
    std::unique_ptr<ComboBoxAttachment> pingPongAttachment;

    juce::Slider mixSlider;
    juce::Label mixLabel;
    std::unique_ptr<SliderAttachment> mixAttachment;

    juce::ToggleButton tailsToggle;
    std::unique_ptr<ButtonAttachment> tailsAttachment;

    void setUpToggle (juce::AudioProcessorValueTreeState&, juce::ToggleButton&, std::unique_ptr<ButtonAttachment>&, const juce::String& text,
                      const juce::String& parameterID, const juce::String& description);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayControls)
};

//==============================================================================
/** Announces the delay panel as one group to assistive technology. */
class DelayControlsAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    explicit DelayControlsAccessibilityHandler (DelayControls&);
    ~DelayControlsAccessibilityHandler() override;

    juce::String getTitle() const override;
};
