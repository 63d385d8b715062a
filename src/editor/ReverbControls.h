#pragma once

#include "core/PluginProcessor.h"
#include "editor/ControlAttachments.h"
#include "editor/LinearKeySlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

//==============================================================================
/** The reverb panel: the impulse-response chooser with the name of the response in use, and
    the eleven reverb parameters bound through attachments. A 100 ms timer keeps the name in
    step with the "IRFile" property however it changed (chooser, preset, restored host state).
*/
class ReverbControls : public juce::Component,
                       private juce::Timer
{
public:
    explicit ReverbControls (CorvanelAudioProcessor& processorToUse);
    ~ReverbControls() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** The chooser's result: a file outside the impulse-response library is first copied into
        its User folder, so the name the project stores finds it again when the project is
        reopened. A copy that fails leaves the chosen file playing and warns that the project
        will not find it. Anything that is not an existing file changes nothing. */
    void impulseResponseChosen (const juce::File& result);

    /** Shows a freshly made chooser; by default JUCE's asynchronous dialog with the result
        handed to impulseResponseChosen. Tests put their own here, as no desktop dialog can be
        driven from them. */
    std::function<void (juce::FileChooser&)> launchChooser;

    static constexpr const char* title = "Reverb Settings";
    static constexpr const char* noIRText = "No IR Loaded";

private:
    void timerCallback() override;
    void loadButtonClicked();

    using SliderAttachment = ControlAttachments::SliderAttachment;
    using ComboBoxAttachment = ControlAttachments::ComboBoxAttachment;
    using ButtonAttachment = ControlAttachments::ButtonAttachment;

    CorvanelAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& apvts;

    juce::Label titleLabel;
    juce::TextButton loadButton;
    juce::Label irNameLabel;

    juce::Slider mixSlider;
    juce::Label mixLabel;
    std::unique_ptr<SliderAttachment> mixAttachment;

    juce::Slider lengthSlider;
    juce::Label lengthLabel;
    std::unique_ptr<SliderAttachment> lengthAttachment;

    juce::Slider decaySlider;
    juce::Label decayLabel;
    std::unique_ptr<SliderAttachment> decayAttachment;

    juce::Slider stretchSlider;
    juce::Label stretchLabel;
    std::unique_ptr<SliderAttachment> stretchAttachment;

    juce::Slider widthSlider;
    juce::Label widthLabel;
    std::unique_ptr<SliderAttachment> widthAttachment;

    LinearKeySlider lowCutSlider { 100.0, 10.0 };
    juce::Label lowCutLabel;
    std::unique_ptr<SliderAttachment> lowCutAttachment;

    LinearKeySlider highCutSlider { 100.0, 10.0 };
    juce::Label highCutLabel;
    std::unique_ptr<SliderAttachment> highCutAttachment;

    juce::ComboBox slopeBox;
    juce::Label slopeLabel;
    std::unique_ptr<ComboBoxAttachment> slopeAttachment;

    juce::ToggleButton reverseToggle;
    std::unique_ptr<ButtonAttachment> reverseAttachment;

    juce::ToggleButton tailsToggle;
    std::unique_ptr<ButtonAttachment> tailsAttachment;

    juce::Slider gainSlider;
    juce::Label gainLabel;
    std::unique_ptr<SliderAttachment> gainAttachment;

    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::String lastShownName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbControls)
};
