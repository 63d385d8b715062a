/*
 * Declares the filter panel and the set of members it builds twice, once per filter. GroupParts
 * bundles references to one filter's controls and attachment slots, so a single setUpGroup and
 * layOutGroup can work on either filter. The declaration order puts the attachments after every
 * control and the sequencers after their groups, so on destruction the attachments go first.
 */
#pragma once

#include "core/PluginProcessor.h"
#include "editor/ControlAttachments.h"
#include "editor/FilterGroupContainer.h"
#include "editor/FilterSequencer.h"
#include "editor/LinearKeySlider.h"

#include <memory>

//==============================================================================
/** The filter panel: the settings both filters share (routing, position, smoothing) in a top
    row, and a framed group per filter with its switch, type, cutoff and resonance knobs, the
    switch of its step sequence and the 32-step sequencer itself. Everything is bound to its
    parameter through attachments.
*/
class FilterControls : public juce::Component
{
public:
    FilterControls (CorvanelAudioProcessor& processorToUse, juce::AudioProcessorValueTreeState& state);
    ~FilterControls() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // The accessibility handler speaks this as the panel's title.
    static constexpr const char* title = "Filter Controls";

private:
    using ButtonAttachment = ControlAttachments::ButtonAttachment;
    using ComboBoxAttachment = ControlAttachments::ComboBoxAttachment;
    using SliderAttachment = ControlAttachments::SliderAttachment;

    /** The members that make up filter 1's or filter 2's group. */
    struct GroupParts
    {
        // Every field is a reference into the panel, so a GroupParts is valid only while its panel
        // lives, and writing through it changes the panel's members.
        FilterGroupContainer& group;
        juce::ToggleButton& enable;
        juce::ComboBox& type;
        juce::Slider& cutoff;
        juce::Slider& resonance;
        juce::ToggleButton& sequence;
        // These are references to the owning pointers, not to the objects, so setUpGroup can
        // create the sequencer and attachments in place.
        std::unique_ptr<FilterSequencer>& sequencer;
        std::unique_ptr<ButtonAttachment>& enableAttachment;
        std::unique_ptr<ComboBoxAttachment>& typeAttachment;
        std::unique_ptr<SliderAttachment>& cutoffAttachment;
        std::unique_ptr<SliderAttachment>& resonanceAttachment;
        std::unique_ptr<ButtonAttachment>& sequenceAttachment;
    };

    // Returns filter 1's members for 1 and filter 2's members for every other value.
    GroupParts groupParts (int filter);
    void setUpGroup (int filter);
    void setUpChoiceBox (juce::Component& parent, juce::ComboBox& box, const juce::String& parameterID,
                         std::unique_ptr<ComboBoxAttachment>& attachment, const juce::String& description);
    // Static, because it reaches the controls only through the references it is given.
    static void layOutGroup (const GroupParts&);

    CorvanelAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& apvts;

    FilterGroupContainer group1 { "Filter 1" };
    juce::ToggleButton enable1 { "Enable" };
    juce::ComboBox type1;
    // A LinearKeySlider built with 100 and 10, the arrow and shift-arrow steps in Hz that the
    // cutoff description states.
    LinearKeySlider cutoff1 { 100.0, 10.0 };
    juce::Slider resonance1;
    juce::ToggleButton sequence1 { "Seq" };

    FilterGroupContainer group2 { "Filter 2" };
    juce::ToggleButton enable2 { "Enable" };
    juce::ComboBox type2;
    LinearKeySlider cutoff2 { 100.0, 10.0 };
    juce::Slider resonance2;
    juce::ToggleButton sequence2 { "Seq" };

    juce::Label routingLabel { {}, "Routing" };
    juce::ComboBox routingBox;
    juce::Label positionLabel { {}, "Pos" };
    juce::ComboBox positionBox;
    juce::Label smoothLabel { {}, "Smooth" };
    juce::Slider smoothSlider;

    std::unique_ptr<FilterSequencer> sequencer1;
    std::unique_ptr<FilterSequencer> sequencer2;

    // Declared after every control and sequencer, so these are destroyed first and never outlive
    // the controls they hold references to.
    std::unique_ptr<ButtonAttachment> enable1Attachment, sequence1Attachment, enable2Attachment, sequence2Attachment;
    std::unique_ptr<ComboBoxAttachment> type1Attachment, type2Attachment, routingAttachment, positionAttachment;
    std::unique_ptr<SliderAttachment> cutoff1Attachment, resonance1Attachment, cutoff2Attachment, resonance2Attachment,
        smoothAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterControls)
};
