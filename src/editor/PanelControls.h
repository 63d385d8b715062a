#pragma once

#include "editor/ControlAttachments.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

//==============================================================================
/** The set-up that the parameter panels give their labelled controls, so that every panel
    looks and behaves alike: a labelled control is added, labelled on its left, bound to its
    parameter and described for assistive technology, in that order.
*/
namespace PanelControls
{
using SliderAttachment = ControlAttachments::SliderAttachment;
using ComboBoxAttachment = ControlAttachments::ComboBoxAttachment;

/** Text box widths: most values are short ("100%", "0.50"); a frequency up to "20000 Hz"
    needs more to be read whole. */
constexpr int textBoxWidth = 50;
constexpr int frequencyTextBoxWidth = 72;

/** A horizontal slider with an editable text box, 20 px high, on its left; range, interval and
    text all come from the parameter through the attachment. */
inline void addLinearSlider (juce::Component& panel, juce::AudioProcessorValueTreeState& apvts, juce::Slider& slider,
                             juce::Label& label, std::unique_ptr<SliderAttachment>& attachment,
                             const juce::String& labelText, const juce::String& parameterID,
                             const juce::String& description, int boxWidth = textBoxWidth)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, boxWidth, 20);
    slider.setWantsKeyboardFocus (true);
    panel.addAndMakeVisible (slider);
    label.setText (labelText, juce::dontSendNotification);
    label.attachToComponent (&slider, true);
    attachment = std::make_unique<SliderAttachment> (apvts, parameterID, slider);
    slider.setDescription (description);
}

/** A combo box whose items (IDs from 1) follow the parameter's choices in order, since the
    attachment maps item index to choice index. */
inline void addComboBox (juce::Component& panel, juce::AudioProcessorValueTreeState& apvts, juce::ComboBox& box,
                         juce::Label& label, std::unique_ptr<ComboBoxAttachment>& attachment,
                         const juce::StringArray& items, const juce::String& labelText,
                         const juce::String& parameterID, const juce::String& description)
{
    box.addItemList (items, 1);
    panel.addAndMakeVisible (box);
    label.setText (labelText, juce::dontSendNotification);
    label.attachToComponent (&box, true);
    // Made after the items, so that it selects the parameter's current choice.
    attachment = std::make_unique<ComboBoxAttachment> (apvts, parameterID, box);
    box.setDescription (description);
}
} // namespace PanelControls
