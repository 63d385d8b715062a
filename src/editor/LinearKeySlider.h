#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** A slider whose arrow keys step its value by fixed amounts in its own units
    (a coarse step, or a fine one with Shift held), independent of its range and
    interval; cutoff frequencies need far larger steps than the interval gives.
    Everything else is juce::Slider's own.
*/
class LinearKeySlider : public juce::Slider
{
public:
    LinearKeySlider (double coarseStepToUse, double fineStepToUse);
    ~LinearKeySlider() override;

    /** Up and Right add the step, Down and Left subtract it; the result is held
        inside the range. Any other key goes to juce::Slider. */
    bool keyPressed (const juce::KeyPress& key) override;

private:
    const double coarseStep;
    const double fineStep;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinearKeySlider)
};
