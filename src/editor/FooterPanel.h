#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** The strip at the foot of the window: "Made By " and a link to the maker's website. */
class FooterPanel : public juce::Component
{
public:
    FooterPanel();
    ~FooterPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    juce::Label madeByLabel { {}, {} };
    juce::HyperlinkButton websiteLink;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FooterPanel)
};
