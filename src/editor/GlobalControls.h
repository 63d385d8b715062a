#pragma once

#include "core/PluginProcessor.h"
#include "editor/ControlAttachments.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

//==============================================================================
/** The panel of the whole-sequence settings (grid size, length, mix, de-click,
    backspin, glide, curve shapes) with the Undo, Redo, Reset and Settings buttons
    and a status line that reports the last of the first three. Every control is
    bound to its parameter by an attachment; the panel keeps no values itself.
*/
class GlobalControls : public juce::Component
{
public:
    explicit GlobalControls (CorvanelAudioProcessor&);
    ~GlobalControls() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** Gives the keyboard focus to the Settings button, for the owner to call when the page
        that button opened closes again. */
    void focusSettingsButton();

private:
    using SliderAttachment = ControlAttachments::SliderAttachment;
    using ComboBoxAttachment = ControlAttachments::ComboBoxAttachment;

    CorvanelAudioProcessor& processor;

    juce::TextButton undoButton, redoButton, resetButton, settingsButton;
    juce::Label statusLabel;

public:
    /** Called by the Settings button; set by the owner, empty until then. */
    std::function<void()> onOpenSettings;

private:
    // Each attachment follows its control, so it is destroyed first.
    juce::ComboBox gridSizeBox;
    juce::Label gridSizeLabel;
    std::unique_ptr<ComboBoxAttachment> gridSizeAttachment;

    juce::Slider lengthSlider;
    juce::Label lengthLabel;
    std::unique_ptr<SliderAttachment> lengthAttachment;

    juce::Slider mixSlider;
    juce::Label mixLabel;
    std::unique_ptr<SliderAttachment> mixAttachment;

    juce::Slider deClickSlider;
    juce::Label deClickLabel;
    std::unique_ptr<SliderAttachment> deClickAttachment;

    juce::Slider stutterDeClickSlider;
    juce::Label stutterDeClickLabel;
    std::unique_ptr<SliderAttachment> stutterDeClickAttachment;

    juce::Slider backspinSlider;
    juce::Label backspinLabel;
    std::unique_ptr<SliderAttachment> backspinAttachment;

    juce::Slider glideSlider;
    juce::Label glideLabel;
    std::unique_ptr<SliderAttachment> glideAttachment;

    juce::Slider tapeCurveSlider;
    juce::Label tapeCurveLabel;
    std::unique_ptr<SliderAttachment> tapeCurveAttachment;

    juce::Slider rampCurveSlider;
    juce::Label rampCurveLabel;
    std::unique_ptr<SliderAttachment> rampCurveAttachment;

    void setUpButton (juce::TextButton&, const juce::String& text, std::function<void()> onClick,
                      const juce::String& description);

    void undo();
    void redo();
    void reset();
    void openSettings();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalControls)
};

//==============================================================================
/** Announces the global panel as one group to assistive technology. */
class GlobalControlsAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    explicit GlobalControlsAccessibilityHandler (GlobalControls&);
    ~GlobalControlsAccessibilityHandler() override;

    juce::String getTitle() const override;
};
