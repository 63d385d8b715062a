/*
 * A strip that randomizes the plug-in's settings through a Randomizer built on the processor:
 * seven toggles choose which groups of parameters take part, and two percent sliders set how far
 * and how often values change. Nothing is sent while the controls change. Each click of
 * "Randomize" reads every control at that moment into a fresh Randomizer::Config and hands it to
 * the randomizer. resized places the button and sliders from the right and shares what remains
 * among the toggles.
 */
#include "editor/RandomizerControls.h"

#include "core/PluginProcessor.h"

namespace
{
// Presents the strip as one group to assistive technology, under the title getTitle returns.
class RandomizerControlsAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    explicit RandomizerControlsAccessibilityHandler (RandomizerControls& panel)
        : juce::AccessibilityHandler (panel, juce::AccessibilityRole::group)
    {
    }

    juce::String getTitle() const override { return "Randomizer Controls"; }
};

// The slider runs 0 to 100 in whole steps and starts at 100 without a notification; the label
// attaches on the slider's left, so the slider's bounds must leave room there for it.
void setUpPercentSlider (juce::Component& panel, juce::Slider& slider, juce::Label& label,
                         const juce::String& labelText, const juce::String& description)
{
    panel.addAndMakeVisible (slider);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 50, 20);
    slider.setRange (0.0, 100.0, 1.0);
    slider.setValue (100.0, juce::dontSendNotification);
    slider.setTextValueSuffix ("%");
    slider.setWantsKeyboardFocus (true);
    slider.setDescription (description);

    label.setText (labelText, juce::dontSendNotification);
    label.attachToComponent (&slider, true);
}
} // namespace

//==============================================================================
RandomizerControls::RandomizerControls (CorvanelAudioProcessor& processorToUse)
    : processor (processorToUse),
      randomizer (processorToUse)
{
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);

    const std::pair<juce::ToggleButton*, const char*> toggles[] = {
        { &stepsToggle, "Include step effect modes when randomizing" },
        { &lengthsToggle, "Include step lengths when randomizing" },
        { &globalToggle, "Include global parameters when randomizing" },
        { &delayToggle, "Include delay parameters when randomizing" },
        { &reverbToggle, "Include reverb parameters when randomizing" },
        { &filtersToggle, "Include filter parameters when randomizing" },
        { &gridToggle, "Include grid size when randomizing" },
    };

    for (const auto& [toggle, description] : toggles)
    {
        addAndMakeVisible (*toggle);

        // Only these two states are set here, steps on and lengths off; the other five keep the
        // state a new toggle button starts with.
        if (toggle == &stepsToggle)
            toggle->setToggleState (true, juce::dontSendNotification);
        else if (toggle == &lengthsToggle)
            toggle->setToggleState (false, juce::dontSendNotification);

        toggle->setWantsKeyboardFocus (true);
        toggle->setDescription (description);
    }

    setUpPercentSlider (*this, amountSlider, amountLabel, "Amount",
                        "Set how far randomized values deviate from current values, 0 to 100 percent");
    setUpPercentSlider (*this, probabilitySlider, probabilityLabel, "Prob",
                        "Set the chance each parameter gets randomized, 0 to 100 percent");

    addAndMakeVisible (randomizeButton);
    randomizeButton.setWantsKeyboardFocus (true);
    randomizeButton.onClick = [this] { randomizeWithCurrentSettings(); };
    randomizeButton.setDescription ("Apply randomization with current settings");
}

RandomizerControls::~RandomizerControls() = default;

void RandomizerControls::randomizeWithCurrentSettings()
{
    Randomizer::Config config;
    config.steps = stepsToggle.getToggleState();
    config.lengths = lengthsToggle.getToggleState();
    config.global = globalToggle.getToggleState();
    config.delay = delayToggle.getToggleState();
    config.reverb = reverbToggle.getToggleState();
    config.filters = filtersToggle.getToggleState();
    config.grid = gridToggle.getToggleState();
    // The sliders' percent becomes the 0 to 1 fraction the config holds: 40 gives 0.4f, 100 gives
    // 1.0f.
    config.amount = static_cast<float> (amountSlider.getValue()) / 100.0f;
    config.probability = static_cast<float> (probabilitySlider.getValue()) / 100.0f;

    randomizer.randomize (config);
}

//==============================================================================
void RandomizerControls::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colours::grey);
    g.drawRect (getLocalBounds(), 1);
}

void RandomizerControls::resized()
{
    auto area = getLocalBounds().reduced (5);

    randomizeButton.setBounds (area.removeFromRight (90));
    area.removeFromRight (10);

    // Each slider keeps the left of its slot free for the label attached to it; the slider
    // itself is its 50 px text box and a short track.
    probabilitySlider.setBounds (area.removeFromRight (125).removeFromRight (80));
    area.removeFromRight (5);
    amountSlider.setBounds (area.removeFromRight (145).removeFromRight (80));
    area.removeFromRight (5);

    // The toggles share the rest: each the room of its tick box, and a part of what is left in
    // proportion to its name's width, so that every name shows whole.
    const auto toggles = { &stepsToggle, &lengthsToggle, &globalToggle, &delayToggle,
                           &reverbToggle, &filtersToggle, &gridToggle };
    constexpr int tickRoom = 28; // as JUCE draws a toggle's tick at this height
    const juce::Font font (15.0f);
    float allNames = 0.0f;

    for (auto* toggle : toggles)
        allNames += font.getStringWidthFloat (toggle->getButtonText());

    // The seven tick boxes take 7 × 28 = 196 px first; the name room is clamped at zero, so on a
    // narrow strip each toggle gets just its 28 px. With a 600 px area, 404 px are shared by name
    // width.
    const auto nameRoom = (float) juce::jmax (0, area.getWidth() - tickRoom * (int) toggles.size());
    float left = (float) area.getX();

    for (auto* toggle : toggles)
    {
        // A toggle whose name is a quarter of all the names' width ends 28 + 404 / 4 = 129 px
        // after its left edge; dividing by at least 1 keeps the division defined when every name
        // is empty.
        const auto right = left + tickRoom + nameRoom * font.getStringWidthFloat (toggle->getButtonText()) / juce::jmax (1.0f, allNames);
        // Both edges are rounded from the running float position, so each toggle starts exactly
        // where the previous one ended, with no gap or overlap, and the rounding error never
        // builds up across the seven.
        toggle->setBounds (juce::roundToInt (left), area.getY(), juce::roundToInt (right) - juce::roundToInt (left), area.getHeight());
        left = right;
    }
}

std::unique_ptr<juce::AccessibilityHandler> RandomizerControls::createAccessibilityHandler()
{
    // The panel owns the handler it returns; it is built fresh on each call.
    return std::make_unique<RandomizerControlsAccessibilityHandler> (*this);
}
