#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/state/Randomizer.h"

class CorvanelAudioProcessor;

//==============================================================================
/** The one-line panel that drives the randomizer: seven section toggles, the amount and
    probability sliders in percent and the "Randomize" button.

    Binds nothing to parameters: its toggles and sliders keep their state only while the
    editor is open, so every new window starts with Steps alone and both sliders at 100.
*/
class RandomizerControls : public juce::Component
{
public:
    explicit RandomizerControls (CorvanelAudioProcessor& processorToUse);
    ~RandomizerControls() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void randomizeWithCurrentSettings();

    [[maybe_unused]] CorvanelAudioProcessor& processor; // reached through the randomizer
    Randomizer randomizer;

    juce::ToggleButton stepsToggle { "Steps" };
    juce::ToggleButton lengthsToggle { "Lengths" };
    juce::ToggleButton globalToggle { "Global" };
    juce::ToggleButton delayToggle { "Delay" };
    juce::ToggleButton reverbToggle { "Reverb" };
    juce::ToggleButton filtersToggle { "Filters" };
    juce::ToggleButton gridToggle { "Grid" };

    juce::TextButton randomizeButton { "Randomize" };

    juce::Slider amountSlider;
    juce::Label amountLabel;
    juce::Slider probabilitySlider;
    juce::Label probabilityLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RandomizerControls)
};
