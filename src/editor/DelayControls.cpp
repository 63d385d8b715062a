/*
 * Builds and lays out the delay panel. The constructor creates each control, its label and its
 * attachment, either through the PanelControls helpers or through setUpToggle, so every value
 * shown comes from a parameter in the given state and goes back to it. resized places the controls
 * on a grid of four equal columns in three 40 px rows under a 30 px title. The panel presents
 * itself to screen readers as one group, titled like its visible heading.
 */
#include "editor/DelayControls.h"
#include "core/state/ParameterIDs.h"

#include "editor/PanelControls.h"

DelayControls::DelayControls (juce::AudioProcessorValueTreeState& apvts)
{
    // Keyboard focus is passed around among the controls inside this panel.
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);

    addAndMakeVisible (titleLabel);
    titleLabel.setText ("Delay Settings", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (18.0f, juce::Font::bold));
    titleLabel.setJustificationType (juce::Justification::centredLeft);

    setUpToggle (apvts, syncToggle, syncAttachment, "Sync", ParamIDs::delaySync, "Toggle delay time sync to host tempo");

    PanelControls::addLinearSlider (*this, apvts, timeSlider, timeLabel, timeAttachment, "Time (ms)", ParamIDs::delayTimeMs,
                 "Set delay time in milliseconds when not synced, 0 to 2000 ms", 60);
    PanelControls::addLinearSlider (*this, apvts, feedbackSlider, feedbackLabel, feedbackAttachment, "Fdbk", ParamIDs::delayFeedback,
                 "Adjust delay feedback amount, 0 to 100 percent");
    // Low and high cut are LinearKeySlider members built with 100 and 10 in the header, the two
    // steps their descriptions promise for arrows and for shift plus arrows.
    PanelControls::addLinearSlider (*this, apvts, lowCutSlider, lowCutLabel, lowCutAttachment, "Lo Cut", ParamIDs::delayLowCut,
                 "Set delay low cut filter frequency, 20 to 20000 Hz. Use arrow keys to adjust by 100 Hz, "
                 "shift plus arrows for 10 Hz", PanelControls::frequencyTextBoxWidth);
    PanelControls::addLinearSlider (*this, apvts, highCutSlider, highCutLabel, highCutAttachment, "Hi Cut", ParamIDs::delayHighCut,
                 "Set delay high cut filter frequency, 20 to 20000 Hz. Use arrow keys to adjust by 100 Hz, "
                 "shift plus arrows for 10 Hz", PanelControls::frequencyTextBoxWidth);
    PanelControls::addLinearSlider (*this, apvts, mixSlider, mixLabel, mixAttachment, "Mix", ParamIDs::delayMix,
                 "Adjust delay wet/dry mix, 0 to 100 percent");

    // Item lists in the order of their parameters' choices: the attachments map index to index.
    PanelControls::addComboBox (*this, apvts, noteBox, noteLabel, noteAttachment,
                   { "1/1", "1/2D", "1/2", "1/2T", "1/4D", "1/4", "1/4T", "1/8D", "1/8", "1/8T",
                     "1/16D", "1/16", "1/16T", "1/32D", "1/32", "1/32T", "1/64" },
                   "Note", ParamIDs::delayNote, "Select note division for tempo synced delay time");
    PanelControls::addComboBox (*this, apvts, slopeBox, slopeLabel, slopeAttachment,
                   { "6dB", "12dB", "18dB", "24dB", "30dB", "36dB", "42dB", "48dB" },
                   "Slope", ParamIDs::delaySlope, "Select delay filter slope steepness from 6 to 48 dB per octave");
    PanelControls::addComboBox (*this, apvts, filterLocBox, filterLocLabel, filterLocAttachment, { "Feedback Loop", "Output Only" },
                   "Filter Loc", ParamIDs::delayFilterLoc,
                   "Choose whether delay filters are in the feedback loop or at the output only");
    PanelControls::addComboBox (*this, apvts, pingPongBox, pingPongLabel, pingPongAttachment,
                   { "Stereo", "Ping Pong L->R", "Ping Pong R->L" }, "PP Mode", ParamIDs::delayPingPongMode,
                   "Select delay stereo mode: stereo, ping pong left to right, or ping pong right to left");

    setUpToggle (apvts, tailsToggle, tailsAttachment, "Step FX on Tails", ParamIDs::delayEffected,
                 "When enabled, step effects are also applied to delay tails");
}

DelayControls::~DelayControls() = default;

// Used by both the sync and the tails toggle. The toggle becomes a visible child before its
// attachment exists, and the new attachment is stored in the caller's member, replacing any
// earlier one.
void DelayControls::setUpToggle (juce::AudioProcessorValueTreeState& apvts, juce::ToggleButton& toggle,
                                 std::unique_ptr<ButtonAttachment>& attachment, const juce::String& text,
                                 const juce::String& parameterID, const juce::String& description)
{
    addAndMakeVisible (toggle);
    toggle.setButtonText (text);
    attachment = std::make_unique<ButtonAttachment> (apvts, parameterID, toggle);
    toggle.setDescription (description);
}

//==============================================================================
void DelayControls::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::darkgrey.darker (0.4f));
    g.setColour (juce::Colours::black);
    // A 2 px black band along the top edge; jmin limits it to the panel's height, so a 1 px panel
    // gets 1 px and a 0 px panel gets nothing.
    g.fillRect (0, 0, getWidth(), juce::jmin (2, getHeight()));
}

void DelayControls::resized()
{
    // No size goes below zero: a low or narrow panel gives empty rows and cells.
    juce::Rectangle<int> area (10, 10, juce::jmax (0, getWidth() - 20), juce::jmax (0, getHeight() - 20));

    // If the panel is too low, removeFromTop hands out only what remains, so later rows come out
    // empty.
    titleLabel.setBounds (area.removeFromTop (30));

    // An integer quarter of the inset width: a 420 px panel gives 400 / 4 = 100 px columns, and at
    // 423 px the 3 px left over stay empty at the right.
    const int column = area.getWidth() / 4;
    // A span of whole columns, counted from the row's left edge; in the 100 px example, cell (row,
    // 2, 1) starts 200 px in and is 100 px wide.
    const auto cell = [&] (juce::Rectangle<int> row, int first, int span)
    {
        return row.withX (row.getX() + first * column).withWidth (span * column);
    };
    // Leaves labelRoom px free at the cell's left for the label and trims 5 px top and bottom. In
    // the 100 px example the time slider gets x = 10 + 200 + 80 = 290, width 20, y 45 and height
    // 30.
    const auto labelled = [] (juce::Rectangle<int> c, int labelRoom)
    {
        return juce::Rectangle<int> (c.getX() + labelRoom, c.getY() + 5,
                                     juce::jmax (0, c.getWidth() - labelRoom), juce::jmax (0, c.getHeight() - 10));
    };
    // Toggles carry their own text, so they only lose a 5 px margin on every side.
    const auto toggled = [] (juce::Rectangle<int> c)
    {
        return juce::Rectangle<int> (c.getX() + 5, c.getY() + 5,
                                     juce::jmax (0, c.getWidth() - 10), juce::jmax (0, c.getHeight() - 10));
    };

    // With the title and the two 10 px insets, all three rows need a panel 150 px high to show in
    // full.
    const auto row1 = area.removeFromTop (40);
    syncToggle.setBounds (toggled (cell (row1, 0, 1)));
    noteBox.setBounds (labelled (cell (row1, 1, 1), 50));
    // 10 px more than its label takes, so "Time (ms)" keeps clear of the note box.
    timeSlider.setBounds (labelled (cell (row1, 2, 1), 80));
    feedbackSlider.setBounds (labelled (cell (row1, 3, 1), 50));

    const auto row2 = area.removeFromTop (40);
    lowCutSlider.setBounds (labelled (cell (row2, 0, 1), 50));
    highCutSlider.setBounds (labelled (cell (row2, 1, 1), 50));
    slopeBox.setBounds (labelled (cell (row2, 2, 1), 50));
    filterLocBox.setBounds (labelled (cell (row2, 3, 1), 70));

    const auto row3 = area.removeFromTop (40);
    pingPongBox.setBounds (labelled (cell (row3, 0, 1), 70));
    mixSlider.setBounds (labelled (cell (row3, 1, 1), 50));
    // The only control wider than one column: in the 100 px example it gets x 215 and width 190.
    tailsToggle.setBounds (toggled (cell (row3, 2, 2)));
}

std::unique_ptr<juce::AccessibilityHandler> DelayControls::createAccessibilityHandler()
{
    return std::make_unique<DelayControlsAccessibilityHandler> (*this);
}

//==============================================================================
DelayControlsAccessibilityHandler::DelayControlsAccessibilityHandler (DelayControls& panel)
    : juce::AccessibilityHandler (panel, juce::AccessibilityRole::group)
{
}

DelayControlsAccessibilityHandler::~DelayControlsAccessibilityHandler() = default;

// A fixed title, the same words as the visible heading set in the constructor.
juce::String DelayControlsAccessibilityHandler::getTitle() const { return "Delay Settings"; }
