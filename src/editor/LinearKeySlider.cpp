#include "editor/LinearKeySlider.h"

LinearKeySlider::LinearKeySlider (double coarseStepToUse, double fineStepToUse)
    : coarseStep (coarseStepToUse), fineStep (fineStepToUse)
{
}

LinearKeySlider::~LinearKeySlider() = default;

bool LinearKeySlider::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const bool adds = code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey;
    const bool subtracts = code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey;

    if (! adds && ! subtracts)
        return juce::Slider::keyPressed (key);

    // Only Shift matters: Ctrl, Alt or Command with an arrow step like the plain arrow.
    auto step = key.getModifiers().isShiftDown() ? fineStep : coarseStep;

    if (subtracts)
        step = -step;

    const auto newValue = juce::jlimit (getMinimum(), getMaximum(), getValue() + step);

    // Synchronous, so the attachment has moved the parameter before the key is consumed.
    setValue (newValue, juce::sendNotificationSync);
    return true;
}
