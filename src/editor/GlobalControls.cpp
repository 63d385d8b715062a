/*
 * Builds the panel of whole-sequence settings: a grid-size combo box and eight labelled sliders.
 * PanelControls sets each one up and binds it to its parameter. Four buttons run private methods:
 * Undo, Redo and Reset act on the shared processor and write what they did to the status label,
 * while Settings only calls the owner's callback. Undo and redo read the transaction name and step
 * the processor's undo manager under the processor's history lock. resized cuts the panel into
 * four equal rows holding three, four and two controls, then the buttons and the status line.
 */
#include "editor/GlobalControls.h"
#include "core/state/ParameterIDs.h"

#include "editor/PanelControls.h"

namespace
{
// Same order as the "GridSize" choices: the attachment maps item index to choice index.
const juce::StringArray gridSizeItems { "1/1", "1/2", "1/4", "1/8", "1/16", "1/32",
                                        "1/2T", "1/4T", "1/8T", "1/16T", "1/32T",
                                        "1/2D", "1/4D", "1/8D", "1/16D", "1/32D" };
} // namespace

GlobalControls::GlobalControls (CorvanelAudioProcessor& processorToUse)
    : processor (processorToUse)
{
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);

    auto& apvts = processor.apvts;
    // The items come from gridSizeItems, so the attachment selects the entry whose index matches
    // the parameter's choice.
    PanelControls::addComboBox (*this, apvts, gridSizeBox, gridSizeLabel, gridSizeAttachment, gridSizeItems, "Grid Size",
                                ParamIDs::gridSize, "Select step grid subdivision for the sequencer pattern");

    PanelControls::addLinearSlider (*this, apvts, lengthSlider, lengthLabel, lengthAttachment, "Length", ParamIDs::patternLength,
                 "Set the number of active steps in the pattern, from 1 to 32");
    PanelControls::addLinearSlider (*this, apvts, mixSlider, mixLabel, mixAttachment, "Mix", ParamIDs::dryWet,
                 "Adjust dry/wet mix between the original and effected signal, 0 to 100 percent");
    PanelControls::addLinearSlider (*this, apvts, deClickSlider, deClickLabel, deClickAttachment, "De-Click", ParamIDs::deClick,
                 "Set crossfade time at step boundaries to reduce clicks, 0 to 10 milliseconds");
    PanelControls::addLinearSlider (*this, apvts, stutterDeClickSlider, stutterDeClickLabel, stutterDeClickAttachment, "Stut DC", ParamIDs::stutterDeClick,
                 "Set crossfade time for stutter effect boundaries, 0 to 20 milliseconds");
    PanelControls::addLinearSlider (*this, apvts, backspinSlider, backspinLabel, backspinAttachment, "Backspin", ParamIDs::backspinSpeed,
                 "Set backspin playback speed multiplier, 1x to 32x");
    PanelControls::addLinearSlider (*this, apvts, glideSlider, glideLabel, glideAttachment, "Glide", ParamIDs::glideTime,
                 "Set speed transition glide time between steps, 0 to 500 milliseconds");
    PanelControls::addLinearSlider (*this, apvts, tapeCurveSlider, tapeCurveLabel, tapeCurveAttachment, "Tape Crv", ParamIDs::tapeCurve,
                 "Adjust curve shape for tape stop and tape start effects, 0 to 100 percent, 50 percent is linear");
    PanelControls::addLinearSlider (*this, apvts, rampCurveSlider, rampCurveLabel, rampCurveAttachment, "Ramp Crv", ParamIDs::rampCurve,
                 "Adjust curve shape for ramp up and ramp down effects, 0 to 100 percent, 50 percent is linear");

    // Each button's click runs a member method through a lambda that captures this.
    setUpButton (undoButton, "Undo", [this] { undo(); }, "Undo the last parameter change");
    setUpButton (redoButton, "Redo", [this] { redo(); }, "Redo the last undone parameter change");
    setUpButton (resetButton, "Reset", [this] { reset(); }, "Reset all parameters to default values");
    setUpButton (settingsButton, "Settings", [this] { openSettings(); },
                 "Open plugin settings for preset and IR folder paths");

    statusLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (statusLabel);
}

GlobalControls::~GlobalControls() = default;

void GlobalControls::setUpButton (juce::TextButton& button, const juce::String& text,
                                  std::function<void()> onClick, const juce::String& description)
{
    button.setButtonText (text);
    addAndMakeVisible (button);
    button.onClick = std::move (onClick);
    button.setDescription (description);
}

//==============================================================================
void GlobalControls::undo()
{
    // The name is declared outside the locked block, so the status label is updated only after the
    // lock has been released.
    juce::String name;

    {
        // The host's state calls change the history too; the name and the step it names are
        // taken together.
        const juce::ScopedLock lock (processor.undoHistoryLock);

        // Named before the undo runs: afterwards the transaction is on the redo side.
        name = processor.getUndoDescription();
        processor.undoManager.undo();
    }

    statusLabel.setText ("Undid: " + name, juce::dontSendNotification);
}

void GlobalControls::redo()
{
    juce::String name;

    {
        const juce::ScopedLock lock (processor.undoHistoryLock);
        // Like undo, the description is read before the step. After the redo, that transaction
        // sits on the undo side.
        name = processor.getRedoDescription();
        processor.undoManager.redo();
    }

    statusLabel.setText ("Redid: " + name, juce::dontSendNotification);
}

void GlobalControls::reset()
{
    // The status text is fixed and does not depend on what the processor changed.
    processor.resetToDefaults();
    statusLabel.setText ("Reset to defaults", juce::dontSendNotification);
}

void GlobalControls::openSettings()
{
    // Until the owner assigns onOpenSettings, clicking Settings does nothing.
    if (onOpenSettings != nullptr)
        onOpenSettings();
}

void GlobalControls::focusSettingsButton()
{
    // Returns focus to the button that opened the settings page, so keyboard navigation resumes
    // where it left.
    settingsButton.grabKeyboardFocus();
}

//==============================================================================
void GlobalControls::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::darkgrey.darker (0.4f));
}

void GlobalControls::resized()
{
    // Negative sizes (a panel too narrow or too low for its rows) become zero.
    const auto size = [] (int n) { return juce::jmax (0, n); };

    // The 10 px margins on each side are taken off first. At 800 by 175 this gives area 780, third
    // 260, quarter 195, pitch (155) / 4 = 38 and controlHeight 33. The rows then start at y 10,
    // 48, 86 and 124.
    const int area = size (getWidth() - 20);
    const int third = area / 3;
    const int quarter = area / 4;
    const int pitch = size (getHeight() - 20) / 4;
    const int controlHeight = size (pitch - 5);

    const auto rowY = [pitch] (int row) { return 10 + row * pitch; };

    // Each control starts 80 px into its column, leaving room for the label attached on its left.
    // In a third-wide column the control is 260 - 80 = 180 px wide at an 800 px width.
    gridSizeBox.setBounds (80, rowY (0), size (third - 80), controlHeight);
    lengthSlider.setBounds (80 + third, rowY (0), size (third - 80), controlHeight);
    mixSlider.setBounds (80 + 2 * third, rowY (0), size (third - 80), controlHeight);

    // The quarter-width columns are narrower, so each slider here is quarter - 75 wide, which is
    // 120 px at an 800 px width.
    deClickSlider.setBounds (80, rowY (1), size (quarter - 75), controlHeight);
    stutterDeClickSlider.setBounds (80 + quarter, rowY (1), size (quarter - 75), controlHeight);
    backspinSlider.setBounds (80 + 2 * quarter, rowY (1), size (quarter - 75), controlHeight);
    glideSlider.setBounds (80 + 3 * quarter, rowY (1), size (quarter - 75), controlHeight);

    tapeCurveSlider.setBounds (80, rowY (2), size (third - 80), controlHeight);
    rampCurveSlider.setBounds (80 + third, rowY (2), size (third - 80), controlHeight);

    // The buttons are 80 px wide and spaced 90 px apart, at x 10, 100, 190 and 280. The last one
    // ends at 360.
    int buttonX = 10;
    for (auto* button : { &undoButton, &redoButton, &resetButton, &settingsButton })
    {
        button->setBounds (buttonX, rowY (3), 80, controlHeight);
        buttonX += 90;
    }

    // The status label starts 10 px after the last button. Its width of area - 360 makes it end at
    // width - 10, level with the right margin.
    statusLabel.setBounds (370, rowY (3), size (area - 360), controlHeight);
}

std::unique_ptr<juce::AccessibilityHandler> GlobalControls::createAccessibilityHandler()
{
    // The handler announces the panel as one group to assistive technology.
    return std::make_unique<GlobalControlsAccessibilityHandler> (*this);
}

//==============================================================================
GlobalControlsAccessibilityHandler::GlobalControlsAccessibilityHandler (GlobalControls& panel)
    : juce::AccessibilityHandler (panel, juce::AccessibilityRole::group)
{
}

GlobalControlsAccessibilityHandler::~GlobalControlsAccessibilityHandler() = default;

juce::String GlobalControlsAccessibilityHandler::getTitle() const { return "Global Controls"; }
