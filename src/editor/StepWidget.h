#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** One step of the sequence: its mode as a colour, its length as marks, its number, whether the
    user has been on it and whether it holds the focus. Edits its step from the keyboard.

    It keeps no copy of the step's values: every read and write looks the parameter up by ID, so
    presets, undo and host automation show at once.
*/
class StepWidget : public juce::Component,
                   public juce::AudioProcessorValueTreeState::Listener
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

    /** Called by the parameters' owner on whatever thread changed one of the step's parameters. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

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
    juce::String parameterID (const char* prefix) const;

    const int stepIndex;
    juce::AudioProcessorValueTreeState& apvts;
    bool visited = false;

    // Made here, on the message thread; copied into every asynchronous update so that one
    // arriving after the widget is gone does nothing.
    const juce::Component::SafePointer<StepWidget> safeThis { this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepWidget)
};
