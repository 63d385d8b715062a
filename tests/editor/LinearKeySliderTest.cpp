// Arrow-key stepping of the cutoff sliders: fixed steps in the slider's own units, Shift for
// the fine step, every other modifier ignored, the ends held, other keys left to juce::Slider.
// Keys arrive as a user's do: through the window's peer to the focused slider.
#include "core/PluginProcessor.h"
#include "core/state/ParameterIDs.h"
#include "editor/LinearKeySlider.h"
#include "editor/support/EditorHarness.h"

#include <gtest/gtest.h>

namespace
{
using juce::KeyPress;
using juce::ModifierKeys;

// Plain int masks, so that a table row can hold its modifiers as data and combine them with |;
// each case turns its mask back into ModifierKeys only when it builds the key press.
constexpr int none = ModifierKeys::noModifiers;
constexpr int shift = ModifierKeys::shiftModifier;
constexpr int ctrl = ModifierKeys::ctrlModifier;
constexpr int alt = ModifierKeys::altModifier;
constexpr int command = ModifierKeys::commandModifier;

// One row of the arrow table: the slider's range and its coarse and fine steps, the value it
// starts at, the key and modifier mask pressed once, and the value expected after that press.
struct ArrowCase
{
    const char* what;
    double minimum, maximum, coarse, fine;
    double start;
    int keyCode;
    int modifiers;
    double expected;
};

// gtest calls this to name a failing parameter, so a failure prints the case's sentence rather
// than the bytes of the struct.
void PrintTo (const ArrowCase& c, std::ostream* os) { *os << c.what; }

class LinearKeySliderArrows : public ::testing::TestWithParam<ArrowCase> {};

/** A slider of its own in a focused window. */
struct SliderWindow
{
    // The slider is sized before it goes into the window so that it shows with an area, and focus
    // is asked for last; `focused` records whether the slider took it, and each test asserts that
    // before it presses anything.
    explicit SliderWindow (juce::Slider& s) : slider (s)
    {
        slider.setSize (300, 30);
        window = std::make_unique<test::DesktopWindow> (slider);
        focused = test::focus (slider);
    }

    bool press (const KeyPress& key) { return window->press (key); }

    // Borrowed, not owned: in each test the slider is declared before this window, so the window
    // is destroyed first and never outlives the slider it shows.
    juce::Slider& slider;
    std::unique_ptr<test::DesktopWindow> window;
    bool focused = false;
};

// One press per case: the key must be consumed, the value must land exactly on the expected one,
// and onValueChange must fire once when the value moved and not at all when it stayed, as in "Up
// at the maximum stays there" (20000 to 20000, no notification).
TEST_P (LinearKeySliderArrows, StepsHoldsTheRangeAndConsumesTheKey)
{
    const auto& c = GetParam();
    LinearKeySlider slider (c.coarse, c.fine);
    slider.setRange (c.minimum, c.maximum, 0.0);
    // The start is set before the listener is attached and without notification, so the count
    // below covers only the key press.
    slider.setValue (c.start, juce::dontSendNotification);

    int notifications = 0;
    slider.onValueChange = [&] { ++notifications; };

    SliderWindow window (slider);
    ASSERT_TRUE (window.focused);
    // press reports whether anyone consumed the key; every case expects true, even when a held end
    // leaves the value unchanged.
    EXPECT_TRUE (window.press (test::key (c.keyCode, ModifierKeys (c.modifiers)))) << c.what;
    EXPECT_DOUBLE_EQ (slider.getValue(), c.expected) << c.what;
    // Start and expected are compared exactly; any row where they differ must produce exactly one
    // notification.
    EXPECT_EQ (notifications, c.start != c.expected ? 1 : 0) << c.what;
}

// The cutoff range used by most rows.
constexpr double lo = 20.0, hi = 20000.0;

// Worked ends: 19950 + 100 = 20050 is held at 20000; 25 - 10 = 15 is held at 20; on the 0 to 1
// bar, 0.98 + 0.05 = 1.03 is held at 1 and 0.03 - 0.05 = -0.02 is held at 0. Every modifier other
// than Shift leaves the coarse step in place.
INSTANTIATE_TEST_SUITE_P (
    Table, LinearKeySliderArrows,
    ::testing::Values (
        ArrowCase { "Up adds the coarse step", lo, hi, 100, 10, 1000, KeyPress::upKey, none, 1100 },
        ArrowCase { "Right behaves as Up", lo, hi, 100, 10, 1000, KeyPress::rightKey, none, 1100 },
        ArrowCase { "Down subtracts the coarse step", lo, hi, 100, 10, 1000, KeyPress::downKey, none, 900 },
        ArrowCase { "Left behaves as Down", lo, hi, 100, 10, 1000, KeyPress::leftKey, none, 900 },
        ArrowCase { "Shift+Up adds the fine step", lo, hi, 100, 10, 1000, KeyPress::upKey, shift, 1010 },
        ArrowCase { "Shift+Right adds the fine step", lo, hi, 100, 10, 1000, KeyPress::rightKey, shift, 1010 },
        ArrowCase { "Shift+Down subtracts the fine step", lo, hi, 100, 10, 1000, KeyPress::downKey, shift, 990 },
        ArrowCase { "Shift+Left subtracts the fine step", lo, hi, 100, 10, 1000, KeyPress::leftKey, shift, 990 },
        ArrowCase { "Ctrl+Up steps as Up", lo, hi, 100, 10, 1000, KeyPress::upKey, ctrl, 1100 },
        ArrowCase { "Command+Up steps as Up", lo, hi, 100, 10, 1000, KeyPress::upKey, command, 1100 },
        ArrowCase { "Alt+Down steps as Down", lo, hi, 100, 10, 1000, KeyPress::downKey, alt, 900 },
        ArrowCase { "Shift+Ctrl+Up takes the fine step", lo, hi, 100, 10, 1000, KeyPress::upKey, shift | ctrl, 1010 },
        ArrowCase { "Shift+Alt+Left takes the fine step", lo, hi, 100, 10, 1000, KeyPress::leftKey, shift | alt, 990 },
        ArrowCase { "Up near the top stops at the maximum", lo, hi, 100, 10, 19950, KeyPress::upKey, none, hi },
        ArrowCase { "Up at the maximum stays there", lo, hi, 100, 10, hi, KeyPress::upKey, none, hi },
        ArrowCase { "Shift+Down near the bottom stops at the minimum", lo, hi, 100, 10, 25, KeyPress::downKey, shift, lo },
        ArrowCase { "Down at the minimum stays there", lo, hi, 100, 10, lo, KeyPress::downKey, none, lo },
        ArrowCase { "A step-block bar takes 0.05", 0, 1, 0.05, 0.01, 0.5, KeyPress::upKey, none, 0.55 },
        ArrowCase { "A step-block bar takes 0.01 with Shift", 0, 1, 0.05, 0.01, 0.5, KeyPress::downKey, shift, 0.49 },
        ArrowCase { "A step-block bar holds 1", 0, 1, 0.05, 0.01, 0.98, KeyPress::rightKey, none, 1.0 },
        ArrowCase { "A step-block bar holds 0", 0, 1, 0.05, 0.01, 0.03, KeyPress::leftKey, none, 0.0 }));

// The range is first continuous (interval 0): 333.3 + 100 = 433.3 and is not rounded to a whole
// step.
TEST (LinearKeySlider, TheStepIgnoresTheSlidersIntervalAndGoesInUnrounded)
{
    // The step is in value units, not intervals; any snapping is the slider's own.
    LinearKeySlider slider (100.0, 10.0);
    slider.setRange (0.0, 1000.0, 0.0);
    slider.setValue (333.3, juce::dontSendNotification);
    SliderWindow window (slider);
    ASSERT_TRUE (window.focused);
    EXPECT_TRUE (window.press (test::key (KeyPress::upKey)));
    EXPECT_DOUBLE_EQ (slider.getValue(), 433.3);

    // The same focused window is reused; with an interval of 25, the fine step takes 500 to 510,
    // and the slider snaps that to 500, the nearest multiple, yet the key still counts as
    // consumed.
    slider.setRange (0.0, 1000.0, 25.0);
    slider.setValue (500.0, juce::dontSendNotification);
    EXPECT_TRUE (window.press (test::key (KeyPress::upKey, ModifierKeys (ModifierKeys::shiftModifier))));
    EXPECT_DOUBLE_EQ (slider.getValue(), 500.0) << "510 snaps back to the 25 interval";
}

// Each key goes to a plain juce::Slider and to a LinearKeySlider in the same state; both must
// agree on whether the key was consumed and on the value it leaves.
TEST (LinearKeySlider, OtherKeysGoToJuceSliderUnchanged)
{
    // A plain juce::Slider in the same state is the reference for what the base does.
    const KeyPress others[] = { KeyPress (KeyPress::pageUpKey), KeyPress (KeyPress::pageDownKey),
                                KeyPress (KeyPress::homeKey), KeyPress (KeyPress::endKey),
                                KeyPress (KeyPress::returnKey), KeyPress (KeyPress::tabKey),
                                KeyPress ('a', ModifierKeys(), 'a'), KeyPress ('5', ModifierKeys(), '5'),
                                KeyPress (KeyPress::pageUpKey, ModifierKeys::shiftModifier, 0),
                                KeyPress ('+', ModifierKeys(), '+') };

    juce::Slider reference;
    LinearKeySlider slider (100.0, 10.0);

    for (const auto& key : others)
    {
        // Slot 0 is the reference and slot 1 is the LinearKeySlider, because the inner loop visits
        // them in that order.
        bool handled[2] {};
        int index = 0;

        // Each slider gets a fresh window per key, destroyed at the end of its iteration, so both
        // start from the same range, value and focus every time.
        for (juce::Slider* s : { &reference, static_cast<juce::Slider*> (&slider) })
        {
            s->setRange (20.0, 20000.0, 0.0);
            s->setValue (1000.0, juce::dontSendNotification);
            SliderWindow window (*s);
            ASSERT_TRUE (window.focused);
            handled[index++] = window.press (key);
        }

        // The key's text description names the key that differs when a check fails.
        EXPECT_EQ (handled[1], handled[0]) << key.getTextDescription();
        EXPECT_DOUBLE_EQ (slider.getValue(), reference.getValue()) << key.getTextDescription();
    }
}

// Through a SliderAttachment the parameter itself, not just the slider, must already hold the new
// value when the key press returns.
TEST (LinearKeySlider, TheAttachedParameterHasMovedWhenTheKeyReturns)
{
    CorvanelAudioProcessor processor;
    LinearKeySlider slider (100.0, 10.0);
    juce::AudioProcessorValueTreeState::SliderAttachment attachment (processor.apvts, ParamIDs::delayHighCut, slider);
    auto* parameter = processor.apvts.getParameter (ParamIDs::delayHighCut);

    // The attachment has loaded delayHighCut's value into the slider, and it is the top of the
    // cutoff range, so Down gives 20000 - 100 = 19900 and Shift+Down then 19900 - 10 = 19890.
    ASSERT_DOUBLE_EQ (slider.getValue(), 20000.0);
    SliderWindow window (slider);
    ASSERT_TRUE (window.focused);
    EXPECT_TRUE (window.press (test::key (KeyPress::downKey)));
    // The parameter stores a normalised float, so the value mapped back to its range is compared
    // within 0.05.
    EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValue()), 19900.0f, 0.05f);

    EXPECT_TRUE (window.press (test::key (KeyPress::downKey, ModifierKeys (ModifierKeys::shiftModifier))));
    EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValue()), 19890.0f, 0.05f);
}
} // namespace
