#pragma once

#include "core/PluginProcessor.h"
#include "editor/DelayControls.h"
#include "editor/FilterControls.h"
#include "editor/FooterPanel.h"
#include "editor/GlobalControls.h"
#include "editor/PluginSettingsPage.h"
#include "editor/PresetBar.h"
#include "editor/RandomizerControls.h"
#include "editor/ReverbControls.h"
#include "editor/SequencerGrid.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

//==============================================================================
/** The plug-in's window: owns the panels, stacks them at a fixed size and moves the keyboard
    focus from panel to panel with "," and ".".
*/
class CorvanelAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit CorvanelAudioProcessorEditor (CorvanelAudioProcessor&);
    ~CorvanelAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

private:
    void cycleFocus (int direction);
    void closeSettings();
    void warnWhenLibraryFolderIsMissing();
    /** Shows the missing-library box from the message thread once the window is on screen. */
    static void showLibraryWarningOnceOnScreen (juce::Component::SafePointer<CorvanelAudioProcessorEditor>, const juce::File& folder);

    PresetBar presetBar;
    GlobalControls globalControls;
    DelayControls delayControls;
    ReverbControls reverbControls;
    FilterControls filterControls;
    RandomizerControls randomizerControls;
    SequencerGrid sequencerGrid;
    FooterPanel footerPanel;
    PluginSettingsPage settingsPage;

    std::vector<juce::Component*> focusOrder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvanelAudioProcessorEditor)
};
