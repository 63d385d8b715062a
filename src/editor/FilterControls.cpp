/*
 * Builds the filter panel from a row of shared controls and two identical filter groups, binding
 * each control to its parameter through an attachment. groupParts gathers references to one
 * filter's members, so setUpGroup and layOutGroup can serve both filters with one body.
 * setUpChoiceBox fills each combo box from its parameter's own choice texts. resized sets the top
 * row and the two group frames first, and only then lays out each group's inside, which works from
 * the frame's size.
 */
#include "editor/FilterControls.h"
#include "core/state/ParameterIDs.h"

namespace
{
// Reports the panel as one group named by FilterControls::title; it lives in the anonymous
// namespace because only this panel creates it.
class FilterControlsAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    explicit FilterControlsAccessibilityHandler (FilterControls& panel)
        : juce::AccessibilityHandler (panel, juce::AccessibilityRole::group)
    {
    }

    juce::String getTitle() const override { return FilterControls::title; }
};
} // namespace

//==============================================================================
FilterControls::FilterControls (CorvanelAudioProcessor& processorToUse, juce::AudioProcessorValueTreeState& state)
    : processor (processorToUse), apvts (state)
{
    // Keyboard focus moves among all controls inside the panel, including those within the groups
    // and sequencers, whose containers are plain focus containers.
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);

    addAndMakeVisible (routingLabel);
    setUpChoiceBox (*this, routingBox, ParamIDs::filterRouting, routingAttachment,
                    "Select filter routing: series processes audio through both filters sequentially, parallel splits the signal");

    addAndMakeVisible (positionLabel);
    setUpChoiceBox (*this, positionBox, ParamIDs::filterPosition, positionAttachment,
                    "Select where filters are applied in the signal chain: input, wet path, or output");

    addAndMakeVisible (smoothLabel);
    addAndMakeVisible (smoothSlider);
    smoothSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    // A 50 by 20 px text box at the left; the false argument leaves it editable.
    smoothSlider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 50, 20);
    smoothSlider.setWantsKeyboardFocus (true);
    smoothAttachment = std::make_unique<SliderAttachment> (apvts, ParamIDs::filterSmooth, smoothSlider);
    smoothSlider.setDescription ("Set filter parameter smoothing time, 0 to 500 milliseconds");

    // One body serves both filters: only the number passed in picks the members, the parameter IDs
    // and the texts.
    setUpGroup (1);
    setUpGroup (2);
}

FilterControls::~FilterControls() = default;

// Every value except 1 selects filter 2's members.
FilterControls::GroupParts FilterControls::groupParts (int filter)
{
    if (filter == 1)
        return { group1, enable1, type1, cutoff1, resonance1, sequence1, sequencer1,
                 enable1Attachment, type1Attachment, cutoff1Attachment, resonance1Attachment, sequence1Attachment };

    return { group2, enable2, type2, cutoff2, resonance2, sequence2, sequencer2,
             enable2Attachment, type2Attachment, cutoff2Attachment, resonance2Attachment, sequence2Attachment };
}

// Item IDs start at 1, so choice i goes in at index i with ID i + 1, matching the attachment's
// index-to-choice mapping. If no parameter has this ID, the box stays empty but is still attached.
void FilterControls::setUpChoiceBox (juce::Component& parent, juce::ComboBox& box, const juce::String& parameterID,
                                     std::unique_ptr<ComboBoxAttachment>& attachment, const juce::String& description)
{
    parent.addAndMakeVisible (box);

    // The parameter's own choices, so the box always lists what the layout offers, in its order.
    if (auto* parameter = apvts.getParameter (parameterID))
        box.addItemList (parameter->getAllValueStrings(), 1);

    attachment = std::make_unique<ComboBoxAttachment> (apvts, parameterID, box);
    box.setDescription (description);
}

void FilterControls::setUpGroup (int filter)
{
    // parts holds references, so the attachments and the sequencer created below land in this
    // filter's own members.
    const auto parts = groupParts (filter);
    const auto number = juce::String (filter);
    const auto& ids = ParamIDs::filter (filter);

    addAndMakeVisible (parts.group);

    // The controls are children of the group, not of the panel, so layOutGroup positions them in
    // the group's own coordinates.
    parts.group.addAndMakeVisible (parts.enable);
    parts.enableAttachment = std::make_unique<ButtonAttachment> (apvts, ids.enabled, parts.enable);
    parts.enable.setDescription ("Toggle filter " + number + " on or off");

    setUpChoiceBox (parts.group, parts.type, ids.type, parts.typeAttachment,
                    "Select filter " + number + " type: high cut, low cut, or bandpass");

    // Knobs have neither a text box nor a label, so the title set here is the name a screen reader
    // announces; for filter 2 it is "Filter 2 Cutoff" or "Filter 2 Resonance".
    const auto setUpKnob = [&] (juce::Slider& knob, const juce::String& knobTitle, const juce::String& parameterID,
                                std::unique_ptr<SliderAttachment>& attachment, const juce::String& description)
    {
        parts.group.addAndMakeVisible (knob);
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.setTitle (knobTitle);
        knob.setWantsKeyboardFocus (true);
        attachment = std::make_unique<SliderAttachment> (apvts, parameterID, knob);
        knob.setDescription (description);
    };

    setUpKnob (parts.cutoff, "Filter " + number + " Cutoff", ids.cutoff, parts.cutoffAttachment,
               "Adjust filter " + number + " cutoff frequency, 20 to 20000 Hz. Use arrow keys to adjust by 100 Hz, shift plus arrows for 10 Hz");
    setUpKnob (parts.resonance, "Filter " + number + " Resonance", ids.res, parts.resonanceAttachment,
               "Adjust filter " + number + " resonance, 0.1 to 10.0");

    parts.group.addAndMakeVisible (parts.sequence);
    parts.sequenceAttachment = std::make_unique<ButtonAttachment> (apvts, ids.seqEnabled, parts.sequence);
    parts.sequence.setDescription ("Toggle filter " + number + " step sequencer on or off");

    // Each step block appends its own names to this prefix, so filter 2's first step binds
    // "Filter2StepCutoff_0" and "Filter2StepRes_0".
    parts.sequencer = std::make_unique<FilterSequencer> (apvts, "Filter" + number);
    parts.group.addAndMakeVisible (*parts.sequencer);
}

//==============================================================================
void FilterControls::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::darkgrey.darker (0.4f));
    g.setColour (juce::Colours::white);
    g.drawRect (getLocalBounds().toFloat(), 1.0f);
}

void FilterControls::resized()
{
    // The top row's widths add up to 60 + 100 + 10 + 40 + 100 + 10 + 60 + 150 = 530 px. In a
    // narrower panel, removeFromLeft hands out only what is left, so the last items shrink to zero
    // width.
    auto area = getLocalBounds().reduced (5);

    auto topRow = area.removeFromTop (30);
    routingLabel.setBounds (topRow.removeFromLeft (60));
    routingBox.setBounds (topRow.removeFromLeft (100));
    topRow.removeFromLeft (10);
    positionLabel.setBounds (topRow.removeFromLeft (40));
    positionBox.setBounds (topRow.removeFromLeft (100));
    topRow.removeFromLeft (10);
    smoothLabel.setBounds (topRow.removeFromLeft (60));
    smoothSlider.setBounds (topRow.removeFromLeft (150));

    area.removeFromTop (5);
    // With an odd width the extra pixel goes to filter 2: 791 px gives 395 and 396.
    auto left = area.removeFromLeft (area.getWidth() / 2);

    // The frames are sized before their insides, because layOutGroup reads each group's current
    // bounds.
    group1.setBounds (left.reduced (5));
    group2.setBounds (area.reduced (5));

    layOutGroup (groupParts (1));
    layOutGroup (groupParts (2));
}

void FilterControls::layOutGroup (const GroupParts& parts)
{
    auto inner = parts.group.getLocalBounds().reduced (10);
    inner.removeFromTop (20); // the painted name

    // One 40 px row of 60 + 90 + 50 + 50 + 50 = 300 px; the sequencer takes all the height below
    // it.
    auto row = inner.removeFromTop (40);
    parts.enable.setBounds (row.removeFromLeft (60));
    parts.type.setBounds (row.removeFromLeft (90)); // room for "Bandpass"
    parts.cutoff.setBounds (row.removeFromLeft (50));
    parts.resonance.setBounds (row.removeFromLeft (50));
    parts.sequence.setBounds (row.removeFromLeft (50));

    inner.removeFromTop (5);

    // The sequencer exists only once setUpGroup has created it; until then only the row is placed.
    if (parts.sequencer != nullptr)
        parts.sequencer->setBounds (inner);
}

std::unique_ptr<juce::AccessibilityHandler> FilterControls::createAccessibilityHandler()
{
    return std::make_unique<FilterControlsAccessibilityHandler> (*this);
}
