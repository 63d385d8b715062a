/*
 * Paints a black footer strip and centres a right-aligned "Made By " label and a website link in
 * it as one 200 px block. The panel is a keyboard focus container, and assistive technology
 * announces it as a group titled "Footer".
 */
#include "editor/FooterPanel.h"

namespace
{
// Gives the label and the link one group role, so a screen reader reads them under the single
// title "Footer".
class FooterPanelAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    explicit FooterPanelAccessibilityHandler (FooterPanel& panel)
        : juce::AccessibilityHandler (panel, juce::AccessibilityRole::group)
    {
    }

    juce::String getTitle() const override { return "Footer"; }
};
} // namespace

FooterPanel::FooterPanel()
{
    // Makes the panel a keyboard focus container for its label and link, so the editor can move
    // focus to it as a single stop.
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);

    madeByLabel.setText ("Made By ", juce::dontSendNotification);
    madeByLabel.setJustificationType (juce::Justification::right);
    madeByLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible (madeByLabel);

    websiteLink.setButtonText ("pellomar.example");
    websiteLink.setURL (juce::URL ("https://pellomar.example"));
    websiteLink.setColour (juce::HyperlinkButton::textColourId, juce::Colours::cyan);
    // The link's own default font, not scaled to 70 % of the strip's height: at that size its
    // text no longer fits its width.
    websiteLink.setFont (juce::Font (14.0f, juce::Font::underlined), false);
    addAndMakeVisible (websiteLink);
    websiteLink.setDescription ("Visit the Pellomar website");
}

FooterPanel::~FooterPanel() = default;

void FooterPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void FooterPanel::resized()
{
    // The pair is 70 + 130 = 200 px wide. At a width of 800, x is 300, the label covers 300 to 370
    // and the link covers 370 to 500. Below a width of 200, x is negative and the pair is clipped
    // at both edges.
    const auto x = (getWidth() - 200) / 2;
    madeByLabel.setBounds (x, 0, 70, getHeight());
    websiteLink.setBounds (x + 70, 0, 130, getHeight());
}

std::unique_ptr<juce::AccessibilityHandler> FooterPanel::createAccessibilityHandler()
{
    return std::make_unique<FooterPanelAccessibilityHandler> (*this);
}
