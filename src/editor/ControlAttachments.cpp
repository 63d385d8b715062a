/*
 * Binds sliders, combo boxes and buttons to processor parameters in both directions. A
 * ParameterLink pairs a parameter with a display callback and wraps every edit in a host gesture,
 * starting a new undo transaction under the processor's history lock. Its ParameterWatch runs that
 * callback at once when the changing thread holds the message manager lock; otherwise it raises a
 * flag that the shared Poller's timer serves later. Each attachment sets ignoreCallbacks while
 * showing a value, so its own listener does not write that value back. A control bound to an
 * unknown ID keeps a null link, and every listener checks for that.
 */
#include "editor/ControlAttachments.h"
#include "core/PluginProcessor.h"

#include <algorithm>
#include <vector>

namespace ControlAttachments
{
//==============================================================================
/** One timer for every watch of the module: the open windows' few hundred controls then cost
    one timer callback per tick, not one each. Used on the message thread only. */
class ParameterWatch::Poller : private juce::Timer
{
public:
    Poller() { startTimerHz (pollHz); }
    ~Poller() override { stopTimer(); }

    void add (ParameterWatch& w) { watches.push_back (&w); }
    // Erases every entry for this watch; each watch adds itself once in its constructor and
    // removes itself in its destructor, so no dangling pointer stays in the list.
    void remove (ParameterWatch& w) { watches.erase (std::remove (watches.begin(), watches.end(), &w), watches.end()); }

private:
    void timerCallback() override
    {
        // By index: a callback may add or remove watches (a control rebuilt by a change); one
        // skipped now keeps its flag and is served at the next tick.
        for (size_t i = 0; i < watches.size(); ++i)
            watches[i]->deliverPendingChange();
    }

    std::vector<ParameterWatch*> watches;
};

ParameterWatch::ParameterWatch (juce::AudioProcessorParameter& p, std::function<void()> callback)
    : parameter (p), onChange (std::move (callback))
{
    poller->add (*this);
    parameter.addListener (this);
}

ParameterWatch::~ParameterWatch()
{
    // Waits for a listener call in flight on another thread; none can start afterwards.
    parameter.removeListener (this);
    // Leaving the poller after the listener means no flag can be raised once the watch is gone
    // from the list.
    poller->remove (*this);
}

void ParameterWatch::parameterValueChanged (int, float)
{
    // The message thread, or a host thread holding its lock while it builds the window, may
    // touch components; any other thread may be the audio thread and only raises the flag.
    if (juce::MessageManager::existsAndIsLockedByCurrentThread())
    {
        // Clearing the flag here stops a change raised earlier from another thread from being
        // delivered a second time at the next tick.
        pending.store (false, std::memory_order_relaxed);
        onChange();
        return;
    }

    // Release pairs with the acquire of the exchange in deliverPendingChange, so the callback
    // reads the parameter as it was when the flag was raised.
    pending.store (true, std::memory_order_release);
}

void ParameterWatch::deliverPendingChange()
{
    // The relaxed load is a cheap check that skips the atomic exchange on most ticks; the exchange
    // lets only one caller see true, so one raised flag gives one onChange call.
    if (pending.load (std::memory_order_relaxed) && pending.exchange (false, std::memory_order_acq_rel))
        onChange();
}

//==============================================================================
ParameterLink::ParameterLink (juce::RangedAudioParameter& p, std::function<void (float)> show, juce::AudioProcessorValueTreeState& state)
    : parameter (p),
      undoManager (state.undoManager),
      historyLock (historyLockOf (state)),
      showValue (std::move (show)),
      watch (p, [this] { showCurrentValue(); })
{
}

void ParameterLink::showCurrentValue()
{
    // Shows the plain value; for a linear range of 0 to 10, a normalised 0.25 is shown as 2.5.
    if (showValue != nullptr)
        showValue (parameter.convertFrom0to1 (parameter.getValue()));
}

void ParameterLink::setValueAsCompleteGesture (float plainValue)
{
    const auto normalised = parameter.convertTo0to1 (plainValue);

    // An unchanged value starts no host gesture and no empty undo transaction.
    if (parameter.getValue() == normalised)
        return;

    beginGesture();
    parameter.setValueNotifyingHost (normalised);
    endGesture();
}

juce::CriticalSection* ParameterLink::historyLockOf (juce::AudioProcessorValueTreeState& state)
{
    auto* processor = dynamic_cast<CorvanelAudioProcessor*> (&state.processor);
    // Null when the state belongs to another processor type; beginGesture then locks noHistoryLock
    // instead.
    return processor != nullptr ? &processor->undoHistoryLock : nullptr;
}

void ParameterLink::beginGesture()
{
    if (undoManager != nullptr)
    {
        // The host's state calls change the history too.
        const juce::ScopedLock lock (historyLock != nullptr ? *historyLock : noHistoryLock);
        undoManager->beginNewTransaction();
    }

    parameter.beginChangeGesture();
}

void ParameterLink::setValueAsPartOfGesture (float plainValue)
{
    setIfChanged (plainValue);
}

void ParameterLink::endGesture()
{
    parameter.endChangeGesture();
}

// Skips the host notification when the control reports the value the parameter already holds.
void ParameterLink::setIfChanged (float plainValue)
{
    const auto normalised = parameter.convertTo0to1 (plainValue);

    if (parameter.getValue() != normalised)
        parameter.setValueNotifyingHost (normalised);
}

namespace
{
juce::RangedAudioParameter* findParameter (juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    auto* parameter = state.getParameter (id);
    // In a release build the null is returned and the attachment is left with no link.
    jassert (parameter != nullptr); // a control bound to a parameter the layout does not have
    return parameter;
}
} // namespace

//==============================================================================
SliderAttachment::SliderAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, juce::Slider& s)
    : slider (s)
{
    auto* parameter = findParameter (state, parameterID);
    if (parameter == nullptr)
        return;

    auto& param = *parameter;
    // Typed text and displayed text both go through the parameter, so the slider parses and prints
    // values the way the host does.
    slider.valueFromTextFunction = [&param] (const juce::String& text) { return (double) param.convertFrom0to1 (param.getValueForText (text)); };
    slider.textFromValueFunction = [&param] (double value) { return param.getText (param.convertTo0to1 ((float) value), 0); };
    slider.setDoubleClickReturnValue (true, param.convertFrom0to1 (param.getDefaultValue()));

    // The slider keeps the parameter's mapping (skew, interval, snapping) within whatever range
    // it is given; each function owns a copy of the parameter's range to move the ends of.
    const auto range = param.getNormalisableRange();
    juce::NormalisableRange<double> sliderRange {
        (double) range.start,
        (double) range.end,
        [r = range] (double start, double end, double normalised) mutable
        {
            r.start = (float) start;
            r.end = (float) end;
            return (double) r.convertFrom0to1 ((float) normalised);
        },
        [r = range] (double start, double end, double value) mutable
        {
            r.start = (float) start;
            r.end = (float) end;
            return (double) r.convertTo0to1 ((float) value);
        },
        [r = range] (double start, double end, double value) mutable
        {
            r.start = (float) start;
            r.end = (float) end;
            return (double) r.snapToLegalValue ((float) value);
        }
    };
    // Interval and skew are copied as well, so the slider's own stepping and skewed drag match the
    // parameter.
    sliderRange.interval = range.interval;
    sliderRange.skew = range.skew;
    sliderRange.symmetricSkew = range.symmetricSkew;
    slider.setNormalisableRange (sliderRange);

    // Runs with ignoreCallbacks set, so the synchronous change notification reaches
    // sliderValueChanged without being sent back.
    link = std::make_unique<ParameterLink> (param, [this] (float value)
    {
        const juce::ScopedValueSetter<bool> ignoring (ignoreCallbacks, true);
        slider.setValue (value, juce::sendNotificationSync);
    }, state);

    link->showCurrentValue();
    // setValue calls valueChanged only when the value differs, so this call makes sure the
    // slider's own hook sees the initial value once.
    slider.valueChanged();
    slider.addListener (this);
}

SliderAttachment::~SliderAttachment()
{
    slider.removeListener (this);
}

void SliderAttachment::sliderValueChanged (juce::Slider*)
{
    if (! ignoreCallbacks && link != nullptr)
        link->setValueAsPartOfGesture ((float) slider.getValue());
}

// A drag is one gesture and one undo transaction: values set during it go through
// setValueAsPartOfGesture.
void SliderAttachment::sliderDragStarted (juce::Slider*)
{
    if (link != nullptr)
        link->beginGesture();
}

void SliderAttachment::sliderDragEnded (juce::Slider*)
{
    if (link != nullptr)
        link->endGesture();
}

//==============================================================================
ComboBoxAttachment::ComboBoxAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, juce::ComboBox& box)
    : comboBox (box), parameter (findParameter (state, parameterID))
{
    if (parameter == nullptr)
        return;

    link = std::make_unique<ParameterLink> (*parameter, [this] (float value)
    {
        // With 4 items, a normalised 0.67 gives round(2.01) = item index 2; an index already
        // selected is left alone to avoid a redundant notification.
        const auto index = juce::roundToInt (parameter->convertTo0to1 (value) * (float) (comboBox.getNumItems() - 1));

        if (index == comboBox.getSelectedItemIndex())
            return;

        const juce::ScopedValueSetter<bool> ignoring (ignoreCallbacks, true);
        comboBox.setSelectedItemIndex (index, juce::sendNotificationSync);
    }, state);

    link->showCurrentValue();
    comboBox.addListener (this);
}

ComboBoxAttachment::~ComboBoxAttachment()
{
    comboBox.removeListener (this);
}

void ComboBoxAttachment::comboBoxChanged (juce::ComboBox*)
{
    if (ignoreCallbacks || link == nullptr)
        return;

    const auto numItems = comboBox.getNumItems();
    // The inverse mapping: index 2 of 4 items gives 2 / 3, about 0.667; a box with one item or
    // none sends 0.
    const auto normalised = numItems > 1 ? (float) comboBox.getSelectedItemIndex() / (float) (numItems - 1) : 0.0f;
    link->setValueAsCompleteGesture (parameter->convertFrom0to1 (normalised));
}

//==============================================================================
ButtonAttachment::ButtonAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, juce::Button& b)
    : button (b)
{
    auto* parameter = findParameter (state, parameterID);
    if (parameter == nullptr)
        return;

    link = std::make_unique<ParameterLink> (*parameter, [this] (float value)
    {
        const juce::ScopedValueSetter<bool> ignoring (ignoreCallbacks, true);
        // A value of 0.5 or more shows as toggled on.
        button.setToggleState (value >= 0.5f, juce::sendNotificationSync);
    }, state);

    link->showCurrentValue();
    button.addListener (this);
}

ButtonAttachment::~ButtonAttachment()
{
    button.removeListener (this);
}

void ButtonAttachment::buttonClicked (juce::Button*)
{
    if (! ignoreCallbacks && link != nullptr)
        link->setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}
} // namespace ControlAttachments
