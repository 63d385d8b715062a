#pragma once
// Both directions of a parameter panel's bindings, checked the same way for every panel:
//
//   const test::Binding bindings[] = { { "DelayMix", "Adjust delay ...", test::key (downKey), 0.95f, 0.3f }, ... };
//   test::expectUserGesturesMoveParameters (panel, apvts, bindings);
//   test::expectOutsideChangesShowOnTheMessageThread (panel, apvts, bindings);
//   test::expectControlsShowParameters (panel, apvts, bindings);   // after whatever moved them
//   test::expectPresetUndoAndRandomizerShow (processor, panel, bindings, config);
//
// A control is found by its accessibility description, which every parameter control carries.

#include "EditorHarness.h"
#include "core/state/Randomizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace test
{
/** One parameter control of a panel and what a user does to it. */
struct Binding
{
    juce::String parameterID;
    juce::String description;     ///< finds the control
    juce::KeyPress gesture;       ///< pressed with the control focused; an invalid key means a click
    float afterGesture = 0.0f;    ///< the parameter's plain value after the gesture, from its default
    float fromOutside = 0.0f;     ///< a plain value set by someone else (host, preset, undo)
};

inline juce::KeyPress clickIt() { return {}; }

/** The first descendant whose accessibility description is exactly this one; null when none. */
inline juce::Component* findByDescription (juce::Component& root, const juce::String& description)
{
    for (auto* child : root.getChildren())
    {
        if (child->getDescription() == description)
            return child;

        if (auto* match = findByDescription (*child, description))
            return match;
    }

    return nullptr;
}

/** The descendant of the type whose accessibility description is exactly this one; null when none. */
template <typename Type>
Type* described (juce::Component& root, const juce::String& description)
{
    return dynamic_cast<Type*> (findByDescription (root, description));
}

/** What the component's accessibility handler calls it. */
inline juce::String spokenTitle (juce::Component& component)
{
    auto* handler = component.getAccessibilityHandler();
    return handler != nullptr ? handler->getTitle() : juce::String ("<no handler>");
}

/** The set-up every panel gives its labelled linear sliders; frequencies get a wider text box. */
inline void expectPanelLinearSlider (const juce::Slider& slider, int textBoxWidth = 50)
{
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxLeft);
    EXPECT_TRUE (slider.isTextBoxEditable());
    EXPECT_EQ (slider.getTextBoxWidth(), textBoxWidth);
    EXPECT_EQ (slider.getTextBoxHeight(), 20);
    EXPECT_TRUE (slider.getWantsKeyboardFocus());
}

/** The visible label whose text is exactly this one; null when none. */
inline juce::Label* findLabel (juce::Component& root, const juce::String& text)
{
    for (auto* child : root.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText() == text)
            return label;

    return nullptr;
}

inline juce::RangedAudioParameter& parameter (juce::AudioProcessorValueTreeState& apvts, const juce::String& id)
{
    auto* p = apvts.getParameter (id);
    jassert (p != nullptr);
    return *p;
}

inline float plainValue (juce::AudioProcessorValueTreeState& apvts, const juce::String& id)
{
    auto& p = parameter (apvts, id);
    return p.convertFrom0to1 (p.getValue());
}

/** As a host sets it: a gesture around a notifying change. */
inline void setFromOutside (juce::AudioProcessorValueTreeState& apvts, const juce::String& id, float plain)
{
    auto& p = parameter (apvts, id);
    p.beginChangeGesture();
    p.setValueNotifyingHost (p.convertTo0to1 (plain));
    p.endChangeGesture();
}

/** Whether a plain value of the parameter is this one, to a millionth of its range (floats
    carry no more for a range of 20000). */
inline bool sameValue (juce::RangedAudioParameter& p, float a, float b)
{
    return std::abs (a - b) <= 1.0e-6f * p.getNormalisableRange().getRange().getLength() + 1.0e-4f;
}

/** What the control shows in its parameter's plain units: a slider's value, a combo box's item
    index (which the attachments map to the choice index) or a toggle's state as 0 or 1. */
inline float shownValue (juce::Component& control)
{
    if (auto* slider = dynamic_cast<juce::Slider*> (&control))
        return (float) slider->getValue();

    if (auto* box = dynamic_cast<juce::ComboBox*> (&control))
        return (float) box->getSelectedItemIndex();

    if (auto* button = dynamic_cast<juce::Button*> (&control))
        return button->getToggleState() ? 1.0f : 0.0f;

    ADD_FAILURE() << "not a parameter control";
    return -1.0f;
}

/** Whether the control shows the parameter's current value. */
inline bool showsParameter (juce::Component& control, juce::AudioProcessorValueTreeState& apvts, const juce::String& id)
{
    auto& p = parameter (apvts, id);
    const auto plain = p.convertFrom0to1 (p.getValue());

    if (dynamic_cast<juce::Slider*> (&control) != nullptr)
        return sameValue (p, shownValue (control), plain);

    if (dynamic_cast<juce::Button*> (&control) != nullptr)
        return shownValue (control) == (plain >= 0.5f ? 1.0f : 0.0f);

    return shownValue (control) == (float) juce::roundToInt (plain);
}

/** The controls of the bindings, in their order; a failure names any that the panel lacks. */
template <size_t N>
std::vector<juce::Component*> controlsOf (juce::Component& panel, const Binding (&bindings)[N])
{
    std::vector<juce::Component*> controls;

    for (const auto& b : bindings)
    {
        controls.push_back (findByDescription (panel, b.description));
        EXPECT_NE (controls.back(), nullptr) << "no control described as: " << b.description;
    }

    return controls;
}

/** Each control, moved by a user's key press or click in the window, sets its parameter. */
template <size_t N>
void expectUserGesturesMoveParameters (juce::Component& panel, juce::AudioProcessorValueTreeState& apvts,
                                       const Binding (&bindings)[N])
{
    const auto controls = controlsOf (panel, bindings);
    ASSERT_FALSE (std::count (controls.begin(), controls.end(), nullptr));

    for (size_t i = 0; i < N; ++i)
    {
        const auto& b = bindings[i];
        auto& control = *controls[i];
        SCOPED_TRACE (b.parameterID.toStdString());

        if (b.gesture.isValid())
        {
            ASSERT_TRUE (focus (control));
            EXPECT_TRUE (press (panel, b.gesture));
        }
        else
        {
            click (control);
        }

        auto& p = parameter (apvts, b.parameterID);
        EXPECT_TRUE (pumpUntil ([&] { return sameValue (p, plainValue (apvts, b.parameterID), b.afterGesture); }, 2000))
            << "parameter is " << plainValue (apvts, b.parameterID) << ", expected " << b.afterGesture;
        EXPECT_TRUE (showsParameter (control, apvts, b.parameterID));
    }
}

/** A change made on another thread (host automation) reaches the control only through the
    message thread, and does so shortly after. */
template <size_t N>
void expectOutsideChangesShowOnTheMessageThread (juce::Component& panel, juce::AudioProcessorValueTreeState& apvts,
                                                 const Binding (&bindings)[N])
{
    const auto controls = controlsOf (panel, bindings);
    ASSERT_FALSE (std::count (controls.begin(), controls.end(), nullptr));

    for (size_t i = 0; i < N; ++i)
    {
        const auto& b = bindings[i];
        auto& control = *controls[i];
        SCOPED_TRACE (b.parameterID.toStdString());
        const auto before = shownValue (control);
        ASSERT_NE (before, b.fromOutside) << "the outside value must differ from what the control shows";

        std::atomic<bool> changedOffTheMessageThread { false };
        const auto note = [&] { if (! juce::MessageManager::getInstance()->isThisTheMessageThread()) changedOffTheMessageThread = true; };
        if (auto* slider = dynamic_cast<juce::Slider*> (&control)) slider->onValueChange = note;
        if (auto* box = dynamic_cast<juce::ComboBox*> (&control)) box->onChange = note;
        if (auto* button = dynamic_cast<juce::Button*> (&control)) button->onStateChange = note;

        std::thread host ([&] { setFromOutside (apvts, b.parameterID, b.fromOutside); });
        host.join();

        EXPECT_EQ (shownValue (control), before) << "changed before the message thread ran";
        EXPECT_TRUE (pumpUntil ([&] { return showsParameter (control, apvts, b.parameterID); }, 2000))
            << "shows " << shownValue (control) << ", parameter is " << plainValue (apvts, b.parameterID);
        EXPECT_FALSE (changedOffTheMessageThread.load());

        if (auto* slider = dynamic_cast<juce::Slider*> (&control)) slider->onValueChange = nullptr;
        if (auto* box = dynamic_cast<juce::ComboBox*> (&control)) box->onChange = nullptr;
        if (auto* button = dynamic_cast<juce::Button*> (&control)) button->onStateChange = nullptr;
    }
}

/** Every control shows its parameter, shortly after whatever moved them. */
template <size_t N>
void expectControlsShowParameters (juce::Component& panel, juce::AudioProcessorValueTreeState& apvts,
                                   const Binding (&bindings)[N])
{
    const auto controls = controlsOf (panel, bindings);
    ASSERT_FALSE (std::count (controls.begin(), controls.end(), nullptr));

    const auto allShown = [&]
    {
        for (size_t i = 0; i < N; ++i)
            if (! showsParameter (*controls[i], apvts, bindings[i].parameterID))
                return false;
        return true;
    };

    EXPECT_TRUE (pumpUntil (allShown, 2000));

    for (size_t i = 0; i < N; ++i)
        EXPECT_TRUE (showsParameter (*controls[i], apvts, bindings[i].parameterID))
            << bindings[i].parameterID << ": shows " << shownValue (*controls[i]) << ", parameter is "
            << plainValue (apvts, bindings[i].parameterID);
}

/** Every bound parameter differs from its default, for the sources that move many at once. */
template <size_t N>
void setAllFromOutside (juce::AudioProcessorValueTreeState& apvts, const Binding (&bindings)[N])
{
    for (const auto& b : bindings)
        setFromOutside (apvts, b.parameterID, b.fromOutside);
}
/** Values from a preset, from an undo and from the randomizer (over the sections that the
    config chooses) all reach the controls. The preset carries every fromOutside value. */
template <size_t N>
void expectPresetUndoAndRandomizerShow (CorvanelAudioProcessor& processor, juce::Component& panel,
                                        const Binding (&bindings)[N], const Randomizer::Config& config)
{
    auto& apvts = processor.apvts;

    {
        SCOPED_TRACE ("preset");
        CorvanelAudioProcessor author;
        setAllFromOutside (author.apvts, bindings);
        const auto preset = juce::File::createTempFile (".cvn");
        {
            juce::FileOutputStream out (preset);
            author.apvts.copyState().writeToStream (out);
        }
        ASSERT_TRUE (processor.presetManager.loadPresetFromFile (preset));
        preset.deleteFile();

        for (const auto& b : bindings)
            EXPECT_TRUE (sameValue (parameter (apvts, b.parameterID), plainValue (apvts, b.parameterID), b.fromOutside));
        expectControlsShowParameters (panel, apvts, bindings);
    }

    {
        SCOPED_TRACE ("undo");
        processor.undoManager.beginNewTransaction ("Moved");
        for (const auto& b : bindings)
            setFromOutside (apvts, b.parameterID, b.afterGesture);
        apvts.copyState(); // the flush records the values in the undo history
        processor.undoManager.beginNewTransaction();
        expectControlsShowParameters (panel, apvts, bindings);

        ASSERT_TRUE (processor.undoManager.undo());
        for (const auto& b : bindings)
            EXPECT_TRUE (sameValue (parameter (apvts, b.parameterID), plainValue (apvts, b.parameterID), b.fromOutside));
        expectControlsShowParameters (panel, apvts, bindings);
    }

    {
        SCOPED_TRACE ("randomizer");
        Randomizer (processor, 1234).randomize (config);
        expectControlsShowParameters (panel, apvts, bindings);
    }
}
} // namespace test
