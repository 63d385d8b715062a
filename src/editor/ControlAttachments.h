#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

//==============================================================================
/** Bindings between the window's controls and the processor's parameters that are safe while
    the host automates.

    A VST3 host's parameter changes reach the plug-in inside its process call, so a parameter's
    listeners run on the audio thread there. JUCE's own attachments post a message from that
    thread (a lock, and at times an allocation). Here a change made on any thread but the
    message thread only raises a flag, which a 30 Hz timer on the message thread picks up; a
    change made on the message thread (the control itself, presets, undo) shows at once.
*/
namespace ControlAttachments
{
/** Calls `onChange` on the message thread after the parameter's value has changed, at once when
    the change was made there, otherwise within a tick of a timer that all watches share.
    Nothing but an atomic store ever runs on the thread that changed the parameter. */
class ParameterWatch : private juce::AudioProcessorParameter::Listener
{
public:
    ParameterWatch (juce::AudioProcessorParameter&, std::function<void()> onChange);
    ~ParameterWatch() override;

    /** How often changes from other threads are picked up. */
    static constexpr int pollHz = 30;

private:
    class Poller;

    void parameterValueChanged (int, float) override;
    void parameterGestureChanged (int, bool) override {}
    void deliverPendingChange();

    juce::AudioProcessorParameter& parameter;
    std::function<void()> onChange;
    std::atomic<bool> pending { false };
    juce::SharedResourcePointer<Poller> poller;

    JUCE_DECLARE_NON_COPYABLE (ParameterWatch)
};

/** The parameter side of a control's binding: shows the parameter's value through
    `showValue` (a plain value) and sets it as a host expects, with gestures and a new undo
    transaction per gesture. */
class ParameterLink
{
public:
    /** Gestures begin their undo transaction in the state's undo manager, under the processor's
        undo-history lock. */
    ParameterLink (juce::RangedAudioParameter&, std::function<void (float)> showValue, juce::AudioProcessorValueTreeState&);

    /** Shows the current value now. */
    void showCurrentValue();

    void setValueAsCompleteGesture (float plainValue);
    void beginGesture();
    void setValueAsPartOfGesture (float plainValue);
    void endGesture();

private:
    void setIfChanged (float plainValue);
    static juce::CriticalSection* historyLockOf (juce::AudioProcessorValueTreeState&);

    juce::RangedAudioParameter& parameter;
    juce::UndoManager* undoManager;
    juce::CriticalSection* historyLock;
    juce::CriticalSection noHistoryLock; // for a state of another processor
    std::function<void (float)> showValue;
    ParameterWatch watch;

    JUCE_DECLARE_NON_COPYABLE (ParameterLink)
};

/** A slider bound to a parameter: range, interval, skew, texts and double-click value come from
    the parameter; dragging is one gesture. */
class SliderAttachment : private juce::Slider::Listener
{
public:
    SliderAttachment (juce::AudioProcessorValueTreeState&, const juce::String& parameterID, juce::Slider&);
    ~SliderAttachment() override;

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    juce::Slider& slider;
    std::unique_ptr<ParameterLink> link;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE (SliderAttachment)
};

/** A combo box bound to a choice parameter: item index i is choice i. */
class ComboBoxAttachment : private juce::ComboBox::Listener
{
public:
    ComboBoxAttachment (juce::AudioProcessorValueTreeState&, const juce::String& parameterID, juce::ComboBox&);
    ~ComboBoxAttachment() override;

private:
    void comboBoxChanged (juce::ComboBox*) override;

    juce::ComboBox& comboBox;
    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<ParameterLink> link;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE (ComboBoxAttachment)
};

/** A toggle bound to a parameter: on at 0.5 and above. */
class ButtonAttachment : private juce::Button::Listener
{
public:
    ButtonAttachment (juce::AudioProcessorValueTreeState&, const juce::String& parameterID, juce::Button&);
    ~ButtonAttachment() override;

private:
    void buttonClicked (juce::Button*) override;

    juce::Button& button;
    std::unique_ptr<ParameterLink> link;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE (ButtonAttachment)
};
} // namespace ControlAttachments
