/*
 * Builds the reverb panel: an impulse-response loader whose label follows the stored IR name, plus
 * sliders, a slope box and two toggles bound to reverb parameters. Loading runs loadButtonClicked,
 * then launchChooser, then impulseResponseChosen. That last step files the response in the library
 * through the processor's preset manager before handing it to the processor. A 100 ms timer
 * compares the state's IR-file property with the last name shown and rewrites the label only when
 * it changes, so presets and restored state also reach it. resized lays everything out on a
 * four-column grid of 40-pixel rows below the title.
 */
#include "editor/ReverbControls.h"
#include "core/state/ParameterIDs.h"
#include "editor/PanelControls.h"

namespace
{
// Presents the whole panel to assistive technology as one group, titled with
// ReverbControls::title.
class ReverbControlsAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    explicit ReverbControlsAccessibilityHandler (ReverbControls& panel)
        : juce::AccessibilityHandler (panel, juce::AccessibilityRole::group)
    {
    }

    juce::String getTitle() const override { return ReverbControls::title; }
};

// Wider than the longest label ("IR Gain"), so that no label runs into the control before it.
constexpr int labelWidth = 60;
} // namespace

//==============================================================================
ReverbControls::ReverbControls (CorvanelAudioProcessor& processorToUse)
    : processor (processorToUse), apvts (processorToUse.apvts)
{
    // Groups the panel's children into a single keyboard focus traversal scope.
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);

    // Default launcher, which tests may replace before any click. openMode with canSelectFiles
    // lets the user pick one file. A cancel hands over an empty File, which impulseResponseChosen
    // drops at its existence check.
    launchChooser = [this] (juce::FileChooser& chooser)
    {
        // The chooser belongs to this panel and goes with it, so the handler never outlives it.
        chooser.launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                             [this] (const juce::FileChooser& c) { impulseResponseChosen (c.getResult()); });
    };

    addAndMakeVisible (titleLabel);
    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setFont (juce::Font (18.0f, juce::Font::bold));
    titleLabel.setJustificationType (juce::Justification::centredLeft);

    addAndMakeVisible (loadButton);
    loadButton.setButtonText ("Load IR");
    loadButton.onClick = [this] { loadButtonClicked(); };
    loadButton.setDescription ("Load an impulse response audio file for convolution reverb");

    addAndMakeVisible (irNameLabel);
    irNameLabel.setText (noIRText, juce::dontSendNotification);
    irNameLabel.setJustificationType (juce::Justification::centredLeft);

    PanelControls::addLinearSlider (*this, apvts, mixSlider, mixLabel, mixAttachment, "Mix", ParamIDs::reverbMix,
                 "Adjust reverb wet/dry mix, 0 to 100 percent");
    PanelControls::addLinearSlider (*this, apvts, lengthSlider, lengthLabel, lengthAttachment, "Len", ParamIDs::reverbLength,
                 "Adjust impulse response length, 10 to 100 percent");
    PanelControls::addLinearSlider (*this, apvts, decaySlider, decayLabel, decayAttachment, "Decay", ParamIDs::reverbDecay,
                 "Adjust reverb decay amount, 10 to 100 percent");
    PanelControls::addLinearSlider (*this, apvts, stretchSlider, stretchLabel, stretchAttachment, "Strch", ParamIDs::reverbStretch,
                 "Time stretch the impulse response, 0.5x to 2.0x");
    PanelControls::addLinearSlider (*this, apvts, widthSlider, widthLabel, widthAttachment, "Width", ParamIDs::reverbWidth,
                 "Adjust stereo width of the reverb, 0 to 200 percent");
    // The cut sliders are LinearKeySliders built with 100 and 10, the arrow and shift-arrow steps
    // this description announces, and they get the wider frequency text box.
    PanelControls::addLinearSlider (*this, apvts, lowCutSlider, lowCutLabel, lowCutAttachment, "Lo Cut", ParamIDs::reverbLowCut,
                 "Set reverb low cut filter frequency, 20 to 20000 Hz. Use arrow keys to adjust by 100 Hz, shift plus arrows for 10 Hz",
                 PanelControls::frequencyTextBoxWidth);
    PanelControls::addLinearSlider (*this, apvts, highCutSlider, highCutLabel, highCutAttachment, "Hi Cut", ParamIDs::reverbHighCut,
                 "Set reverb high cut filter frequency, 20 to 20000 Hz. Use arrow keys to adjust by 100 Hz, shift plus arrows for 10 Hz",
                 PanelControls::frequencyTextBoxWidth);

    // The panel's own short texts; the parameter's choices are the same eight in this order.
    PanelControls::addComboBox (*this, apvts, slopeBox, slopeLabel, slopeAttachment,
                                { "6dB", "12dB", "18dB", "24dB", "30dB", "36dB", "42dB", "48dB" }, "Slope", ParamIDs::reverbSlope,
                                "Select filter slope steepness from 6 to 48 dB per octave");

    // The toggles have no side label, so they are set up directly here, with the button text as
    // their only caption.
    addAndMakeVisible (reverseToggle);
    reverseToggle.setButtonText ("Reverse");
    reverseAttachment = std::make_unique<ButtonAttachment> (apvts, ParamIDs::reverbReverse, reverseToggle);
    reverseToggle.setDescription ("Toggle reverse playback of the impulse response");

    addAndMakeVisible (tailsToggle);
    tailsToggle.setButtonText ("Step FX on Tails");
    tailsAttachment = std::make_unique<ButtonAttachment> (apvts, ParamIDs::reverbEffected, tailsToggle);
    tailsToggle.setDescription ("When enabled, step effects are also applied to reverb tails");

    // Added last; resized puts it in the fourth column of the bottom row.
    PanelControls::addLinearSlider (*this, apvts, gainSlider, gainLabel, gainAttachment, "IR Gain", ParamIDs::reverbIRGain,
                 "Adjust impulse response gain, minus 20 to plus 12 dB");

    // Polling is what keeps irNameLabel in step with IR changes made outside the chooser.
    startTimer (100);
}

ReverbControls::~ReverbControls()
{
    // Stops polling before members such as irNameLabel are destroyed, so no tick runs on a
    // half-destroyed panel.
    stopTimer();
}

//==============================================================================
void ReverbControls::loadButtonClicked()
{
    // A new chooser at every launch: the previous one, and any result still due from it, goes.
    fileChooser = std::make_unique<juce::FileChooser> ("Select Impulse Response",
                                                       juce::File::getSpecialLocation (juce::File::userMusicDirectory),
                                                       "*.wav;*.aif;*.aiff",
                                                       true);
    // If launchChooser is empty, the chooser is made but never shown, and no result arrives.
    if (launchChooser)
        launchChooser (*fileChooser);
}

void ReverbControls::impulseResponseChosen (const juce::File& result)
{
    // A cancelled dialog gives an empty File, which fails here, as does a file deleted after it
    // was chosen.
    if (! result.existsAsFile())
        return;

    // Projects and presets keep only the name, which is looked up in the library's folders.
    const auto inLibrary = processor.presetManager.addIRToLibrary (result);
    // An empty File from addIRToLibrary marks a failed copy. The chosen file is then used where it
    // lies, so it still plays.
    const auto& file = inLibrary != juce::File() ? inLibrary : result;

    // The label is set at once. The timer rewrites it only when the stored IR-file property later
    // differs from lastShownName.
    processor.setIRFile (file);
    irNameLabel.setText (file.getFileName(), juce::dontSendNotification);

    // Asynchronous, so this method returns at once. The box is tied to this panel and needs no
    // callback.
    if (inLibrary == juce::File())
        juce::NativeMessageBox::showMessageBoxAsync (
            juce::MessageBoxIconType::WarningIcon,
            "IR Not Copied to Library",
            "The impulse response could not be copied into the user IR library folder:\n\n"
                + processor.presetManager.getIRRoot().getChildFile ("User").getFullPathName()
                + "\n\n\"" + result.getFileName() + "\" plays now, but this project and presets saved with it "
                  "will not find it when they are opened again.",
            this,
            nullptr);
}

void ReverbControls::timerCallback()
{
    // A missing property converts to an empty string, which the label shows as noIRText.
    const auto name = apvts.state.getProperty (CorvanelAudioProcessor::IR_FILE_PROPERTY).toString();

    // lastShownName starts empty, so while no IR is set the ticks leave the constructor's noIRText
    // in place.
    if (name == lastShownName)
        return;

    lastShownName = name;
    irNameLabel.setText (name.isEmpty() ? juce::String (noIRText) : name, juce::dontSendNotification);
}

//==============================================================================
void ReverbControls::paint (juce::Graphics& g)
{
    // A darkened grey ground with a 2-pixel black rule along the top edge, which divides the panel
    // from whatever sits above it.
    g.fillAll (juce::Colours::darkgrey.darker (0.4f));
    g.setColour (juce::Colours::black);
    g.fillRect (getLocalBounds().removeFromTop (2));
}

void ReverbControls::resized()
{
    auto area = getLocalBounds().reduced (10);
    titleLabel.setBounds (area.removeFromTop (30));

    // Example: a 420-pixel-wide panel leaves 400 after the 10-pixel margin, so columnWidth is 100.
    // Column 2 then starts at x 210, and its labelled control spans x 270 to 310 and is 30 pixels
    // tall.
    const auto columnWidth = area.getWidth() / 4;

    // cell (c, span) starts at x0 + c * q and is span * q wide. labelled trims labelWidth off the
    // left of a one-column cell, leaving room for its label, and 5 pixels off the top and bottom.
    struct Row
    {
        juce::Rectangle<int> bounds;
        int x0, q;

        juce::Rectangle<int> cell (int column, int span = 1) const
        {
            return { x0 + column * q, bounds.getY(), span * q, bounds.getHeight() };
        }

        juce::Rectangle<int> labelled (int column) const
        {
            return cell (column).withTrimmedLeft (labelWidth).reduced (0, 5);
        }
    };

    // Each call takes the next 40 pixels off the top of area, so rows must be made from top to
    // bottom.
    const auto nextRow = [&] { return Row { area.removeFromTop (40), area.getX(), columnWidth }; };

    const auto row1 = nextRow();
    loadButton.setBounds (row1.cell (0).reduced (5));
    // The name fills the remaining three columns.
    irNameLabel.setBounds (row1.cell (1, 3).reduced (5));

    const auto row2 = nextRow();
    mixSlider.setBounds (row2.labelled (0));
    lengthSlider.setBounds (row2.labelled (1));
    decaySlider.setBounds (row2.labelled (2));
    stretchSlider.setBounds (row2.labelled (3));

    const auto row3 = nextRow();
    widthSlider.setBounds (row3.labelled (0));
    lowCutSlider.setBounds (row3.labelled (1));
    highCutSlider.setBounds (row3.labelled (2));
    slopeBox.setBounds (row3.labelled (3));

    const auto row4 = nextRow();
    reverseToggle.setBounds (row4.cell (0).reduced (5));
    // The longer toggle text spans columns 1 and 2, ending where the gain slider's cell begins.
    tailsToggle.setBounds (row4.cell (1, 2).reduced (5));
    gainSlider.setBounds (row4.labelled (3));
}

std::unique_ptr<juce::AccessibilityHandler> ReverbControls::createAccessibilityHandler()
{
    return std::make_unique<ReverbControlsAccessibilityHandler> (*this);
}
