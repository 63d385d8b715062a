#pragma once

#include "editor/ControlAttachments.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

//==============================================================================
/** One step of the sequence: its mode as a colour, its length as marks, its number, whether the
    user has been on it and whether it holds the focus. Edits its step from the keyboard.

    It keeps no copy of the step's values: every read and write looks the parameter up by ID, so
    presets, undo and host automation show at once.
*/
class StepWidget : public juce::Component
{
public:
    StepWidget (int stepIndex, juce::AudioProcessorValueTreeState& apvts);
    ~StepWidget() override;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

    /** The mode's name as the parameter shows it ("Tape Stop"), or "Unknown". */
    juce::String getModeName() const;

    /** What assistive technology reads for this step, e.g. "Step 8: Stutter, 2x, 1/16". */
    juce::String getSpokenTitle() const;

    int getStepIndex() const noexcept { return stepIndex; }
    bool isVisited() const noexcept { return visited; }

    /** The first click or arrival by arrow key marks the step; the mark stays while the window lives. */
    void markVisited();

private:
    juce::RangedAudioParameter* findParameter (const char* prefix) const;

    /** After a change of the step's mode, division or length, on the message thread. */
    void showParameterChange();
    juce::String parameterID (const char* prefix) const;

    const int stepIndex;
    juce::AudioProcessorValueTreeState& apvts;
    bool visited = false;

    // The host automates steps from its audio thread: there a change only raises a watch's
    // flag, and the message thread repaints and retitles. Destroyed first, so no change
    // reaches a widget being torn down.
    std::vector<std::unique_ptr<ControlAttachments::ParameterWatch>> watches;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepWidget)
};
